/*
 * Implements the child lookup and text writing that the typed feed classes build on, working
 * directly on the shared DOM nodes.
 */
#include "importer/sources/feednode.h"

#include <QDomDocument>

void TXMLNode::SetText(const QString& text) {
    // Removes child elements as well as text, so handles to former children no longer point into
    // the document.
    while (e_.hasChildNodes())
        e_.removeChild(e_.firstChild());
    e_.appendChild(e_.ownerDocument().createTextNode(text));
}

QDomElement TXMLNode::Child(const char* localName) const {
    for (QDomElement c = e_.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        if (c.localName() == QLatin1String(localName))
            return c;
    return QDomElement();
}

QDomElement TXMLNode::ChildOrNew(const char* ns, const char* qualifiedName) {
    const QString q = QLatin1String(qualifiedName);
    // Without a colon indexOf() gives -1, so mid(0) keeps the whole name: "gd:email" becomes
    // "email", "id" stays "id".
    const QString local = q.mid(q.indexOf(u':') + 1);
    QDomElement c = Child(local.toLatin1().constData());
    if (c.isNull())
        c = e_.appendChild(e_.ownerDocument().createElementNS(QLatin1String(ns), q)).toElement();
    return c;
}

void TXMLNode::SetChildText(const char* ns, const char* qualifiedName, const QString& text) {
    TXMLNode(ChildOrNew(ns, qualifiedName)).SetText(text);
}
