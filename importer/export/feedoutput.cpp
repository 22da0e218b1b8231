/*
 * Checks a downloaded feed by parsing it, then makes it an Output whose body is bytes for XML and
 * lines for the other formats, the difference WriteOutput goes by.
 */
#include "importer/export/feedoutput.h"

#include "importer/export/phonelist.h"
#include "importer/sources/feedmodel.h"

#include <QDomDocument>

std::optional<Output> FeedOutput(const QByteArray& feed, ListFormat format, QString* error) {
    QDomDocument document;
    if (!LoadFeedDocument(feed, &document, error))
        return std::nullopt;
    const std::optional<TXMLFeedType> parsed = GetFeed(document, error);
    if (!parsed)
        return std::nullopt;
    // With no contact summary set, WriteOutput reports by feedCount: entries for XML, written
    // lines for a list.
    Output output{OutputFileName(format), {}, std::nullopt, 0, std::nullopt, false};
    if (format == ListFormat::Xml) {
        output.feedCount = parsed->Entry().Count();
        output.body = document.toByteArray(1); // every entry, nameless ones too
        return output;
    }
    const QStringList lines = PhoneListLines(*parsed, ListSeparator(format));
    output.feedCount = int(lines.size());
    output.body = lines;
    return output;
}
