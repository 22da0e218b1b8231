#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A throw-away user profile for one test: XDG_CONFIG_HOME and XDG_CACHE_HOME point into a
// temporary folder and the working directory is a fresh folder beside it. All are restored
// when it goes away.
class TempProfile {
public:
    TempProfile();
    ~TempProfile();
    TempProfile(const TempProfile&) = delete;
    TempProfile& operator=(const TempProfile&) = delete;

    QString configHome() const { return root_.path() + QStringLiteral("/config"); }
    QString cacheHome() const { return root_.path() + QStringLiteral("/cache"); }
    QString workDir() const { return root_.path() + QStringLiteral("/work"); }
    // The working directory it replaced: where paths the user gave relative start from.
    QString previousWorkDir() const { return oldCwd_; }
    // Creates (or empties) a file in the working directory.
    void touchWorkFile(const QString& name) const;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QTemporaryDir root_;
    QList<Saved> saved_;
    QString oldCwd_;
};
