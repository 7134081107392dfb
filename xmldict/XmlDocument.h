#pragma once
// A small XML document tree that keeps every text node, whitespace-only ones included (QDomDocument drops them).
// Built on QXmlStreamReader behind the XmlGuard, which refuses what no property list or reply needs before Qt's
// reader parses it (an encoding other than UTF-8, UTF-16 or UTF-32, a document type with an internal subset, deep
// nesting, crowded start tags); no DTD or external entity is ever fetched.
#include "xmldict/XmlGuard.h"

#include <QList>
#include <QString>
#include <memory>

namespace XMLDictionary {

class XmlNode {
public:
    enum class Kind { Document, Element, Text, CData, Comment, ProcessingInstruction };

    explicit XmlNode(Kind kind, const QString& nameOrText = {});

    Kind kind() const { return mKind; }
    bool isElement() const { return mKind == Kind::Element; }
    // Element name, or the target of a processing instruction.
    QString name() const { return mName; }
    // Text, CDATA, comment or processing-instruction data.
    QString text() const { return mText; }
    void setText(const QString& text) { mText = text; }

    XmlNode* parent() const { return mParent; }
    int childCount() const { return int(mChildren.size()); }
    XmlNode* child(int index) const { return mChildren.at(index).get(); }
    XmlNode* firstChildElement() const;

    XmlNode* appendChild(std::unique_ptr<XmlNode> node);
    // Inserts node into this node's children directly before `before`, which must be a child of this node.
    XmlNode* insertBefore(std::unique_ptr<XmlNode> node, const XmlNode* before);

    // Attribute names are matched without regard to letter case.
    QString attribute(const QString& name) const;
    bool hasAttribute(const QString& name) const;
    void setAttribute(const QString& name, const QString& value);

    // The node as XML text (an element with its content, a text node escaped).
    QString toXml() const;

private:
    void write(QString& out) const;

    Kind mKind;
    QString mName;
    QString mText;
    QList<std::pair<QString, QString>> mAttributes;
    QList<std::shared_ptr<XmlNode>> mChildren;
    XmlNode* mParent = nullptr;
};

class XmlDocument {
public:
    XmlDocument();

    // The document node: holds the root element and any text around it.
    XmlNode* node() const { return mDocument.get(); }
    XmlNode* documentElement() const { return mDocument->firstChildElement(); }

    // The declaration line followed by the document's children.
    QString toString() const;

    // How names with a prefix ("p:name") are read. Namespaced: with namespace processing, as a reply of a service
    // may qualify its names: an element is named without its prefix, an undeclared prefix is an error, and
    // declarations are no attributes. Plain: as written, the prefix part of an ordinary name, declarations
    // ordinary attributes, nothing looked up; property lists use no namespaces, and with namespace processing every
    // prefixed name would be looked up in every declaration in scope (thousands in a file within its limits).
    enum class Names { Namespaced, Plain };

    // Parses well-formed XML within the limits (by default those of a property list). On failure answers nullptr
    // and, when given, sets errorMessage. Bytes follow the document's own encoding declaration.
    static std::unique_ptr<XmlDocument> parse(const QByteArray& bytes, QString* errorMessage = nullptr,
                                              const XmlGuard::Limits& limits = {}, Names names = Names::Namespaced);
    static std::unique_ptr<XmlDocument> parse(const QString& text, QString* errorMessage = nullptr,
                                              const XmlGuard::Limits& limits = {}, Names names = Names::Namespaced);

private:
    std::unique_ptr<XmlNode> mDocument;
};

// Escapes text for element content: & < > and CR (as &#13;, so it survives line-end normalisation); drops
// characters XML 1.0 forbids and unpaired surrogates.
QString escapeText(const QString& text);
// Drops characters XML 1.0 forbids and unpaired surrogates.
QString xmlSafe(const QString& text);

} // namespace XMLDictionary
