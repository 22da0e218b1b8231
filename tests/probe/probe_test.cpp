// CallProbe: its window, the bytes it sends, and a RingWatch receiving them.
#include "probe/probeform.h"
#include "tests/support/controllerfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

class ProbeToRingWatch : public ControllerFixture {};

// CallProbe's line reaches a running RingWatch's syslog listener and becomes a call.
TEST_F(ProbeToRingWatch, LineReachesTheListener) {
    RegWriteBool("HistoryFile", true);
    RingWatchController& c = Start();
    callprobe::TForm1 probe;
    QStringList probeErrors;
    probe.showError = [&](const QString& text) { probeErrors.append(text); };
    probe.target = QHostAddress::LocalHost;
    // The fixture asks for syslog port 0, so the real number is known only once the controller has
    // started.
    probe.targetPort = c.Syslog().Port();
    EXPECT_EQ(probe.windowTitle(), "CallProbe(Syslog着信)");
    EXPECT_EQ(probe.size(), QSize(357, 296));
    EXPECT_FALSE(probe.windowIcon().isNull()) << "the program's icon";
    EXPECT_TRUE(probe.incoming->isChecked());

    // The blanks must not survive: the history line checked below has to end in the bare number
    // right after its comma.
    probe.Edit2->setText("  0312345678 ");
    probe.Button1->click();
    ASSERT_TRUE(WaitUntil([&] { return c.Calls().History().Lines().size() == 1; }));
    EXPECT_TRUE(c.Calls().History().Lines()[0].endsWith(",0312345678"));

    probe.outgoing->setChecked(true);
    probe.Button1->click(); // reaches the listener, which ignores it
    // An incoming line after it is logged next: nothing came in between.
    probe.incoming->setChecked(true);
    // A different number tells the calls apart: had the outgoing line been logged, the second
    // entry would end in 0312345678 and its check would fail.
    probe.Edit2->setText("0399999999");
    probe.Button1->click();
    ASSERT_TRUE(WaitUntil([&] { return c.Calls().History().Lines().size() == 2; }));
    EXPECT_TRUE(c.Calls().History().Lines()[1].endsWith(",0399999999"));
    // WaitUntil returns as soon as the second line is there, so this pause gives an unwanted third
    // one time to show up.
    SpinEvents(50);
    EXPECT_EQ(c.Calls().History().Lines().size(), 2);
    EXPECT_TRUE(probeErrors.isEmpty());
}

// A bare UDP socket takes RingWatch's place, so the datagram itself can be compared, not the call
// made from it.
TEST(CallProbe, ExactBytesAndSocketErrors) {
    UdpPeer monitor;
    callprobe::TForm1 probe;
    QStringList errors;
    probe.showError = [&](const QString& text) { errors.append(text); };
    probe.target = QHostAddress::LocalHost;
    probe.targetPort = monitor.port();
    EXPECT_TRUE(probe.Edit1->isReadOnly()) << "the broadcast is shown, not chosen";
    EXPECT_EQ(probe.Edit1->text(), "(ブロードキャスト)");
    probe.Edit2->setText("0312345678");
    probe.Button1->click();
    EXPECT_EQ(monitor.receive(), "TEL[**/*] InComing Call from 0312345678");
    EXPECT_EQ(probe.Status->text(), "送信しました: TEL[**/*] InComing Call from 0312345678");
    probe.outgoing->setChecked(true);
    probe.Button1->click();
    EXPECT_EQ(monitor.receive(), "TEL[**/*] OutGoing Call for 0312345678");

    probe.targetPort = 0; // no such port: the send fails
    probe.Button1->click();
    // One error in all also shows that the two earlier sends reported none.
    EXPECT_EQ(errors.size(), 1);
    // The first send left its text here, so an empty status means it was cleared since.
    EXPECT_TRUE(probe.Status->text().isEmpty()) << "nothing said to be sent";
    EXPECT_TRUE(probe.Button1->isEnabled()) << "the window stays usable";
}

} // namespace
