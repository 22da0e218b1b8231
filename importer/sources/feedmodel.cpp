#include "importer/sources/feedmodel.h"

#include <QTextStream>
#include <QXmlStreamReader>

QString TXMLEntryType::Xml() const {
    QString text;
    QTextStream stream(&text);
    e_.save(stream, 1);
    return text;
}

namespace {

// The <?xml …?> declaration as the document had it.
void AddDeclaration(const QXmlStreamReader& reader, QDomDocument& parsed) {
    if (reader.documentVersion().isEmpty())
        return;
    QString data = QStringLiteral("version=\"%1\"").arg(reader.documentVersion());
    if (!reader.documentEncoding().isEmpty())
        data += QStringLiteral(" encoding=\"%1\"").arg(reader.documentEncoding());
    parsed.appendChild(parsed.createProcessingInstruction(QStringLiteral("xml"), data));
}

QDomElement ElementOf(const QXmlStreamReader& reader, QDomDocument& parsed) {
    QDomElement element =
        parsed.createElementNS(reader.namespaceUri().toString(), reader.qualifiedName().toString());
    for (const QXmlStreamAttribute& a : reader.attributes()) {
        if (a.namespaceUri().isEmpty())
            element.setAttribute(a.qualifiedName().toString(), a.value().toString());
        else
            element.setAttributeNS(a.namespaceUri().toString(), a.qualifiedName().toString(),
                                   a.value().toString());
    }
    return element;
}

// The token just read, into the document at current (null until the root element is there).
void Take(const QXmlStreamReader& reader, QDomDocument& parsed, QDomNode* current) {
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartDocument:
        return AddDeclaration(reader, parsed);
    case QXmlStreamReader::StartElement: {
        // Created first: the document itself exists only once something is created in it.
        const QDomElement element = ElementOf(reader, parsed);
        *current = (current->isNull() ? QDomNode(parsed) : *current).appendChild(element);
        return;
    }
    case QXmlStreamReader::EndElement:
        *current = current->parentNode();
        return;
    case QXmlStreamReader::Characters:
        if (reader.isCDATA())
            current->appendChild(parsed.createCDATASection(reader.text().toString()));
        else if (!reader.isWhitespace())
            current->appendChild(parsed.createTextNode(reader.text().toString()));
        return;
    default:
        return;
    }
}

} // namespace

bool LoadFeedDocument(const QByteArray& bytes, QDomDocument* document, QString* error) {
    // Built from the stream reader rather than QDomDocument::setContent, which also drops text
    // of non-XML white space (a name of ideographic spaces); only text of XML white space
    // between elements is left out.
    QXmlStreamReader reader(bytes);
    QDomDocument parsed;
    QDomNode current;
    while (!reader.atEnd()) {
        reader.readNext();
        Take(reader, parsed, &current);
    }
    if (reader.hasError()) {
        *error = QStringLiteral("the contacts feed is not well-formed XML (line %1, column %2): %3")
                     .arg(reader.lineNumber())
                     .arg(reader.columnNumber())
                     .arg(reader.errorString());
        return false;
    }
    *document = parsed;
    return true;
}

std::optional<TXMLFeedType> GetFeed(QDomDocument& document, QString* error) {
    QDomElement root = document.documentElement();
    if (root.isNull()) {
        root = document.createElementNS(QLatin1String(kAtomNs), QStringLiteral("feed"));
        document.appendChild(root);
        return TXMLFeedType(root);
    }
    if (root.localName() != QLatin1String("feed") ||
        root.namespaceURI() != QLatin1String(kAtomNs)) {
        *error = QStringLiteral("the document's root element <%1> is not an Atom feed")
                     .arg(root.tagName());
        return std::nullopt;
    }
    return TXMLFeedType(root);
}
