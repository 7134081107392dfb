#pragma once
// A small XML document tree that keeps every text node, whitespace-only ones included (QDomDocument drops them).
// Built on QXmlStreamReader: no DTD or external entity is ever fetched, and a start tag with more attributes than
// XmlTagGuard::kMaxAttributesPerTag is refused before Qt's reader parses it.
#include <QList>
#include <QString>
#include <memory>

class QXmlStreamReader;

namespace XMLDictionary {

// At a DTD token: the reason the document must be refused, or an empty text. Neither property lists nor set files
// declare entities or attribute defaults, and a declared entity used many times expands to many times the file's
// size, so a DTD that declares either is refused before any of it is expanded.
QString RefusedDtd(const QXmlStreamReader& reader);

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

    // Parses well-formed XML. On failure answers nullptr and, when given, sets errorMessage.
    // Bytes follow the document's own encoding declaration.
    static std::unique_ptr<XmlDocument> parse(const QByteArray& bytes, QString* errorMessage = nullptr);
    static std::unique_ptr<XmlDocument> parse(const QString& text, QString* errorMessage = nullptr);

private:
    std::unique_ptr<XmlNode> mDocument;
};

// Escapes text for element content: & < > and CR (as &#13;, so it survives line-end normalisation); drops
// characters XML 1.0 forbids and unpaired surrogates.
QString escapeText(const QString& text);
// Drops characters XML 1.0 forbids and unpaired surrogates.
QString xmlSafe(const QString& text);

} // namespace XMLDictionary
