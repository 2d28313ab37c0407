/*
 * Decides from the arguments alone whether the program should just print a text, and returns that
 * text or nothing; it prints nothing and does not exit itself.
 */
#include "app/commandline.h"

#include <string_view>

namespace commandline {

namespace {

constexpr std::string_view kHelp =
    "Usage: sonivara [--help | --version]\n"
    "\n"
    "A blind A/B/X listening test for two audio files. Sonivara opens a window\n"
    "and takes no files on the command line: drag two similar audio files onto\n"
    "the window (the first becomes A, the second B), play A, B and the hidden X\n"
    "as often as you like, then vote whether X is A or B.\n"
    "\n"
    "Keys in the window: a, b and x play A, B and X; < or the left arrow votes\n"
    "for A, > or the right arrow for B; space stops and starts the player;\n"
    "r resets the score; c clears the files.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n";

} // namespace

// Unknown arguments are passed over, so "song.wav --version" still gives the version, while "--
// --help" gives nothing. Starting at 1 skips the program name, and a null entry ends the scan even
// if argc is larger.
std::optional<std::string> Answer(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv[i]; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return std::string(kHelp);
        // SONIVARA_VERSION must be a quoted string literal, since the compiler joins it to its
        // neighbours.
        if (arg == "--version")
            return "sonivara " SONIVARA_VERSION "\n"
                   "Copyright (C) 2026 Sonivara developers\n"
                   "License GPL-3.0-or-later <https://gnu.org/licenses/gpl.html>.\n"
                   "This is free software: you are free to change and redistribute it.\n"
                   "There is NO WARRANTY, to the extent permitted by law.\n";
    }
    return std::nullopt;
}

} // namespace commandline
