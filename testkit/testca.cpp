/*
 * Makes a short-lived certificate authority and a server certificate by running openssl three
 * times in one folder: the self-signed authority, the server's key and request, then the request
 * signed by the authority. The last command reads the files of the first two and the extension
 * file written before them, so the first failure ends the chain. The paths in TestCa are filled in
 * only when all three succeeded.
 */
#include "testkit/testca.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// waitForFinished is also false when openssl could not be started; errorString then gives the
// reason, while the merged channels hold whatever openssl printed itself.
bool Run(const QString& folder, const QStringList& args, QString* error) {
    QProcess openssl;
    openssl.setWorkingDirectory(folder);
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("openssl", args);
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *error = "openssl " + args.join(' ') + ": " + QString::fromLocal8Bit(openssl.readAll()) +
                 openssl.errorString();
        return false;
    }
    return true;
}

} // namespace

bool MakeTestCa(const QString& folder, TestCa* ca, QString* error, const QStringList& alsoFor) {
    const QDir dir(folder);
    QFile ext(dir.filePath("server.ext"));
    if (!ext.open(QIODevice::WriteOnly)) {
        *error = "cannot write " + ext.fileName();
        return false;
    }
    const QStringList names = QStringList{"DNS:localhost", "IP:127.0.0.1"} + alsoFor;
    ext.write("subjectAltName=" + names.join(u',').toUtf8() +
              "\n"
              "basicConstraints=CA:FALSE\n"
              "keyUsage=digitalSignature,keyEncipherment\n"
              "extendedKeyUsage=serverAuth\n");
    // Closing writes out QFile's buffer, so that openssl, a process of its own, finds the whole
    // file.
    ext.close();
    // Shared by the two commands that make a key. -nodes leaves the keys unencrypted, so openssl
    // asks for no passphrase.
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!Run(folder,
             QStringList{"req", "-x509"} + ec +
                 QStringList{"-keyout", "ca.key", "-out", "ca.crt", "-days", "2", "-subj",
                             "/CN=RingWatch Test CA", "-addext",
                             "basicConstraints=critical,CA:TRUE", "-addext",
                             "keyUsage=critical,keyCertSign,cRLSign"},
             error) ||
        !Run(folder,
             QStringList{"req"} + ec +
                 QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj",
                             "/CN=localhost"},
             error) ||
        !Run(folder,
             {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key",
              "-CAcreateserial", "-out", "server.crt", "-days", "2", "-extfile", "server.ext"},
             error))
        return false;
    ca->caFile = dir.filePath("ca.crt");
    ca->certFile = dir.filePath("server.crt");
    ca->keyFile = dir.filePath("server.key");
    return true;
}
