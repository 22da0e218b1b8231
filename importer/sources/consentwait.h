#pragma once

#include "importer/sources/contactsource.h"
#include "importer/sources/importersettings.h"

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <memory>

class LoopbackReceiver;

// One wait for the browser after the consent page was opened: the loopback listener, the
// attempt it belongs to and the time-out. Lives on the window's thread.
class ConsentWait : public QObject {
    Q_OBJECT
public:
    explicit ConsentWait(QObject* parent = nullptr);
    ~ConsentWait() override;

    // Listens, then opens the consent page in the browser (browserOpened: whether one started).
    // False (and why) when no loopback port could be had.
    bool Start(const ImporterSettings& settings, bool* browserOpened, QString* error);
    QUrl ConsentUrl() const;
    bool Waiting() const { return receiver_ != nullptr; }
    // Stops listening: a late answer finds nobody.
    void Cancel();

signals:
    // Once per Start, unless cancelled: the code with its attempt, ready to be exchanged...
    void Granted(const SignInGrant& grant);
    // ...or what to tell the user (declined in the browser, or no answer in time).
    void Failed(const QString& reason);

private:
    void Answered(const QString& code, const QString& error);

    std::unique_ptr<LoopbackReceiver> receiver_;
    SignInAttempt attempt_;
    QTimer timeout_;
};
