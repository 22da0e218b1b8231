#include "monitor/shell/regstore.h"
#include "monitor/shell/settings.h"
#include "monitor/shell/versioninfo.h"

#include <QCoreApplication>
#include <QTextStream>

// Loads the settings (creating every value with its default on a first start) and reports who
// it is and where its settings live.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    TDM dm;
    dm.DataModuleCreate();
    dm.ApplyCommandLine(app.arguments().mid(1));
    const ProgramIdentity identity = ProgramIdentity::Read();

    QTextStream out(stdout);
    out << identity.CtiAGENT << '\n'
        << "settings: " << SettingsFilePath() << '\n'
        << "router: " << dm.rDOMAIN << "  extension: " << dm.rNAISEM
        << "  adapter: " << (dm.rADAPTER_MAC.isEmpty() ? QStringLiteral("-") : dm.rADAPTER_MAC)
        << '\n';
    if (dm.rDEBUG || dm.rLOGMODE)
        out << "mode:" << (dm.rDEBUG ? " debug" : "") << (dm.rLOGMODE ? " log" : "") << '\n';
    return 0;
}
