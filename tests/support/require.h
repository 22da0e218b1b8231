/*
 * Turns a missing peer program into a skipped or failed test: each REQUIRE macro asks a testkit
 * class for its program's path and takes an empty path as not installed. CI has to be exactly
 * "true" for a failure; "1" still skips. FAIL and GTEST_SKIP return from the function they stand
 * in, so use these in a function returning void, directly in the test body or SetUp. In a helper
 * they would end only the helper, and its caller would run on.
 */
#pragma once

#include "testkit/kamailio.h"
#include "testkit/mosquittobroker.h"
#include "testkit/sipppeer.h"
#include "testkit/smtppeer.h"

#include <gtest/gtest.h>

// A peer that is not installed skips the test on a developer's machine and fails it under CI,
// where scripts/install-deps installs every peer.
#define RINGWATCH_REQUIRE_PEER(present, what)                                                      \
    do {                                                                                           \
        if (!(present)) {                                                                          \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                               \
                FAIL() << what << " is not installed (scripts/install-deps installs it)";          \
            GTEST_SKIP() << what << " is not installed";                                           \
        }                                                                                          \
    } while (0)

#define REQUIRE_KAMAILIO()                                                                         \
    RINGWATCH_REQUIRE_PEER(!KamailioRegistrar::Binary().isEmpty(), "kamailio")
#define REQUIRE_AIOSMTPD() RINGWATCH_REQUIRE_PEER(!SmtpPeer::Python().isEmpty(), "python3-aiosmtpd")
#define REQUIRE_SIPP() RINGWATCH_REQUIRE_PEER(!SippPeer::Binary().isEmpty(), "sipp (sip-tester)")
#define REQUIRE_MOSQUITTO()                                                                        \
    RINGWATCH_REQUIRE_PEER(!MosquittoBroker::Binary().isEmpty(), "mosquitto")
