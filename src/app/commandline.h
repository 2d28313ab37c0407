#pragma once

#include <optional>
#include <string>

// The program is driven by drops, clicks and keys, not by its command line.
// It still answers the two questions every Linux program answers, before any
// window or display is needed.
namespace commandline {

// The text to print on standard output before exiting with 0, for "--help"
// (or "-h") and "--version"; nothing for every other command line, which
// leaves the start-up as it is. The first of the two that appears counts;
// after "--" nothing is an option.
std::optional<std::string> Answer(int argc, const char* const* argv);

} // namespace commandline
