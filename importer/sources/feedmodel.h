/*
 * Wraps the DOM elements of a contacts feed in small typed classes that hold only an element
 * handle, so a read goes to the document and a write changes it at once. A caller parses the bytes
 * with LoadFeedDocument, takes the root from GetFeed, then walks from the feed's entries down to
 * their e-mails, phone numbers and other parts. Wrappers of the same element share its node and
 * see each other's changes. Lookups compare local names only, so the document must be parsed with
 * namespace processing; the namespace constants matter when an element is created.
 */
#pragma once

#include "importer/sources/feednode.h"

#include <QDomDocument>
#include <optional>

// The typed view of a Google Contacts 3.0 feed (an Atom feed with gd: extensions). Each class
// wraps one element; single children have a read accessor (and a write accessor for plain
// values), repeated children come as lists.

class TXMLCategoryType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // A missing attribute reads as an empty string, so absent and empty look the same here.
    QString Scheme() const { return Attribute("scheme"); }
    void SetScheme(const QString& v) { SetAttribute("scheme", v); }
    QString Term() const { return Attribute("term"); }
    void SetTerm(const QString& v) { SetAttribute("term", v); }
};

// The title's wording is the element's own text, reached with the inherited Text() and SetText().
class TXMLTitleType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Type() const { return Attribute("type"); }
    void SetType(const QString& v) { SetAttribute("type", v); }
};

// Rel() tells the links of one parent apart; the list gives them in document order and does not
// filter by it.
class TXMLLinkType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Rel() const { return Attribute("rel"); }
    void SetRel(const QString& v) { SetAttribute("rel", v); }
    QString Type() const { return Attribute("type"); }
    void SetType(const QString& v) { SetAttribute("type", v); }
    QString Href() const { return Attribute("href"); }
    void SetHref(const QString& v) { SetAttribute("href", v); }
};
using TXMLLinkTypeList = TXMLNodeList<TXMLLinkType>;

class TXMLAuthorType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Name() const { return ChildText("name"); }
    // An existing child with this local name is reused, prefix and namespace unchanged; a new one
    // is created without a prefix in the Atom namespace.
    void SetName(const QString& v) { SetChildText(kAtomNs, "name", v); }
    QString Email() const { return ChildText("email"); }
    void SetEmail(const QString& v) { SetChildText(kAtomNs, "email", v); }
};

class TXMLGeneratorType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Version() const { return Attribute("version"); }
    void SetVersion(const QString& v) { SetAttribute("version", v); }
    QString Uri() const { return Attribute("uri"); }
    void SetUri(const QString& v) { SetAttribute("uri", v); }
};

class TXMLContentType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Type() const { return Attribute("type"); }
    void SetType(const QString& v) { SetAttribute("type", v); }
};

// Unlike the author's e-mail, which is the text of a child element, the address here is an
// attribute, so Text() does not return it.
class TXMLEmailType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Rel() const { return Attribute("rel"); }
    void SetRel(const QString& v) { SetAttribute("rel", v); }
    QString Address() const { return Attribute("address"); }
    void SetAddress(const QString& v) { SetAttribute("address", v); }
    // Kept as the attribute's text, not as a bool: "false" is a non-empty string, so a test for
    // emptiness does not answer whether this address is the primary one.
    QString Primary() const { return Attribute("primary"); }
    void SetPrimary(const QString& v) { SetAttribute("primary", v); }
    QString Label() const { return Attribute("label"); }
    void SetLabel(const QString& v) { SetAttribute("label", v); }
};
using TXMLEmailTypeList = TXMLNodeList<TXMLEmailType>;

// The number as written is the element's text, read with Text(); Uri() is a separate attribute and
// is empty when the feed gives none.
class TXMLPhoneNumberType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Rel() const { return Attribute("rel"); }
    void SetRel(const QString& v) { SetAttribute("rel", v); }
    QString Primary() const { return Attribute("primary"); }
    void SetPrimary(const QString& v) { SetAttribute("primary", v); }
    QString Uri() const { return Attribute("uri"); }
    void SetUri(const QString& v) { SetAttribute("uri", v); }
    QString Label() const { return Attribute("label"); }
    void SetLabel(const QString& v) { SetAttribute("label", v); }
};
using TXMLPhoneNumberTypeList = TXMLNodeList<TXMLPhoneNumberType>;

// The group is referred to by Href(); its name is not part of this element. Deleted() is raw
// attribute text, so compare it with a value instead of testing whether it is empty.
class TXMLGroupMembershipInfoType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Deleted() const { return Attribute("deleted"); }
    void SetDeleted(const QString& v) { SetAttribute("deleted", v); }
    QString Href() const { return Attribute("href"); }
    void SetHref(const QString& v) { SetAttribute("href", v); }
};
using TXMLGroupMembershipInfoTypeList = TXMLNodeList<TXMLGroupMembershipInfoType>;

class TXMLPostalAddressType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Rel() const { return Attribute("rel"); }
    void SetRel(const QString& v) { SetAttribute("rel", v); }
    QString Primary() const { return Attribute("primary"); }
    void SetPrimary(const QString& v) { SetAttribute("primary", v); }
};
using TXMLPostalAddressTypeList = TXMLNodeList<TXMLPostalAddressType>;

class TXMLOrganizationType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Rel() const { return Attribute("rel"); }
    void SetRel(const QString& v) { SetAttribute("rel", v); }
    QString OrgName() const { return ChildText("orgName"); }
    // The lookup uses the part after the colon: "gd:orgName" finds any child with the local name
    // "orgName", and the gd prefix is used only if the child has to be created.
    void SetOrgName(const QString& v) { SetChildText(kGdNs, "gd:orgName", v); }
    QString OrgTitle() const { return ChildText("orgTitle"); }
    void SetOrgTitle(const QString& v) { SetChildText(kGdNs, "gd:orgTitle", v); }
};
using TXMLOrganizationTypeList = TXMLNodeList<TXMLOrganizationType>;

// Name() is an attribute, while the other values are child elements read by local name. Those have
// no write accessor, and a missing one reads as an empty string.
class TXMLExtendedPropertyType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Name() const { return Attribute("name"); }
    void SetName(const QString& v) { SetAttribute("name", v); }
    QString Fn() const { return ChildText("fn"); }
    QString Em_odn1() const { return ChildText("em_odn1"); }
    QString Em_dn1() const { return ChildText("em_dn1"); }
    QString Em_ad1() const { return ChildText("em_ad1"); }
    QString Em_t1() const { return ChildText("em_t1"); }
    QString F_c() const { return ChildText("f_c"); }
    QString F() const { return ChildText("f"); }
};

class TXMLEntryType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    QString Id() const { return ChildText("id"); }
    void SetId(const QString& v) { SetChildText(kAtomNs, "id", v); }
    QString Updated() const { return ChildText("updated"); }
    void SetUpdated(const QString& v) { SetChildText(kAtomNs, "updated", v); }
    // When the entry has no such child the wrapper is null: its reads give empty strings, and
    // reading does not create the element. Test IsNull() to tell a missing element from an empty
    // one.
    TXMLCategoryType Category() const { return TXMLCategoryType(Child("category")); }
    TXMLTitleType Title() const { return TXMLTitleType(Child("title")); }
    TXMLContentType Content() const { return TXMLContentType(Child("content")); }
    // The list is a live view, not a copy: Count() and Item() walk the entry's children again on
    // each call. Item() past the end returns a null wrapper, so a loop may also stop at IsNull().
    TXMLLinkTypeList Link() const { return {e_, kAtomNs, "link"}; }
    // Add() appends after all children of the entry, not after the last e-mail. With the children
    // id, gd:email, link, Add() puts the new element after link, while Insert(0) puts it before
    // the existing gd:email.
    TXMLEmailTypeList Email() const { return {e_, kGdNs, "gd:email"}; }
    TXMLPhoneNumberTypeList PhoneNumber() const { return {e_, kGdNs, "gd:phoneNumber"}; }
    // The namespace differs from that of the gd: lists but serves only Add() and Insert();
    // matching looks at "groupMembershipInfo" alone.
    TXMLGroupMembershipInfoTypeList GroupMembershipInfo() const {
        return {e_, kGContactNs, "gContact:groupMembershipInfo"};
    }
    TXMLPostalAddressTypeList PostalAddress() const { return {e_, kGdNs, "gd:postalAddress"}; }
    TXMLOrganizationTypeList Organization() const { return {e_, kGdNs, "gd:organization"}; }
    // Wraps the first extendedProperty child only; check its Name() before relying on the values
    // inside.
    TXMLExtendedPropertyType ExtendedProperty() const {
        return TXMLExtendedPropertyType(Child("extendedProperty"));
    }

    // The entry as XML text: every element on a line of its own, an element holding only text
    // whole on one line, prefixes and escapes as in the feed.
    QString Xml() const;
};
using TXMLEntryTypeList = TXMLNodeList<TXMLEntryType>;

class TXMLFeedType : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    // The namespace resolved for the element, not an xmlns attribute, so a feed written with a
    // prefix gives the same value as one using the default namespace.
    QString Xmlns() const { return e_.namespaceURI(); }
    QString Id() const { return ChildText("id"); }
    void SetId(const QString& v) { SetChildText(kAtomNs, "id", v); }
    QString Updated() const { return ChildText("updated"); }
    void SetUpdated(const QString& v) { SetChildText(kAtomNs, "updated", v); }
    TXMLCategoryType Category() const { return TXMLCategoryType(Child("category")); }
    TXMLTitleType Title() const { return TXMLTitleType(Child("title")); }
    TXMLLinkTypeList Link() const { return {e_, kAtomNs, "link"}; }
    TXMLAuthorType Author() const { return TXMLAuthorType(Child("author")); }
    TXMLGeneratorType Generator() const { return TXMLGeneratorType(Child("generator")); }
    // toInt() gives 0 for a missing or non-numeric element, so "25" reads as 25 while both "" and
    // "many" read as 0. A result of 0 therefore does not prove that the feed stated it.
    int TotalResults() const { return ChildText("totalResults").toInt(); }
    void SetTotalResults(int v) {
        SetChildText(kOpenSearchNs, "openSearch:totalResults", QString::number(v));
    }
    int StartIndex() const { return ChildText("startIndex").toInt(); }
    void SetStartIndex(int v) {
        SetChildText(kOpenSearchNs, "openSearch:startIndex", QString::number(v));
    }
    int ItemsPerPage() const { return ChildText("itemsPerPage").toInt(); }
    void SetItemsPerPage(int v) {
        SetChildText(kOpenSearchNs, "openSearch:itemsPerPage", QString::number(v));
    }
    // The entries present in this document, which may be fewer than TotalResults() when the feed
    // is one page of a longer result.
    TXMLEntryTypeList Entry() const { return {e_, kAtomNs, "entry"}; }
};

// Parses the downloaded bytes (encoding from the document itself). False (and why, with line
// and column) when they are not well-formed XML.
bool LoadFeedDocument(const QByteArray& bytes, QDomDocument* document, QString* error);

// The feed element of the document: created empty when the document has no element at all;
// nothing (and why) when the root element is not an Atom feed.
std::optional<TXMLFeedType> GetFeed(QDomDocument& document, QString* error);
