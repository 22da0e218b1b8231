#include "common/logging.h"

Q_LOGGING_CATEGORY(lcMain, "ringwatch.main")
Q_LOGGING_CATEGORY(lcCall, "ringwatch.call")
// Each retry and each failed retransmission only with QT_LOGGING_RULES="ringwatch.sip.debug=true".
Q_LOGGING_CATEGORY(lcSip, "ringwatch.sip", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "ringwatch.settings")
Q_LOGGING_CATEGORY(lcPing, "ringwatch.ping")
Q_LOGGING_CATEGORY(lcTray, "ringwatch.tray")
Q_LOGGING_CATEGORY(lcWindow, "ringwatch.window")
Q_LOGGING_CATEGORY(lcBroker, "ringwatch.mqtt")
