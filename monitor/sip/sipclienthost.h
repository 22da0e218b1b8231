#pragma once

#include <QString>

// What the SIP client needs from the settings window and the call handling: the current texts
// of the edit boxes, the user-visible reactions, and the two steps of a call event. The window
// implements it; tests implement it to watch. None of the calls may block in a nested event
// loop (a message box is shown without waiting for it).
class SipClientHost {
public:
    virtual ~SipClientHost() = default;

    // Current texts of the extension, user ID and password boxes, saved or not.
    virtual QString ExtensionText() const = 0;
    virtual QString UserIdText() const = 0;
    virtual QString PasswordText() const = 0;
    // The local address of the chosen adapter; RefreshAdapterList rebuilds the choice.
    virtual QString ChosenLocalAddress() const = 0;
    virtual void RefreshAdapterList() = 0;

    // A plain message (the login failures) and a platform error text (listener or send
    // failure at log-in and log-out).
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowError(const QString& text) = 0;
    virtual void ShowMainWindow() = 0;

    // Debug or log mode: one SIP message sent or received.
    virtual void AppendSipLog(const QString& text) = 0;

    // A new call offer. Returns false when its handling ended with an error.
    virtual bool IncomingCall(const QString& getNo, const QString& myNo) = 0;
    // Passes a handled call on to the instances that are not logged in.
    virtual void RelayCall(const QString& getNo, const QString& myNo) = 0;
};
