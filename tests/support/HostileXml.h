#pragma once
// Documents written to get past a check that reads XML differently from the parser behind it: markup hidden in
// an encoding that is not ASCII-compatible, and the shapes no document of ours needs (an internal subset, deep
// nesting, crowded start tags). Shared by the tests of every reader of outside XML.
#include <QByteArray>

namespace HostileXml {

// An XML declaration naming the encoding.
inline QByteArray declaration(const QByteArray& encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>";
}

// The document in UTF-7 after a declaration saying so: every '<', '>' and '=' written as a UTF-7 sequence, so
// a reader that takes the bytes as ASCII sees text and no tag at all, while a UTF-7 decoder sees the markup.
inline QByteArray utf7(QByteArray document)
{
    document.replace('<', "+ADw-").replace('>', "+AD4-").replace('=', "+AD0-");
    return declaration("UTF-7") + document;
}

// Text in ISO-2022-JP's two-byte mode: each "<>" is one character there, a start and an end of a tag to a reader
// that takes the bytes as ASCII.
inline QByteArray iso2022jpPairs(int pairs) { return "\x1b$B" + QByteArray("<>").repeated(pairs) + "\x1b(B"; }

// " a0='' a1='' …"
inline QByteArray attributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=''";
    return text;
}

// `depth` elements named `name`, each inside the one before, around the text.
inline QByteArray nested(const QByteArray& name, int depth, const QByteArray& text = "x")
{
    return ("<" + name + ">").repeated(depth) + text + ("</" + name + ">").repeated(depth);
}

} // namespace HostileXml
