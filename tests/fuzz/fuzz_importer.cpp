// What PhonebookPull reads from the network: the token reply and the contacts feed with its
// export (first byte: which).
#include "importer/export/phonelist.h"
#include "importer/sources/feedmodel.h"
#include "importer/sources/googleoauth.h"

#include <QCoreApplication>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        (void)ParseTokenReply(bytes, data[0] & 2);
        return 0;
    }
    QDomDocument document;
    QString error;
    if (!LoadFeedDocument(bytes, &document, &error))
        return 0;
    if (const std::optional<TXMLFeedType> feed = GetFeed(document, &error))
        (void)PhoneListLines(*feed, QStringLiteral(","));
    return 0;
}
