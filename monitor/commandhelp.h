/*
 * Builds the help record that both main functions pass to AnswerCommandLine, so the two programs
 * describe their options from one place and differ only where headless is tested.
 */
#pragma once

#include "common/commandline.h"

// RingWatch's options, for each of its programs: with windows, and RingWatch-headless (which
// has no window for /D to widen: there it keeps the SIP log, as /L).
inline ProgramHelp RingWatchHelp(bool headless = false) {
    // Only this option's wording depends on the program as a whole line, so it is picked ahead of
    // the text that is joined below.
    const char* debug = headless
                            ? "  /D, -D        debug mode; without windows the same as /L\n"
                            : "  /D, -D        debug mode: the wide window with the call log, the "
                              "SIP log and the\n                adapters' MAC addresses\n";
    // The values go by position: program name, description, option text, then the accepted
    // spellings. That list is the same for both programs, so it holds --headless even where the
    // text leaves it out; a new option needs a line in the text and its spellings here.
    return {headless ? "RingWatch-headless" : "RingWatch",
            headless ? "Caller ID for the Hikari Denwa home gateway, without any window (a home "
                       "server, a systemd user service): registers as an extension, logs every "
                       "call, writes the call file, starts a program or sends an e-mail; what a "
                       "window would show goes to standard error."
                     : "Caller ID for the Hikari Denwa home gateway: registers as an extension, "
                       "shows and logs every call, writes the call file, starts a program or "
                       "sends an e-mail.",
            std::string(debug) +
                "  /L, -L        log mode: every SIP message appended to RingWatch.log\n" +
                (headless ? ""
                          : "  --headless    run without any window (a home server, a systemd "
                            "user service)\n") +
                "  --data-folder keep the files in ~/.local/share/BRINDLEAF/RingWatch, as the "
                "menu\n                entry, the start-up entry and the systemd unit start it\n",
            {"/d", "-d", "/l", "-l", "--headless", "/headless", "-headless", "--data-folder"}};
}
