/*
 * Checks a browser sign-in with a one-time code. The first tests need no network: they look at the
 * PKCE pair and at the consent address BeginSignIn builds. The others open a LoopbackReceiver on a
 * real local port, play the browser through Send and read the outcome from the Finished signal,
 * code first, error second. Listen has to come before RedirectUri, which carries the port, and
 * Expect before the first request, since it sets the state an answer must bring.
 */
#include "importer/sources/loopbackreceiver.h"
#include "importer/sources/signin.h"
#include "testkit/wait.h"

#include <QSignalSpy>
#include <QTcpSocket>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {

TEST(SignIn, PkceVerifierAndChallenge) {
    // RFC 7636, appendix B.
    EXPECT_EQ(CodeChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // 43 characters is the shortest verifier RFC 7636 allows, and what 32 bytes come to in
    // base64url without padding.
    const QByteArray a = NewCodeVerifier(), b = NewCodeVerifier();
    EXPECT_EQ(a.size(), 43);
    EXPECT_NE(a, b);
    for (const char c : a)
        EXPECT_TRUE(QByteArray("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_")
                        .contains(c));
}

TEST(SignIn, ConsentAddressCarriesTheChallengeNotTheVerifier) {
    ImporterSettings settings;
    settings.SignInAuthorizationEndpoint = "https://accounts.example/o/oauth2/v2/auth";
    settings.ClientId = "id&x=1"; // reserved characters stay inside their value
    settings.SignInScope = "https://www.googleapis.com/auth/carddav";
    const SignInAttempt attempt = BeginSignIn(settings, "http://127.0.0.1:4711/");
    const SignInAttempt other = BeginSignIn(settings, "http://127.0.0.1:4711/");
    EXPECT_NE(attempt.state, other.state);
    EXPECT_NE(attempt.verifier, other.verifier);
    // Values are decoded only after the query is split. Had the '&' in the client id gone out
    // bare, client_id would read "id" here and x=1 would be an item of its own.
    const QUrlQuery query(attempt.consentUrl);
    const auto item = [&](const char* name) {
        return query.queryItemValue(name, QUrl::FullyDecoded);
    };
    EXPECT_EQ(attempt.consentUrl.host(), "accounts.example");
    EXPECT_EQ(item("response_type"), "code");
    EXPECT_EQ(item("client_id"), "id&x=1");
    EXPECT_EQ(item("redirect_uri"), "http://127.0.0.1:4711/");
    EXPECT_EQ(item("scope"), "https://www.googleapis.com/auth/carddav");
    EXPECT_EQ(item("code_challenge"), QString::fromLatin1(CodeChallenge(attempt.verifier)));
    EXPECT_EQ(item("code_challenge_method"), "S256");
    EXPECT_EQ(item("state"), attempt.state);
    // The verifier's alphabet needs no percent-encoding, so a plain text search would find it.
    EXPECT_FALSE(attempt.consentUrl.toString().contains(QString::fromLatin1(attempt.verifier)));
}

// Sends one raw request to the listener and returns the whole answer.
QByteArray Send(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A refused connection falls back to UnconnectedState, which ends the wait early. The marker
    // returned then differs from "", which stands for a connection closed without an answer.
    if (!WaitUntil(
            [&] {
                return socket.state() == QAbstractSocket::ConnectedState ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            5000) ||
        socket.state() != QAbstractSocket::ConnectedState)
        return "<not connected>";
    socket.write(request);
    QByteArray answer;
    // The answer is complete when the receiver closes the connection; if it stays open, whatever
    // came within 5 seconds is returned.
    WaitUntil(
        [&] {
            answer += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        5000);
    return answer + socket.readAll();
}

TEST(SignIn, LoopbackListenerTakesOnlyItsOwnAnswerOnce) {
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Listen());
    receiver.Expect("st8");
    QSignalSpy finished(&receiver, &LoopbackReceiver::Finished);
    const quint16 port = QUrl(receiver.RedirectUri()).port();
    EXPECT_TRUE(receiver.RedirectUri().startsWith("http://127.0.0.1:"));

    // None of these may use up the receiver: a wrong state, another path, a wrong method even with
    // the right state, the right state with neither code nor error, and no HTTP at all. The real
    // answer further down has to get through after them.
    const struct {
        QByteArray request;
        QByteArray status;
    } strays[] = {
        {"GET /?code=4%2Fforged&state=other HTTP/1.1\r\nHost: x\r\n\r\n", "404"},
        {"GET /favicon.ico HTTP/1.1\r\n\r\n", "404"},
        {"POST /?code=a&state=st8 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "405"},
        {"GET /?state=st8 HTTP/1.1\r\n\r\n", "400"},
        {"garbage\r\n\r\n", "405"},
    };
    for (const auto& s : strays) {
        EXPECT_TRUE(Send(port, s.request).startsWith("HTTP/1.1 " + s.status)) << s.request.data();
        EXPECT_EQ(finished.size(), 0);
    }
    EXPECT_EQ(Send(port, QByteArray(20000, 'A')), "") << "an endless request is cut off";

    // The code is form-encoded: %2F becomes "/" and "+" a space, so 4%2Fgood+code arrives as
    // "4/good code". The extra scope item does no harm.
    const QByteArray page =
        Send(port, "GET /?code=4%2Fgood+code&state=st8&scope=x HTTP/1.1\r\nHost: b\r\n\r\n");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(QString::fromUtf8(page).contains("PhonebookPull に戻って"));
    ASSERT_TRUE(WaitUntil([&] { return finished.size() == 1; }, 5000));
    EXPECT_EQ(finished[0][0].toString(), "4/good code");
    EXPECT_EQ(finished[0][1].toString(), "");
    EXPECT_EQ(Send(port, "GET /?code=again&state=st8 HTTP/1.1\r\n\r\n"), "<not connected>")
        << "one sign-in, one answer";
}

TEST(SignIn, DeclinedConsentIsReported) {
    LoopbackReceiver receiver;
    ASSERT_TRUE(receiver.Listen());
    receiver.Expect("s");
    QSignalSpy finished(&receiver, &LoopbackReceiver::Finished);
    const QByteArray page = Send(QUrl(receiver.RedirectUri()).port(),
                                 "GET /?error=access_denied&state=s HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(QString::fromUtf8(page).contains("許可されませんでした"));
    // Read without a further wait: the signal has to be out by the time Send returns.
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].toString(), "");
    EXPECT_EQ(finished[0][1].toString(), "access_denied");
}

} // namespace
