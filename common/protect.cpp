/*
 * Encrypts a text into an authenticated blob and decrypts it again, with one secret key kept in a
 * file of its own. Both directions initialise libsodium, then load the key into a holder that
 * wipes it on return; encrypting may create a missing key, decrypting may not. A key read from
 * disk must come from a regular file closed to group and others and have the exact length. When no
 * key can be had, the result is an empty optional.
 */
#include "common/protect.h"

#include "common/textfile.h"

#include "common/configpaths.h"
#include "common/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryFile>
#include <array>
#include <cerrno>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
    Key key{};
    ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool SodiumReady() {
    // sodium_init gives 1 when it has already run, so only a negative result is a failure.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// A key others can read protects nothing: ours is made private again (and said), another
// user's is refused.
bool KeyIsPrivate(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    if (!S_ISREG(status.st_mode)) {
        qCWarning(lcSettings).noquote()
            << "the key file" << path << "is not a file; passwords are not protected with it";
        return false;
    }
    // 0600 and 0400 pass here; 0640 leaves 040 and goes on to the repair below.
    if ((status.st_mode & 077) == 0)
        return true;
    // Ownership is tested before chmod because root could change anyone's file and so adopt
    // another user's key.
    if (status.st_uid == ::geteuid() &&
        ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0) {
        qCWarning(lcSettings).noquote()
            << "the key file" << path << "was readable by others; it is the user's only now";
        return true;
    }
    qCWarning(lcSettings).noquote()
        << "the key file" << path << "is readable by others and not ours; it is not used";
    return false;
}

bool ReadKey(const QString& path, Key* key) {
    if (!KeyIsPrivate(path))
        return false;
    QByteArray bytes;
    // One byte too many is asked for so that an oversized file shows: with a 32-byte key, a
    // 40-byte file yields 33 bytes and fails the size test.
    if (!ReadWholeFile(path, &bytes, nullptr, qint64(key->size()) + 1))
        return false;
    if (bytes.size() != static_cast<qsizetype>(key->size()))
        return false; // damaged: unusable, but left in place
    std::copy(bytes.begin(), bytes.end(), key->begin());
    return true;
}

// Writes a fresh key to a private temporary file and links it to its final name, so that the
// key appears complete or not at all, and a key that another process created first wins.
bool CreateKey(const QString& path, Key* key) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QTemporaryFile tmp(folder + QStringLiteral("/RingWatch.key.XXXXXX"));
    if (!tmp.open()) // QTemporaryFile creates the file with mode 0600
        return false;
    randombytes_buf(key->data(), key->size());
    // The bytes reach the disk before the final name exists; otherwise a power cut could leave
    // that name on a short key, which ReadKey would refuse at every later start.
    const bool written = tmp.write(reinterpret_cast<const char*>(key->data()), key->size()) ==
                             static_cast<qint64>(key->size()) &&
                         tmp.flush() && ::fsync(tmp.handle()) == 0;
    if (!written)
        return false;
    // link fails on an existing name, where rename would overwrite a key that earlier blobs still
    // need.
    if (::link(QFile::encodeName(tmp.fileName()).constData(),
               QFile::encodeName(path).constData()) == 0)
        return true;
    // The winner's key replaces the random one in *key, so both processes encrypt alike.
    return errno == EEXIST && ReadKey(path, key);
}

bool LoadKey(Key* key, bool create) {
    const QString path = ProtectionKeyPath();
    if (QFileInfo::exists(path))
        return ReadKey(path, key);
    return create && CreateKey(path, key);
}

} // namespace

QString ProtectionKeyPath() {
    return MakerConfigFile(QStringLiteral("RingWatch.key"));
}

std::optional<QByteArray> ProtectText(const QString& text) {
    KeyHolder holder;
    if (!SodiumReady() || !LoadKey(&holder.key, true))
        return std::nullopt;
    const QByteArray plain = text.toUtf8();
    // A 24-byte nonce, a 16-byte tag, then the ciphertext: 5 bytes of UTF-8 make a 45-byte blob.
    QByteArray blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                    Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(blob.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(),
                          nonce, holder.key.data());
    return blob;
}

std::optional<QString> UnprotectText(const QByteArray& blob) {
    constexpr qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    KeyHolder holder;
    // A shorter blob would make the plain length below negative; exactly 40 bytes is an empty
    // text.
    if (blob.size() < overhead || !SodiumReady() || !LoadKey(&holder.key, false))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    QByteArray plain(blob.size() - overhead, Qt::Uninitialized);
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            blob.size() - crypto_secretbox_NONCEBYTES, nonce, holder.key.data()) != 0)
        return std::nullopt;
    const QString text = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), plain.size());
    return text;
}
