#pragma once

#include <optional>
#include <string>
#include <vector>

// A program's command line as a Linux user expects it: --help and --version answer on standard
// output and end the program with status 0 before anything starts (no window, no lock, no
// network); an option the program does not know is said on standard error, once, and left
// alone — Qt's own options (-platform, -style, ...) go on to Qt.
struct ProgramHelp {
    std::string program;            // "RingWatch"
    std::string summary;            // one line: what it is
    std::string usage;              // the options, one a line, as --help shows them
    std::vector<std::string> known; // the options it takes, matched in any letter case
};

// Nothing when the program goes on; else the exit status to end with.
std::optional<int> AnswerCommandLine(int argc, char* argv[], const ProgramHelp& help);
