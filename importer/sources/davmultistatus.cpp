/*
 * Reads a WebDAV multistatus body into DavResponse records in one forward pass over the XML. The
 * readers nest as the elements do: ReadMultistatus walks the responses, ReadResponse one of them,
 * ReadPropstat a group of properties with its status, ReadProp the properties. Each must leave the
 * stream at its element's end tag, because that is where readNextStartElement ends the caller's
 * loop correctly; hence the skip of whatever is not wanted.
 */
#include "importer/sources/davmultistatus.h"

#include <QXmlStreamReader>

namespace {

const QString kDav = QStringLiteral("DAV:");
const QString kCard = QStringLiteral("urn:ietf:params:xml:ns:carddav");

bool Is(const QXmlStreamReader& xml, const QString& ns, const char* name) {
    return xml.namespaceUri() == ns && xml.name() == QLatin1String(name);
}

// "HTTP/1.1 200 OK" -> 200.
int StatusCode(const QString& line) {
    return line.simplified().section(' ', 1, 1).toInt();
}

QStringList ReadHrefs(QXmlStreamReader& xml) {
    QStringList hrefs;
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "href"))
            hrefs.append(xml.readElementText().trimmed());
        else
            xml.skipCurrentElement();
    }
    return hrefs;
}

void ReadProp(QXmlStreamReader& xml, DavResponse* into) {
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "current-user-principal")) {
            into->principals += ReadHrefs(xml);
        } else if (Is(xml, kCard, "addressbook-home-set")) {
            into->homes += ReadHrefs(xml);
        } else if (Is(xml, kDav, "displayname")) {
            into->displayName = xml.readElementText().trimmed();
        } else if (Is(xml, kCard, "address-data")) {
            // Kept apart from the text, so that an empty address-data still counts as given and
            // MemberOf does not report the card as Unread.
            into->hasAddressData = true;
            into->addressData = xml.readElementText();
        } else if (Is(xml, kDav, "resourcetype")) {
            // A resource can list several types, such as collection and addressbook, so the loop
            // looks at them all; the skip takes each to its end tag, so that the loop stops at the
            // end of resourcetype.
            while (xml.readNextStartElement()) {
                if (Is(xml, kCard, "addressbook"))
                    into->addressBook = true;
                xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
}

// The properties of one <propstat>, and its status.
DavResponse ReadPropstat(QXmlStreamReader& xml, int* status) {
    // Collected apart from the response because the status may come after the properties;
    // ReadResponse decides once both are known.
    DavResponse found;
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "prop"))
            ReadProp(xml, &found);
        else if (Is(xml, kDav, "status"))
            *status = StatusCode(xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    return found;
}

// Several propstats can succeed in one response: hrefs add up, addressBook stays true once seen,
// and an empty name or absent card leaves the earlier value.
void Merge(const DavResponse& found, DavResponse* response) {
    response->principals += found.principals;
    response->homes += found.homes;
    response->addressBook = response->addressBook || found.addressBook;
    if (!found.displayName.isEmpty())
        response->displayName = found.displayName;
    if (found.hasAddressData) {
        response->hasAddressData = true;
        response->addressData = found.addressData;
    }
}

void ReadResponse(QXmlStreamReader& xml, DavResponse* response) {
    while (xml.readNextStartElement()) {
        if (Is(xml, kDav, "href") && response->href.isEmpty()) {
            response->href = xml.readElementText().trimmed();
        } else if (Is(xml, kDav, "status")) {
            response->status = StatusCode(xml.readElementText());
        } else if (Is(xml, kDav, "propstat")) {
            // Stays 0 when the propstat has no readable status, and its properties are then
            // dropped like those of a 404.
            int status = 0;
            const DavResponse found = ReadPropstat(xml, &status);
            // A property the server could not give (404 propstat) must not count as given.
            if (status / 100 == 2)
                Merge(found, response);
        } else {
            xml.skipCurrentElement();
        }
    }
}

} // namespace

bool ReadMultistatus(const QByteArray& body, QList<DavResponse>* responses, QString* error,
                     QString* syncToken) {
    QXmlStreamReader xml(body);
    QString why;
    if (!xml.readNextStartElement() || !Is(xml, kDav, "multistatus")) {
        why = xml.hasError() ? xml.errorString() : QStringLiteral("not a DAV multistatus");
    } else {
        while (xml.readNextStartElement()) {
            if (Is(xml, kDav, "response")) {
                // Appended before it is read, so a body that breaks off leaves its partial
                // responses in the list although the result is false.
                responses->append(DavResponse());
                ReadResponse(xml, &responses->last());
            } else if (Is(xml, kDav, "sync-token") && syncToken) {
                *syncToken = xml.readElementText().trimmed();
            } else {
                xml.skipCurrentElement();
            }
        }
        // Malformed or truncated XML ends the loop just as the closing tag does, so only this test
        // tells them apart.
        if (xml.hasError())
            why = xml.errorString();
    }
    if (why.isEmpty())
        return true;
    *error = QStringLiteral("サーバーの応答を読み取れませんでした。CardDAV サーバーのアドレスか"
                            "確かめてください。（%1）")
                 .arg(why);
    return false;
}
