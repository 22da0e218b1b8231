#pragma once

#include <QDomElement>
#include <QString>

// The namespaces of a contacts feed.
inline constexpr const char* kAtomNs = "http://www.w3.org/2005/Atom";
inline constexpr const char* kGdNs = "http://schemas.google.com/g/2005";
inline constexpr const char* kGContactNs = "http://schemas.google.com/contact/2008";
inline constexpr const char* kOpenSearchNs = "http://a9.com/-/spec/opensearch/1.1/";

// An element of the feed seen through the typed binding. Child elements are matched by their
// local name, whatever prefix the feed gives them.
class TXMLNode {
public:
    TXMLNode() = default;
    explicit TXMLNode(QDomElement element) : e_(std::move(element)) {}
    bool IsNull() const { return e_.isNull(); }
    QDomElement Element() const { return e_; }

    QString Text() const { return e_.text(); }
    void SetText(const QString& text);
    QString Attribute(const char* name) const { return e_.attribute(QLatin1String(name)); }
    void SetAttribute(const char* name, const QString& value) {
        e_.setAttribute(QLatin1String(name), value);
    }

protected:
    // The first child element of that local name (null when there is none).
    QDomElement Child(const char* localName) const;
    // The child, created (in the namespace, with the qualified name) when it is missing.
    QDomElement ChildOrNew(const char* ns, const char* qualifiedName);
    QString ChildText(const char* localName) const { return Child(localName).text(); }
    void SetChildText(const char* ns, const char* qualifiedName, const QString& text);

    QDomElement e_;
};

// The child elements of one name, in document order: count, item, add at the end, insert.
template <typename T> class TXMLNodeList {
public:
    TXMLNodeList(QDomElement parent, const char* ns, const char* qualifiedName)
        : parent_(std::move(parent)), ns_(ns), name_(qualifiedName) {}

    int Count() const {
        int n = 0;
        for (QDomElement e = First(); !e.isNull(); e = Next(e))
            ++n;
        return n;
    }
    T Item(int index) const {
        QDomElement e = First();
        for (int i = 0; i < index && !e.isNull(); ++i)
            e = Next(e);
        return T(e);
    }
    T Add() { return T(parent_.appendChild(Make()).toElement()); }
    T Insert(int index) {
        const T before = Item(index);
        if (before.IsNull())
            return Add();
        return T(parent_.insertBefore(Make(), before.Element()).toElement());
    }

private:
    QString LocalName() const {
        const QString q = QLatin1String(name_);
        return q.mid(q.indexOf(u':') + 1);
    }
    bool Matches(const QDomElement& e) const { return e.localName() == LocalName(); }
    QDomElement First() const {
        QDomElement e = parent_.firstChildElement();
        while (!e.isNull() && !Matches(e))
            e = e.nextSiblingElement();
        return e;
    }
    QDomElement Next(const QDomElement& from) const {
        QDomElement e = from.nextSiblingElement();
        while (!e.isNull() && !Matches(e))
            e = e.nextSiblingElement();
        return e;
    }
    QDomElement Make() const {
        return parent_.ownerDocument().createElementNS(QLatin1String(ns_), QLatin1String(name_));
    }

    QDomElement parent_;
    const char* ns_;
    const char* name_;
};
