/*
 * Runs Radicale on loopback with TLS from files in a temporary folder, and can put cards straight
 * into its storage. Start records the user name from which SeedCards later builds the storage
 * path, so it has to come first.
 */
#include "testkit/radicale.h"

#include "testkit/files.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Writes `error` only on failure, so it must not be null; callers chain the result to stop at the
// first file that fails.
bool WriteOrSay(const QString& path, const QByteArray& text, QString* error) {
    if (WriteFile(path, text))
        return true;
    *error = "cannot write " + path;
    return false;
}

} // namespace

QString RadicaleServer::Binary() {
    return QStandardPaths::findExecutable("radicale");
}

bool RadicaleServer::Start(const QString& user, const QString& password, QString* error) {
    user_ = user;
    password_ = password;
    if (Binary().isEmpty()) {
        *error = "radicale is not installed";
        return false;
    }
    // User "anna" gives "/anna/", the one tree that owner_only lets this user reach. The users
    // file holds "anna:password" unencrypted, matching htpasswd_encryption = plain below; a colon
    // in the user name would shift where the password begins.
    collections_ = '/' + user + '/';
    if (!Prepare(error) ||
        !WriteOrSay(dir_.filePath("users"), (user + ':' + password + '\n').toUtf8(), error))
        return false;
    // The configuration is written inside the callback because it needs the port, which is known
    // only there. The four paths go into one arg() call, so a "%" in one path is not taken for a
    // placeholder of the next.
    return StartProcess(
        Binary(),
        [&](quint16 port) {
            // delay = 0: a wrong password is refused at once, not after Radicale's usual second.
            const QString config = QStringLiteral("[server]\n"
                                                  "hosts = 127.0.0.1:%1\n"
                                                  "ssl = True\n"
                                                  "certificate = %2\n"
                                                  "key = %3\n"
                                                  "max_connections = 20\n"
                                                  "[auth]\n"
                                                  "type = htpasswd\n"
                                                  "htpasswd_filename = %4\n"
                                                  "htpasswd_encryption = plain\n"
                                                  "delay = 0\n"
                                                  "[rights]\n"
                                                  "type = owner_only\n"
                                                  "[storage]\n"
                                                  "filesystem_folder = %5\n"
                                                  "[web]\n"
                                                  "type = none\n"
                                                  "[logging]\n"
                                                  "level = warning\n")
                                       .arg(port)
                                       .arg(ca_.certFile, ca_.keyFile, dir_.filePath("users"),
                                            dir_.filePath("collections"));
            WriteFile(dir_.filePath("config"), config.toUtf8());
            return QStringList{"--config", dir_.filePath("config")};
        },
        error);
}

// Each key becomes a file name in the book's folder and each value its content. A failed write
// ends the loop and leaves the cards before it in place; an empty map still needs the folder.
bool RadicaleServer::SeedCards(const QString& book, const QMap<QString, QByteArray>& cards,
                               QString* error) {
    // Follows Radicale's layout below filesystem_folder: user "anna" and book "friends" give
    // collections/collection-root/anna/friends.
    const QString folder =
        dir_.filePath(QStringLiteral("collections/collection-root/%1/%2").arg(user_, book));
    if (!QFileInfo(folder).isDir()) {
        *error = QStringLiteral("no address book folder %1").arg(folder);
        return false;
    }
    for (auto it = cards.cbegin(); it != cards.cend(); ++it)
        if (!WriteOrSay(folder + u'/' + it.key(), it.value(), error))
            return false;
    return true;
}
