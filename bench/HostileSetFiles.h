#pragma once
// The hostile set files of setfile_bench --hostile: small files a user may be sent that unpack to shapes no set file
// of ours has. Each is written piece by piece, so even a shape of a gibibyte is never held whole.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace HostileSetFiles {

class ShapeWriter {
public:
    explicit ShapeWriter(const QString& file) : mGz(gzopen(QFile::encodeName(file).constData(), "wb1"))
    {
        if (!mGz)
            die("cannot write the shape");
    }
    void put(const QByteArray& bytes)
    {
        if (!bytes.isEmpty() && gzwrite(mGz, bytes.constData(), unsigned(bytes.size())) != int(bytes.size()))
            die("gzwrite failed");
        mWritten += bytes.size();
    }
    // The unit again and again, to about `bytes` in all.
    void repeat(const QByteArray& unit, qint64 bytes)
    {
        const QByteArray block = unit.repeated(qMax<qsizetype>(1, 1048576 / unit.size()));
        for (qint64 left = bytes; left >= unit.size(); left -= block.size())
            put(left >= block.size() ? block : unit.repeated(qsizetype(left / unit.size())));
    }
    // n attributes " a0=\"\" a1=\"\" …" (the equals sign as given), written in blocks.
    void attributes(qint64 n, const QByteArray& equals = "=")
    {
        QByteArray block;
        for (qint64 i = 0; i < n; ++i) {
            block += " a" + QByteArray::number(i) + equals + "\"\"";
            if (block.size() > 1048576)
                put(std::exchange(block, QByteArray()));
        }
        put(block);
    }
    qint64 finish()
    {
        if (gzclose(mGz) != Z_OK)
            die("gzclose failed");
        return mWritten;
    }

private:
    [[noreturn]] static void die(const char* what)
    {
        std::fprintf(stderr, "setfile_bench: %s\n", what);
        std::exit(1);
    }

    gzFile mGz;
    qint64 mWritten = 0;
};

const QByteArray kSetId = QByteArrayLiteral("0C0C0C0C-1111-2222-3333-444444444444");

// The set's head up to the standard's start tag ("<standard"), the standard's head up to its content, and the
// document's tail after the content.
inline QByteArray setHead(const QByteArray& name)
{
    return "<customStandards name=\"" + name + "\" setId=\"" + kSetId
           + "\" lastUpdated=\"2024-03-04 05:06:07\" allowCustomNumbering=\"False\"><levels><level number=\"1\" "
             "numberFormat=\"Numeric\">Level</level></levels><standards><standard";
}
const QByteArray kStandardHead = QByteArrayLiteral(" id=\"S-1\"><setId/><title>1.</title><content>");
const QByteArray kTail = QByteArrayLiteral("</content></standard></standards></customStandards>");

struct Shape {
    const char* key;
    const char* description; // %lld: the count
    qint64 count;            // bytes or items, as the description says
    void (*write)(ShapeWriter& out, qint64 count);
};

// Every shape; the sizes in bytes default to `bytes`, the others to the sizes users were seen to meet.
inline std::vector<Shape> shapes(qint64 bytes)
{
    return {
        {"content", "one <content> of %lld bytes", bytes,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile") + kStandardHead);
             out.repeat("x", n);
             out.put(kTail);
         }},
        {"name", "one attribute of %lld bytes (the set's name)", bytes,
         [](ShapeWriter& out, qint64 n) {
             out.put("<customStandards name=\"");
             out.repeat("n", n);
             out.put(setHead("").mid(setHead("").indexOf("\" setId=")) + kStandardHead + "c" + kTail);
         }},
        {"cdata", "small CDATA sections, %lld bytes, in one element", bytes,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile") + kStandardHead);
             out.repeat("<![CDATA[0123456789abcdef]]>", n);
             out.put(kTail);
         }},
        // One CDATA section of ']' alone: every one of them may begin the "]]>" that closes it.
        {"cdata-brackets", "one <content> of one CDATA section of %lld ']'", bytes,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile") + kStandardHead + "<![CDATA[");
             out.repeat("]", n);
             out.put("]]>" + kTail);
         }},
        {"text", "one text of %lld bytes", qint64(200) << 20,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile") + kStandardHead);
             out.repeat("x", n);
             out.put(kTail);
         }},
        {"attributes", "%lld attributes on one element", 65536,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile"));
             out.attributes(n);
             out.put(kStandardHead + "c" + kTail);
         }},
        {"many-attributes", "%lld attributes on one element", 14700000,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile"));
             out.attributes(n);
             out.put(kStandardHead + "c" + kTail);
         }},
        // Markup hidden from a reader of ASCII bytes: UTF-7 with every '<' and '=' as a UTF-7 sequence.
        {"utf7", "declared UTF-7, %lld attributes on the root, every '<' written +ADw-", 1000000,
         [](ShapeWriter& out, qint64 n) {
             out.put("<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADw-customStandards name+AD0-\"Hostile\"");
             out.attributes(n, "+AD0-");
             QByteArray rest = setHead("").mid(setHead("").indexOf(" setId=")) + kStandardHead + "c" + kTail;
             out.put(rest.replace('<', "+ADw-").replace('=', "+AD0-"));
         }},
        // ISO-2022-JP's two-byte mode: each "<>" is one character to the parser, a tag to a byte reader.
        {"iso2022jp", "declared ISO-2022-JP, a <content> of %lld two-byte characters", 476000000,
         [](ShapeWriter& out, qint64 n) {
             out.put("<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?>" + setHead("Hostile") + kStandardHead
                     + "\x1b$B");
             out.repeat("<>", 2 * n);
             out.put("\x1b(B" + kTail);
         }},
        {"nested", "%lld nested <a> inside a <content>", 34000000,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile") + kStandardHead);
             out.repeat("<a>", 3 * n);
             out.put(kTail);
         }},
        {"attlist", "a document type whose one <!ATTLIST> has %lld definitions", 1000000,
         [](ShapeWriter& out, qint64 n) {
             out.put("<!DOCTYPE customStandards [<!ATTLIST standard");
             QByteArray block;
             for (qint64 i = 0; i < n; ++i) {
                 block += " d" + QByteArray::number(i) + " CDATA 'x'";
                 if (block.size() > 1048576)
                     out.put(std::exchange(block, QByteArray()));
             }
             out.put(block + ">]>" + setHead("Hostile") + kStandardHead + "c" + kTail);
         }},
        // Just under 64 MiB, the most one markup construct may take.
        {"entities", "a document type of %lld empty <!ENTITY> declarations", 3600000,
         [](ShapeWriter& out, qint64 n) {
             out.put("<!DOCTYPE customStandards [");
             QByteArray block;
             for (qint64 i = 0; i < n; ++i) {
                 block += "<!ENTITY e" + QByteArray::number(i, 36) + " ''>";
                 if (block.size() > 1048576)
                     out.put(std::exchange(block, QByteArray()));
             }
             out.put(block + "]>" + setHead("Hostile") + kStandardHead + "c" + kTail);
         }},
        // As many attributes as a tag may carry, all but the Set ID of that size.
        {"wide-tag", "the root with 16 attributes, 15 of %lld bytes each", qint64(63) << 20,
         [](ShapeWriter& out, qint64 n) {
             out.put("<customStandards setId=\"" + kSetId + "\"");
             for (const QByteArray& name :
                  {QByteArray("name"), QByteArray("lastUpdated"), QByteArray("allowCustomNumbering")}) {
                 out.put(" " + name + "=\"");
                 out.repeat("w", n);
                 out.put("\"");
             }
             for (int i = 0; i < 12; ++i) {
                 out.put(" w" + QByteArray::number(i) + "=\"");
                 out.repeat("w", n);
                 out.put("\"");
             }
             out.put(setHead("").mid(setHead("").indexOf("><levels>")) + kStandardHead + "c" + kTail);
         }},
        // Each text within the bound for one value, a standard's texts together far past what one row may hold.
        {"wide-standard", "one standard with 8 texts of %lld bytes each", qint64(63) << 20,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Hostile") + " id=\"S-1\"><setId/>");
             for (const QByteArray& name :
                  {QByteArray("parentId"), QByteArray("groupId"), QByteArray("headingId"), QByteArray("title"),
                   QByteArray("content"), QByteArray("lastUpdated"), QByteArray("prefix"), QByteArray("number")}) {
                 out.put("<" + name + ">");
                 out.repeat("t", n);
                 out.put("</" + name + ">");
             }
             out.put("</standard></standards></customStandards>");
         }},
        // Within every bound, as large as a set file may be: stored.
        {"large-texts", "%lld standards, each with a text of 63 MiB", 15,
         [](ShapeWriter& out, qint64 n) {
             out.put(setHead("Large texts").chopped(9));
             for (qint64 i = 0; i < n; ++i) {
                 out.put("<standard id=\"S-" + QByteArray::number(i) + "\"><setId/><title>1.</title><content>");
                 out.repeat("t", qint64(63) << 20);
                 out.put("</content></standard>");
             }
             out.put("</standards></customStandards>");
         }},
    };
}

} // namespace HostileSetFiles
