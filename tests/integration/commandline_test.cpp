// The programs' command lines as a Linux user tries them: --help and --version answer and end
// with status 0 before anything starts; an unknown option is said, and the program goes on.
#include "testkit/wait.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Finds a program in the build tree, starting from the folder of the RingWatch binary whose path
// is compiled in. Both RingWatch programs lie there, the other two in sibling folders; any name
// not known here ends up as CallProbe, so a new program needs a branch of its own.
QString Program(const QString& name) {
    const QDir build = QFileInfo(QStringLiteral(RINGWATCH_BINARY)).dir();
    if (name.startsWith("RingWatch"))
        return build.filePath(name);
    return build.filePath(name == "PhonebookPull" ? "../importer/PhonebookPull"
                                                  : "../probe/CallProbe");
}

class CommandLine : public ::testing::Test {
protected:
    // Runs the program in a profile of its own, without a display; its exit status and what
    // it wrote on standard output and error.
    int Run(const QString& name, const QStringList& arguments, QString* out, QString* err) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // All the places where a program would keep its files point into the temporary folder. The
        // subfolders are not created here, so that Left can take their mere existence as a sign
        // that the program started something.
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
        env.insert("XDG_DATA_HOME", home.filePath("data"));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        process.start(Program(name), arguments);
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished();
            return -1;
        }
        *out = QString::fromUtf8(process.readAllStandardOutput());
        *err = QString::fromUtf8(process.readAllStandardError());
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    // Names what a run left behind: any of the three XDG folders, and files, hidden ones included,
    // directly in the home folder. Empty means that the program only answered and ended.
    QStringList Left() const {
        QStringList left;
        for (const char* folder : {"config", "runtime", "data"})
            if (QFileInfo::exists(home.filePath(folder)))
                left.append(folder);
        return left + QDir(home.path()).entryList(QDir::Files | QDir::Hidden);
    }
    // One folder for each test, removed with the fixture. Runs within a test share it, so traces
    // of an earlier run would still be seen after a later one.
    QTemporaryDir home;
};

TEST_F(CommandLine, HelpAndVersionAnswerAndStartNothing) {
    for (const QString name : {"RingWatch", "RingWatch-headless", "PhonebookPull", "CallProbe"}) {
        SCOPED_TRACE(name.toStdString());
        const QString& displayName = name;
        // The third form puts another switch in front and writes the option in capitals: --help
        // must be found at any place and in any case.
        for (const QStringList& arguments :
             {QStringList{"--help"}, QStringList{"--version"}, QStringList{"/D", "--HELP"}}) {
            QString out, err;
            EXPECT_EQ(Run(name, arguments, &out, &err), 0) << err.toStdString();
            if (arguments.last().compare("--help", Qt::CaseInsensitive) == 0) {
                EXPECT_TRUE(out.startsWith("Usage: " + displayName + " [OPTION]...\n"))
                    << out.toStdString();
                EXPECT_TRUE(out.contains("--version")) << out.toStdString();
            } else {
                // The whole output is compared, so the version answer is exactly one line; a new
                // version number has to be entered here too.
                EXPECT_EQ(out, displayName + " 0.1.0.0\n");
            }
            EXPECT_TRUE(err.isEmpty()) << err.toStdString();
            EXPECT_TRUE(Left().isEmpty()) << "nothing started: " << Left().join(' ').toStdString();
        }
    }
    QString out, err;
    ASSERT_EQ(Run("RingWatch", {"--help"}, &out, &err), 0);
    for (const char* option : {"/D, -D", "/L, -L", "--headless", "--data-folder"})
        EXPECT_TRUE(out.contains(option)) << option;
    // Without windows: no window to speak of, and no --headless to add.
    ASSERT_EQ(Run("RingWatch-headless", {"--help"}, &out, &err), 0);
    for (const char* option : {"/D, -D", "/L, -L", "--data-folder"})
        EXPECT_TRUE(out.contains(option)) << option;
    EXPECT_FALSE(out.contains("window with")) << out.toStdString();
    EXPECT_FALSE(out.contains("--headless")) << out.toStdString();
}

// An option the program does not know is said once, and the program runs as it would without
// it; Qt's own options and a path are no unknown options.
TEST_F(CommandLine, UnknownOptionIsSaid) {
    // Run cannot be used here, as it waits for the end of the program, and this one is meant to
    // keep running until it is told to stop.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_RUNTIME_DIR", home.filePath("runtime"));
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(home.path());
    // Puts both channels into one stream, so the test need not know which of them carries the
    // report and which the line it waits for.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QDir().mkpath(home.filePath("runtime"));
    // The runtime folder is made beforehand with access for its owner only, as the XDG rules
    // require of it.
    QFile::setPermissions(home.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    process.start(Program("RingWatch"), {"--headless", "--bogus", "-x", "/tmp/a/b", "-L"});
    ASSERT_TRUE(process.waitForStarted());
    QString said;
    EXPECT_TRUE(WaitUntil(
        [&] {
            // Each read takes away what has arrived so far, so the pieces are collected; a line
            // may come in two parts.
            said += QString::fromUtf8(process.readAll());
            return said.contains("running without windows");
        },
        10000))
        << said.toStdString();
    // Nothing is read after the line waited for above, so the report has to come before it. Of the
    // five arguments only --bogus may be reported.
    EXPECT_EQ(said.count("unknown option"), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("unknown option \"--bogus\" is left alone (see RingWatch --help)"));
    // On Linux this sends SIGTERM, and the program has to end by itself within ten seconds.
    process.terminate();
    EXPECT_TRUE(process.waitForFinished(10000));
    QString out, err;
    // -platform and its value belong to Qt. The empty error output shows that neither was taken
    // for an unknown option, and status 0 that --version was still found behind them.
    EXPECT_EQ(Run("CallProbe", {"-platform", "offscreen", "--version"}, &out, &err), 0);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

} // namespace
