/*
 * Exercises ProtectText and UnprotectText against the key file at ProtectionKeyPath(). A round
 * trip must restore the text, and a blob opens only with the key that made it. The later tests
 * overwrite, remove or block the key file between calls, so the order of steps within a test
 * matters.
 */
#include "common/protect.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// An unopenable file also gives an empty array, so a missing file and an empty one look the same
// to the caller.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed ASSERT_TRUE leaves only this helper; the calling test records the failure and runs on.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

class Protect : public ::testing::Test {
protected:
    TempProfile profile;
};

TEST_F(Protect, RoundTripWithPrivateKeyFile) {
    const QString secret = QString::fromUtf16(u"pässwörd 秘密");
    const auto blob = ProtectText(secret);
    ASSERT_TRUE(blob.has_value());
    EXPECT_FALSE(blob->contains(secret.toUtf8()));
    EXPECT_EQ(UnprotectText(*blob), secret);

    struct stat st {};
    // The key file must exist by now, which ProtectText above has to see to.
    ASSERT_EQ(::stat(QFile::encodeName(ProtectionKeyPath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(ProtectionKeyPath()).size(), 32);
}

TEST_F(Protect, KeyIsNeverReplacedAndNoncesDiffer) {
    const auto first = ProtectText("x");
    ASSERT_TRUE(first);
    const QByteArray key = ReadAll(ProtectionKeyPath());
    const auto second = ProtectText("x");
    ASSERT_TRUE(second);
    EXPECT_EQ(ReadAll(ProtectionKeyPath()), key);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(UnprotectText(*first), "x");
}

TEST_F(Protect, EmptyTextRoundTrips) {
    // Success with empty text must differ from failure: the optional holds a value, and that value
    // is empty.
    const auto blob = ProtectText(QString());
    ASSERT_TRUE(blob);
    const auto text = UnprotectText(*blob);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isEmpty());
}

TEST_F(Protect, ValuesThatDoNotOpen) {
    const auto blob = ProtectText("secret");
    ASSERT_TRUE(blob);

    QByteArray damaged = *blob;
    // Flipping one bit keeps the length, so only a check of the content can reject this blob.
    damaged[damaged.size() - 1] = char(damaged.back() ^ 1);
    EXPECT_FALSE(UnprotectText(damaged));
    EXPECT_FALSE(UnprotectText(blob->left(10)));
    EXPECT_FALSE(UnprotectText(QByteArray()));

    // 32 bytes is the valid key length, so the refusal must come from the key's content.
    WriteAll(ProtectionKeyPath(), QByteArray(32, 'k')); // another user's key
    EXPECT_FALSE(UnprotectText(*blob));

    QFile::remove(ProtectionKeyPath());
    EXPECT_FALSE(UnprotectText(*blob));
    EXPECT_FALSE(QFile::exists(ProtectionKeyPath())) << "reading must not create a key";
}

TEST_F(Protect, DamagedKeyFileIsKeptAndNothingIsProtected) {
    // Puts a working key in place first; the five bytes of "short" then replace its 32.
    ASSERT_TRUE(ProtectText("x"));
    WriteAll(ProtectionKeyPath(), QByteArray("short"));
    EXPECT_FALSE(ProtectText("secret"));
    EXPECT_EQ(ReadAll(ProtectionKeyPath()), QByteArray("short"));
}

// A folder where the key belongs protects nothing and is left as it is, its permissions too
// (it was once taken for a key readable by others and made private).
TEST_F(Protect, FolderAtTheKeysNameIsLeftAlone) {
    const QString key = ProtectionKeyPath();
    ASSERT_TRUE(QDir().mkpath(key));
    // Owner rwx and others r-x, mode 0705. Qt also reports the current user's rights as the User
    // flags, so the comparison below needs them.
    const auto permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ExeOwner | QFileDevice::ReadOther |
                             QFileDevice::ExeOther | QFileDevice::ReadUser |
                             QFileDevice::WriteUser | QFileDevice::ExeUser;
    ASSERT_TRUE(QFile::setPermissions(key, permissions));
    EXPECT_FALSE(ProtectText("secret"));
    EXPECT_TRUE(QFileInfo(key).isDir());
    EXPECT_EQ(QFile::permissions(key), permissions);
}

} // namespace
