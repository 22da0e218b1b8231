/*
 * Starts a Xandikos server through the steps it shares with DavServer: it looks for the
 * executable, runs Prepare, then hands StartProcess a program and a function that builds its
 * arguments.
 */
#include "testkit/xandikos.h"

#include <QStandardPaths>

QString XandikosServer::Binary() {
    return QStandardPaths::findExecutable("xandikos");
}

bool XandikosServer::Start(const QString& user, const QString& password, QString* error) {
    user_ = user;
    password_ = password;
    if (Binary().isEmpty()) {
        *error = "xandikos is not installed";
        return false;
    }
    collections_ = QStringLiteral("/user/contacts/");
    // When Prepare fails, the && stops here and no process is launched. The arguments come from a
    // function because the port is known only when that function is called.
    return Prepare(error) && StartProcess(
                                 QStringLiteral("/usr/bin/python3"),
                                 [this](quint16 port) {
                                     return QStringList{QStringLiteral(RINGWATCH_SOURCE_DIR
                                                                       "/testkit/xandikos_tls.py"),
                                                        "--directory",
                                                        dir_.filePath("storage"),
                                                        "--port",
                                                        QString::number(port),
                                                        "--cert",
                                                        ca_.certFile,
                                                        "--key",
                                                        ca_.keyFile};
                                 },
                                 error);
}
