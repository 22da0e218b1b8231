// The SIP socket read on the main thread: a flood is read whole and in order, a batch at a time
// with the rest of the program's events in between; a handler may stop or restart it.
#include "monitor/sip/siplistener.h"
#include "testkit/udppeer.h"
#include "testkit/wait.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(SipListener, FloodIsReadWholeInOrderWithTurnsForOtherEvents) {
    SipListener listener;
    QString error;
    ASSERT_TRUE(listener.Start(0, &error)) << error.toStdString();
    // Every datagram waits in the socket before the first is read; a timer due at once, set by
    // the first one's handler, must still get its turn before the last of them is read.
    QStringList received;
    qsizetype atTimer = -1;
    QObject::connect(&listener, &SipListener::datagramReceived, [&](const QString& text) {
        if (received.isEmpty())
            QTimer::singleShot(0, [&] { atTimer = received.size(); });
        received.append(text);
    });
    UdpPeer peer;
    constexpr int kCount = 300;
    for (int i = 0; i < kCount; ++i)
        peer.sendTo(listener.BoundPort(), QByteArray::number(i));
    ASSERT_TRUE(WaitUntil([&] { return received.size() == kCount; }, 5000)) << received.size();
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(received[i], QString::number(i));
    EXPECT_GE(atTimer, 0);
    EXPECT_LT(atTimer, kCount) << "the timer waited for the whole flood";

    // After floods the socket still hears what comes next.
    for (int wave = 0; wave < 5; ++wave) {
        for (int i = 0; i < kCount; ++i)
            peer.sendTo(listener.BoundPort(), "wave");
        ASSERT_TRUE(WaitUntil([&] { return received.size() == kCount * (wave + 2); }, 5000))
            << "wave " << wave << ": " << received.size();
    }
    peer.sendTo(listener.BoundPort(), "last");
    ASSERT_TRUE(WaitUntil([&] { return received.size() == kCount * 6 + 1; }, 5000));
}

// Stopped by the handler of a datagram, the listener reads none of those still waiting; started
// again at the same port, it reads what comes next.
TEST(SipListener, StoppedFromAHandlerReadsNoMoreAndStartsAgain) {
    SipListener listener;
    QString error;
    ASSERT_TRUE(listener.Start(0, &error)) << error.toStdString();
    const quint16 port = listener.BoundPort();
    QStringList received;
    QObject::connect(&listener, &SipListener::datagramReceived, [&](const QString& text) {
        received.append(text);
        if (text == "stop")
            listener.Stop();
    });
    UdpPeer peer;
    peer.sendTo(port, "stop");
    for (int i = 0; i < 5; ++i)
        peer.sendTo(port, "after");
    ASSERT_TRUE(WaitUntil([&] { return !received.isEmpty(); }, 5000));
    EXPECT_FALSE(WaitUntil([&] { return received.size() > 1; }, 300));
    EXPECT_EQ(received, QStringList{"stop"});
    EXPECT_FALSE(listener.IsActive());

    ASSERT_TRUE(listener.Start(port, &error)) << error.toStdString();
    peer.sendTo(port, "again");
    ASSERT_TRUE(WaitUntil([&] { return received.size() == 2; }, 5000));
    EXPECT_EQ(received.last(), "again");
}

} // namespace
