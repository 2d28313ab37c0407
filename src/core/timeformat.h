#pragma once

#include <QString>

// The playback time as the time label shows it: the position rounded to whole
// seconds, minutes without leading zeros (at least one digit), a colon and two
// digits of seconds ("0:00", "1:05", "100:00"). No hours field.
// A position that is not a finite number or lies before the beginning shows "0:00".
QString PlayTimeText(double seconds);
