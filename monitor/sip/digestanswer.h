#pragma once

#include "monitor/sip/sipdigest.h"

#include <QString>

// Answers a registrar's digest challenges (RFC 2617, MD5): the Authorization value for a
// REGISTER, with a fresh client nonce each time and the nonce count rising while the router
// keeps its nonce (§3.2.2).
class DigestAnswer {
public:
    // The digest URI is the challenge's domain, else the router's address, with "sip:" in
    // front unless it has it.
    QString Authorization(const DigestChallenge& challenge, const QString& server,
                          const QString& userId, const QString& password);

private:
    QString nonce_;
    int nonceCount_ = 0;
};
