// The comma-text splitter and every reader built on it: syslog lines, relay datagrams, the
// address book, the call log's rows; the SIP header value reader.
#include "monitor/calls/addressbook.h"
#include "monitor/calls/callhistory.h"
#include "monitor/calls/calllines.h"
#include "monitor/calls/commatext.h"
#include "monitor/sip/sipdigest.h"
#include "monitor/sip/sipparse.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QStringList fields = SplitCommaText(text);
    (void)SyslogCallNumber(text);
    (void)RelayCallNumbers(text);
    const QStringList lines = text.split(u'\n');
    const TAddressBook book = ParseAddressList(lines);
    for (const QString& field : fields.mid(0, 4))
        (void)FindUserName(book, field);
    (void)HistoryRows(lines, [&book](const QString& no) { return FindUserName(book, no); });
    (void)GetHeaderValue(QStringLiteral("From: "), text);
    (void)GetAuthParam(QStringLiteral("nonce"), text);
    (void)SipStatusCode(text);
    return 0;
}
