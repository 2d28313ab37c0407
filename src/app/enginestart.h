#pragma once

class QWidget;

// The media engine (and FFmpeg and the sound server's client with it) is
// loaded only once the main window has painted, so that the window comes up
// as fast as a bare one; a listener cannot drop a file before it is ready.
namespace enginestart {

// Starts getting the engine ready right after window's first paint.
void AfterFirstPaint(QWidget* window);

} // namespace enginestart
