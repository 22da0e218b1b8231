/*
 * Checks how the data folder is asked for on the command line, entered and refused. The fixture
 * points XDG_DATA_HOME into a temporary profile, which keeps the tests off the user's real data
 * folder and restores the working directory that EnterDataFolder changes.
 */
#include "common/datafolder.h"
#include "testkit/tempprofile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class DataFolderTest : public ::testing::Test {
protected:
    // Must stay the first member: dataHome is built from its workDir(), and members are
    // initialized in the order declared.
    TempProfile profile;
    // workDir() ends in "/work", so cleaning turns "<root>/work/../data" into "<root>/data", a
    // sibling that does not exist yet.
    QString dataHome = profile.workDir() + "/../data";
    QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    void SetUp() override { qputenv("XDG_DATA_HOME", QDir::cleanPath(dataHome).toUtf8()); }
    void TearDown() override { qputenv("XDG_DATA_HOME", oldDataHome); }
};

TEST_F(DataFolderTest, FlagIsFoundAfterTheProgramNameInAnyCase) {
    struct Case {
        QStringList arguments;
        bool requested;
    };
    for (const Case& c : {Case{{"RingWatch"}, false}, Case{{"RingWatch", "--data-folder"}, true},
                          Case{{"RingWatch", "/debug", "--DATA-FOLDER"}, true},
                          Case{{"--data-folder"}, false}, // the program's own name
                          Case{{"RingWatch", "--data-folders"}, false}})
        EXPECT_EQ(DataFolderRequested(c.arguments), c.requested)
            << c.arguments.join(' ').toStdString();
}

TEST_F(DataFolderTest, EnteringCreatesTheFolderAndWorksThere) {
    const QString expected = QDir::cleanPath(dataHome) + "/BRINDLEAF/RingWatch";
    EXPECT_EQ(DataFolder(), expected);
    // Asking for the path with DataFolder must not create anything; only entering does.
    ASSERT_FALSE(QDir(expected).exists());
    QString error;
    ASSERT_TRUE(EnterDataFolder(&error)) << error.toStdString();
    EXPECT_EQ(QDir::currentPath(), expected);
    // A second start finds it in place.
    ASSERT_TRUE(EnterDataFolder(&error));
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsSaid) {
    QDir().mkpath(QDir::cleanPath(dataHome));
    // A plain file in the path stops the folder from being made even when the test runs as root,
    // which missing write permission would not.
    QFile blocker(QDir::cleanPath(dataHome) + "/BRINDLEAF"); // a file where the folder goes
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString before = QDir::currentPath();
    QString error;
    EXPECT_FALSE(EnterDataFolder(&error));
    EXPECT_TRUE(error.contains("BRINDLEAF/RingWatch")) << error.toStdString();
    EXPECT_EQ(QDir::currentPath(), before) << "the working directory stays";
}

} // namespace
