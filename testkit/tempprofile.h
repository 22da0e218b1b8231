#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A throw-away user profile for one test: XDG_CONFIG_HOME points into a temporary folder and
// the working directory is a fresh folder beside it. Both are restored when it goes away.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;

    QString configHome() const { return root_.path() + QStringLiteral("/config"); }
    QString workDir() const { return root_.path() + QStringLiteral("/work"); }
    // The working directory it replaced: where paths the user gave relative start from.
    QString previousWorkDir() const { return oldCwd_; }
    // Creates (or empties) a file in the working directory.
    void touchWorkFile(const QString& name) const;

private:
    QTemporaryDir root_;
    QByteArray oldConfigHome_;
    bool hadConfigHome_;
    QString oldCwd_;
};
