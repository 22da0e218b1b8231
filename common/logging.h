#pragma once

#include <QLoggingCategory>

// The programs' logging categories, each declared here once and defined once (logging.cpp):
// one line on standard error per event, under the part of the program it concerns.
Q_DECLARE_LOGGING_CATEGORY(lcMain)     // "ringwatch.main": start, end, state, files
Q_DECLARE_LOGGING_CATEGORY(lcCall)     // "ringwatch.call": calls, their actions and listeners
Q_DECLARE_LOGGING_CATEGORY(lcSip)      // "ringwatch.sip": the registration (debug lines on demand)
Q_DECLARE_LOGGING_CATEGORY(lcSettings) // "ringwatch.settings": the settings file and secrets
Q_DECLARE_LOGGING_CATEGORY(lcPing)     // "ringwatch.ping": the router watch's echo
Q_DECLARE_LOGGING_CATEGORY(lcTray)     // "ringwatch.tray": tray and desktop notifications
Q_DECLARE_LOGGING_CATEGORY(lcWindow)   // "ringwatch.window": the settings window
Q_DECLARE_LOGGING_CATEGORY(lcBroker)   // "ringwatch.mqtt": the MQTT broker's connection
