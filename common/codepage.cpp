#include "common/codepage.h"

#include <QStringDecoder>
#include <memory>
#include <unicode/ucnv.h>

namespace {
constexpr const char* kCp932 = "windows-31j";
}

QString DecodeCp932(const QByteArray& bytes) {
    QStringDecoder decoder(kCp932);
    return decoder.decode(bytes);
}

QByteArray EncodeCp932(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UConverter, decltype(&ucnv_close)> conv(ucnv_open(kCp932, &status),
                                                            &ucnv_close);
    if (U_FAILURE(status))
        return text.toLatin1(); // no ICU data: never happens with libicu installed
    ucnv_setSubstChars(conv.get(), "?", 1, &status);

    const auto* src = reinterpret_cast<const UChar*>(text.utf16());
    QByteArray out(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(conv.get())),
                   Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(conv.get(), out.data(), out.size(), src,
                                      static_cast<int32_t>(text.size()), &status);
    out.resize(U_FAILURE(status) ? 0 : n);
    return out;
}

bool IsValidUtf8(const QByteArray& bytes) {
    // Qt's decoder turns every malformed sequence into U+FFFD, so only well-formed input
    // survives the round trip byte for byte.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}
