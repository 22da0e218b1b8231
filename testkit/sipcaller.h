#pragma once

#include <QByteArray>
#include <functional>
#include <map>

// An outside caller on 127.0.0.1 that sends its INVITEs (with an SDP offer of PCMU) into a
// registrar on 127.0.0.1 at the port, cancels them, and acknowledges each final answer so that
// the registrar stops repeating it. Answers are read when the caller is pumped.
class SipCaller {
public:
    struct Call {
        QByteArray extension, number, callId, branch;
        int lastStatus = 0; // the last answer to the INVITE; 0: none yet
        bool cancelled = false;
    };

    explicit SipCaller(quint16 registrarPort);
    ~SipCaller();
    SipCaller(const SipCaller&) = delete;
    SipCaller& operator=(const SipCaller&) = delete;

    // Rings the extension from the number; the Call-ID is the key of the call from then on.
    void Invite(const QByteArray& extension, const QByteArray& number, const QByteArray& callId);
    // Sends the INVITE once more, unchanged (a caller's own repeat when nothing came back).
    void Repeat(const QByteArray& callId);
    void Cancel(const QByteArray& callId);
    const Call& call(const QByteArray& callId) { return calls_[callId]; }
    const std::map<QByteArray, Call>& calls() const { return calls_; }

    // Reads what came back within the time (0: only what is there now).
    void Pump(int timeoutMs = 0);
    // Runs the event loop (where the peers' output pipes are read) and reads the answers until
    // the condition holds or the time is up; returns the condition.
    bool Await(int timeoutMs, const std::function<bool()>& condition);
    // Lets the time pass with the event loop and the answers running.
    void Settle(int ms);

private:
    QByteArray Request(const Call& call, const QByteArray& method,
                       const QByteArray& to = QByteArray()) const;
    void Answered(const QByteArray& response);
    void Send(const QByteArray& message);

    quint16 registrarPort_;
    int fd_ = -1;
    quint16 port_ = 0;
    std::map<QByteArray, Call> calls_;
};
