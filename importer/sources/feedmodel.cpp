#include "importer/sources/feedmodel.h"

#include <QTextStream>
#include <QXmlStreamReader>

QString TXMLEntryType::Xml() const {
    QString text;
    QTextStream stream(&text);
    e_.save(stream, 1);
    return text;
}

bool LoadFeedDocument(const QByteArray& bytes, QDomDocument* document, QString* error) {
    // Built from the stream reader rather than QDomDocument::setContent, which also drops text
    // of non-XML white space (a name of ideographic spaces); only text of XML white space
    // between elements is left out.
    QXmlStreamReader reader(bytes);
    QDomDocument parsed;
    QDomNode current; // the document itself exists only once something is created in it
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentVersion().isEmpty()) {
                QString data = QStringLiteral("version=\"%1\"").arg(reader.documentVersion());
                if (!reader.documentEncoding().isEmpty())
                    data += QStringLiteral(" encoding=\"%1\"").arg(reader.documentEncoding());
                parsed.appendChild(parsed.createProcessingInstruction(QStringLiteral("xml"), data));
            }
            break;
        case QXmlStreamReader::StartElement: {
            QDomElement element = parsed.createElementNS(reader.namespaceUri().toString(),
                                                         reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& a : reader.attributes()) {
                if (a.namespaceUri().isEmpty())
                    element.setAttribute(a.qualifiedName().toString(), a.value().toString());
                else
                    element.setAttributeNS(a.namespaceUri().toString(),
                                           a.qualifiedName().toString(), a.value().toString());
            }
            current = (current.isNull() ? QDomNode(parsed) : current).appendChild(element);
            break;
        }
        case QXmlStreamReader::EndElement:
            current = current.parentNode();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                current.appendChild(parsed.createCDATASection(reader.text().toString()));
            else if (!reader.isWhitespace())
                current.appendChild(parsed.createTextNode(reader.text().toString()));
            break;
        default:
            break;
        }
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
