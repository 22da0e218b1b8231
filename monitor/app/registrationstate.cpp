#include "monitor/app/registrationstate.h"

using Phase = SipRegistration::Phase;

namespace {

// When the next attempt comes, or that it is being made.
QString NextTry(const RegistrationState& s) {
    return s.secondsToNextTry > 0 ? QStringLiteral("再試行中（%1秒後）").arg(s.secondsToNextTry)
                                  : QStringLiteral("再試行しています");
}

} // namespace

QString RegistrationStateText(const RegistrationState& s) {
    switch (s.phase) {
    case Phase::Idle:
        return QStringLiteral("未接続");
    case Phase::LoggingIn:
        return QStringLiteral("接続しています %1").arg(s.router);
    case Phase::LoggedIn:
        return QStringLiteral("接続中 %1 内線%2").arg(s.router, s.extension);
    case Phase::NoAnswer:
        return QStringLiteral("ルーターから応答なし — ") + NextTry(s);
    case Phase::Refused:
        return QStringLiteral("ルーターに拒否されました（%1） — ").arg(s.refusalCode) + NextTry(s);
    case Phase::WrongPassword:
        return QStringLiteral("ログイン認証に失敗しました（%1）").arg(s.refusalCode);
    }
    return QString();
}

QString RegistrationStateLine(const RegistrationState& s) {
    switch (s.phase) {
    case Phase::LoggingIn:
        return QStringLiteral("logging in to %1").arg(s.router);
    case Phase::NoAnswer:
        return QStringLiteral("no answer from %1, trying again in %2 s (then at growing pauses)")
            .arg(s.router)
            .arg(s.secondsToNextTry);
    case Phase::Refused:
        return QStringLiteral("%1 refused the log-in with status %2; trying again")
            .arg(s.router)
            .arg(s.refusalCode);
    case Phase::WrongPassword:
        return QStringLiteral("%1 refused the user ID or password (status %2); not trying again "
                              "until the next log-in")
            .arg(s.router)
            .arg(s.refusalCode);
    // Idle and LoggedIn come here; RegistrationKeeper::OnPhase logs nothing for an empty line.
    default:
        return QString();
    }
}
