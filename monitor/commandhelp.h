#pragma once

#include "common/commandline.h"

// RingWatch's options, for both of its programs (with windows, and RingWatch-headless).
inline ProgramHelp RingWatchHelp() {
    return {"RingWatch",
            "Caller ID for the Hikari Denwa home gateway: registers as an extension, shows and "
            "logs every call, writes the call file, starts a program or sends an e-mail.",
            "  /D, -D        debug mode: the wide window with the call log, the SIP log and the\n"
            "                adapters' MAC addresses\n"
            "  /L, -L        log mode: every SIP message appended to RingWatch.log\n"
            "  --headless    run without any window (a home server, a systemd user service)\n"
            "  --data-folder keep the files in ~/.local/share/BRINDLEAF/RingWatch, as the menu\n"
            "                entry, the start-up entry and the systemd unit start it\n",
            {"/d", "-d", "/l", "-l", "--headless", "/headless", "-headless", "--data-folder"}};
}
