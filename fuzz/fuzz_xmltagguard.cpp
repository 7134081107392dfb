// The start-tag guard against Qt's own reader: any bytes as a document. The guard's answer does not depend on how
// the bytes are cut into pieces, and a document it lets through never shows Qt's reader a start tag with more
// attributes than the limit (the first byte picks a limit from 0 to 7, to reach it with small inputs).
#include "fuzz/FuzzTarget.h"
#include "xmldict/XmlTagGuard.h"

#include <QXmlStreamReader>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int limit = data[0] % 8;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString whole = XMLDictionary::XmlTagGuard::check(bytes, limit);

    XMLDictionary::XmlTagGuard pieces(limit);
    for (qsizetype at = 0, step = 1; at < bytes.size(); at += step, step = step % 7 + 1)
        pieces.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
    if (pieces.errorString() != whole)
        std::abort();

    if (whole.isEmpty()) {
        QXmlStreamReader reader(bytes);
        while (!reader.atEnd())
            if (reader.readNext() == QXmlStreamReader::StartElement && reader.attributes().size() > limit)
                std::abort();
    }
    return 0;
}
