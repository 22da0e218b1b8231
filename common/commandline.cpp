/*
 * Goes over the arguments twice. The first pass looks only for help and version, so either one
 * answers wherever it stands, even after an unknown option. The second pass runs only when neither
 * was found and does nothing but warn. argv is never changed, so the caller can still hand all of
 * it to Qt.
 */
#include "common/commandline.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// Qt's own options; those that take a value take the next argument.
const char* const kQtWithValue[] = {
    "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",  "-qmljsdebugger",
    "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-display", "-geometry",
    "-style",           "-stylesheet",         "-session",       "-name",    "-title",
    "-fontengine"};
const char* const kQtFlags[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};

bool Is(const char* arg, const char* option) {
    return ::strcasecmp(arg, option) == 0;
}

// What reads as an option: "-x", "--x", or "/x" without a further slash (a path is no option).
bool LooksLikeOption(const char* arg) {
    // A lone "-" or "/" is no option; "/tmp" reads as one, "/tmp/a" does not.
    return (arg[0] == '-' && arg[1] != 0) ||
           (arg[0] == '/' && arg[1] != 0 && std::strchr(arg + 1, '/') == nullptr);
}

} // namespace

std::optional<int> AnswerCommandLine(int argc, char* argv[], const ProgramHelp& help) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (Is(arg, "--help") || Is(arg, "-h") || Is(arg, "/?")) {
            std::printf("Usage: %s [OPTION]...\n%s\n\n%s", help.program.c_str(),
                        help.summary.c_str(), help.usage.c_str());
            std::printf("  --help        show this help and end\n"
                        "  --version     show the version and end\n");
            return 0;
        }
        if (Is(arg, "--version")) {
            std::printf("%s %s\n", help.program.c_str(), RINGWATCH_VERSION);
            return 0;
        }
    }
    bool said = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        bool known = false;
        for (const std::string& option : help.known)
            known = known || Is(arg, option.c_str());
        for (const char* option : kQtWithValue)
            if (Is(arg, option)) {
                known = true;
                // Without this step a value such as "-5+0" after -geometry would be reported as an
                // unknown option. When the value is missing, the index just passes argc and the
                // outer loop ends.
                ++i; // its value
            }
        for (const char* option : kQtFlags)
            known = known || Is(arg, option);
        // Only the first unknown option is named; later ones pass silently.
        if (!known && LooksLikeOption(arg) && !said) {
            std::fprintf(stderr, "%s: unknown option \"%s\" is left alone (see %s --help)\n",
                         help.program.c_str(), arg, help.program.c_str());
            said = true;
        }
    }
    return std::nullopt;
}
