/*
 * Answers a SIP client's questions from plain fields that a test sets beforehand, and turns its
 * requests into list entries and counters that the test reads afterwards. Nothing here locks, so
 * the client has to call it on the thread that reads the records.
 */
#pragma once

#include "monitor/sip/sipclienthost.h"

#include <QStringList>
#include <utility>
#include <vector>

// Stands in for the settings window and the call handling; records what the client asks.
class FakeSipHost : public SipClientHost {
public:
    QString extension = "3";
    QString userId = "0003";
    QString password = "secret";
    QString localAddress = "127.0.0.1";
    // What IncomingCall returns. The call is recorded first, so one answered with false still
    // appears in calls.
    bool callResult = true;

    QStringList messages, errors, sipLog;
    int windowShown = 0;
    int refreshes = 0;
    // Each pair holds getNo first, then myNo.
    std::vector<std::pair<QString, QString>> calls, relays;

    QString ExtensionText() const override { return extension; }
    QString UserIdText() const override { return userId; }
    QString PasswordText() const override { return password; }
    QString ChosenLocalAddress() const override { return localAddress; }
    // Counted only: localAddress stays as the test set it, so a refresh never changes the address
    // the client gets.
    void RefreshAdapterList() override { ++refreshes; }
    void ShowMessage(const QString& text) override { messages.append(text); }
    void ShowError(const QString& text) override { errors.append(text); }
    void ShowMainWindow() override { ++windowShown; }
    void AppendSipLog(const QString& text) override { sipLog.append(text); }
    bool IncomingCall(const QString& getNo, const QString& myNo) override {
        calls.emplace_back(getNo, myNo);
        return callResult;
    }
    void RelayCall(const QString& getNo, const QString& myNo) override {
        relays.emplace_back(getNo, myNo);
    }
};
