/*
 * Turns a contacts feed into text lines of number, separator and name, and writes them to a file.
 * ExportPhoneList gets the feed from the document, PhoneListLines walks its entries, and each
 * number passes through NormalizePhoneNumber and ToHalfWidth before PhoneListLine joins it to the
 * entry's title. The only state kept between calls is one ICU transform per thread.
 */
#include "importer/export/phonelist.h"

#include "common/commatext.h"
#include "common/textfile.h"

#include <memory>
#include <unicode/translit.h>

namespace {

bool IsBlankForTitle(QChar c) {
    return c.unicode() <= 0x20; // the ideographic space U+3000 is not blank here
}

// An empty title counts as blank too: all_of is true for an empty range.
bool IsBlankTitle(const QString& title) {
    return std::all_of(title.begin(), title.end(), IsBlankForTitle);
}

} // namespace

QString PhoneListLine(const QString& number, const QString& separator, const QString& name) {
    return number + separator + (separator == QStringLiteral(",") ? QuoteCommaField(name) : name);
}

QString ToHalfWidth(const QString& text) {
    // Built on the thread's first call and then reused. If ICU cannot create it, it stays null and
    // the text keeps its full-width characters.
    static thread_local std::unique_ptr<icu::Transliterator> transform = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
            icu::UnicodeString("Fullwidth-Halfwidth"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(t) : nullptr;
    }();
    QString protectedText = text;
    // The transform would turn U+FF5E into "~", so an ASCII marker, which it leaves alone, holds
    // its place.
    protectedText.replace(QChar(0xFF5E), QStringLiteral("{KARA}"));
    if (transform) {
        icu::UnicodeString u(reinterpret_cast<const UChar*>(protectedText.utf16()),
                             int32_t(protectedText.size()));
        transform->transliterate(u);
        protectedText = QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
    }
    return protectedText.replace(QStringLiteral("{KARA}"), QString(QChar(0xFF5E)));
}

QString NormalizePhoneNumber(const QString& text) {
    // Width comes first, so that full-width spaces, hyphens and brackets become the ASCII ones
    // removed below: "（０３）１２３４" becomes "(03)1234", then "031234".
    QString number = ToHalfWidth(text);
    number.remove(u' ');
    number.remove(u'-');
    number.remove(u'(');
    number.remove(u')');
    return number;
}

QStringList PhoneListLines(const TXMLFeedType& feed, const QString& separator) {
    QStringList out;
    const TXMLEntryTypeList entries = feed.Entry();
    const int count = entries.Count();
    for (int i = 0; i < count; ++i) {
        const TXMLEntryType entry = entries.Item(i);
        const QString title = entry.Title().Text();
        if (IsBlankTitle(title))
            continue;
        for (QString line : SplitTextLines(entry.Xml())) {
            if (!line.contains(QStringLiteral("<gd:phoneNumber")))
                continue;
            // With the closing tag gone, the first ">" ends the opening tag: <gd:phoneNumber
            // rel="x">03-1234</gd:phoneNumber> leaves "03-1234". An element without text leaves
            // nothing and adds no line.
            line.remove(QStringLiteral("</gd:phoneNumber>"));
            const qsizetype gt = line.indexOf(u'>');
            const QString number = gt < 0 ? line : line.mid(gt + 1);
            if (!number.isEmpty())
                out.append(PhoneListLine(NormalizePhoneNumber(number), separator, title));
        }
    }
    return out;
}

bool ExportPhoneList(QDomDocument& document, const QString& separator, const QString& fileName,
                     QString* error, int* lines) {
    const std::optional<TXMLFeedType> feed = GetFeed(document, error);
    if (!feed)
        return false;
    const QStringList list = PhoneListLines(*feed, separator);
    // Set before the write, so the count is filled in even when writing fails.
    if (lines)
        *lines = int(list.size());
    return WriteTextFile(fileName, list, TextEncoding::Utf8, error);
}
