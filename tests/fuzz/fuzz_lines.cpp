// The comma-text splitter and every reader built on it: syslog lines, relay datagrams (whose
// numbers must come out without anything that cuts a line), the address book and its name
// index, the call log's rows; the SIP message, name-address and digest challenge readers.
#include "monitor/calls/addressbook.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/calllines.h"
#include "common/commatext.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/sipmessage.h"

#include <cstdint>
#include <cstdlib>

namespace {

// What a number from the LAN may hold once cleaned: printable ASCII alone (nothing that cuts
// or adds a line, turns text around or hides).
void CheckClean(const QString& number) {
    for (const QChar c : number)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList fields = SplitCommaText(text);
    CheckClean(CallNumberText(text));
    if (const auto number = SyslogCallNumber(text))
        CheckClean(*number);
    if (const auto numbers = RelayCallNumbers(text)) {
        CheckClean(numbers->first);
        CheckClean(numbers->second);
    }
    const QStringList lines = text.split(u'\n');
    const TAddressBook book = ParseAddressList(lines);
    const TNameIndex index(book);
    for (const QString& field : fields.mid(0, 4))
        if (FindUserName(book, field) != index.Find(field))
            std::abort();
    (void)HistoryRows(lines, [&book](const QString& no) { return FindUserName(book, no); });
    const SipMessage message = ParseSipMessage(text);
    (void)PartyNumber(message.Header(QStringLiteral("From")));
    (void)ParseNameAddr(text);
    (void)ParseDigestChallenge(text);
    return 0;
}
