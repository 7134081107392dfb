// The guard in front of every reader of outside XML against Qt's own reader: any bytes as a document. The guard's
// answer does not depend on how the bytes are cut into pieces, and a document it lets through never shows Qt's
// reader more than the limits allow: a start tag with more attributes, attribute values taking more together,
// deeper nesting, a text (character data, an attribute value, a comment, the document type) longer than the bound,
// or an encoding other than the ones the guard reads. Its count keeps up: fed in small pieces, after each piece it
// has left at most a few bytes of what it let through uncounted. The first two bytes pick small limits, to reach
// them with small inputs.
#include "fuzz/FuzzTarget.h"
#include "xmldict/XmlGuard.h"

#include <QXmlStreamReader>

#include <cstdlib>

namespace {

qint64 utf8Length(QStringView text) { return text.toUtf8().size(); }

bool readEncoding(QStringView name)
{
    QString key;
    for (const QChar c : name)
        if (c != u'-' && c != u'_')
            key += c.toLower();
    static const QStringList read = {QStringLiteral("utf8"),  QStringLiteral("usascii"), QStringLiteral("ascii"),
                                     QStringLiteral("utf16"), QStringLiteral("utf16le"), QStringLiteral("utf16be"),
                                     QStringLiteral("utf32"), QStringLiteral("utf32le"), QStringLiteral("utf32be")};
    return read.contains(key);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    XMLDictionary::XmlGuard::Limits limits;
    limits.maxAttributesPerTag = data[0] % 8;
    limits.maxDepth = 1 + (data[0] >> 3) % 8;
    limits.maxTextBytes = (data[0] & 0x40) ? 4 + data[1] % 64 : -1;
    limits.maxTagValueBytes = 2 + data[1] / 4;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const QString whole = XMLDictionary::XmlGuard::check(bytes, limits);

    XMLDictionary::XmlGuard pieces(limits);
    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step % 7 + 1) {
        if (!pieces.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at))))
            break;
        if (pieces.uncounted() < 0 || pieces.uncounted() > XMLDictionary::XmlGuard::kMaxUncountedBytes)
            std::abort();
    }
    if (pieces.errorString() != whole)
        std::abort();
    if (!whole.isEmpty())
        return 0;

    const auto tooLong = [&](QStringView text) {
        return limits.maxTextBytes >= 0 && utf8Length(text) > limits.maxTextBytes;
    };
    QXmlStreamReader reader(bytes);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument:
            if (!reader.documentEncoding().isEmpty() && !readEncoding(reader.documentEncoding()))
                std::abort();
            break;
        case QXmlStreamReader::StartElement: {
            if (++depth > limits.maxDepth || reader.attributes().size() > limits.maxAttributesPerTag)
                std::abort();
            qint64 values = 0;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                values += utf8Length(attribute.value());
                if (tooLong(attribute.value()))
                    std::abort();
            }
            if (values > limits.maxTagValueBytes)
                std::abort();
            break;
        }
        case QXmlStreamReader::EndElement: --depth; break;
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::DTD:
            if (tooLong(reader.text()))
                std::abort();
            break;
        default: break;
        }
    }
    return 0;
}
