#include "standards/ModXML.h"

#include "platform/Loc.h"
#include "platform/RuntimeException.h"
#include "standards/XmlTextScanner.h"
#include "xmldict/XmlDocument.h"
#include "xmldict/XmlTagGuard.h"

#include <QIODevice>
#include <QLocale>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <cstring>
#include <exception>

namespace ModXML {

namespace {

enum class CharKind { Keep, Entity, LeaveOut };

// How one UTF-16 unit is written. For a high surrogate, `next` decides whether it starts a valid pair.
CharKind classify(char16_t c, char16_t next, QLatin1StringView& entity)
{
    if (c >= 0x20 && c < 0x7F) {
        switch (c) {
        case u'"': entity = QLatin1StringView("&quot;"); return CharKind::Entity;
        case u'&': entity = QLatin1StringView("&amp;"); return CharKind::Entity;
        case u'\'': entity = QLatin1StringView("&apos;"); return CharKind::Entity;
        case u'<': entity = QLatin1StringView("&lt;"); return CharKind::Entity;
        case u'>': entity = QLatin1StringView("&gt;"); return CharKind::Entity;
        default: return CharKind::Keep;
        }
    }
    if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0x85)
        return CharKind::Keep;
    if (c < 0xA0)
        return CharKind::LeaveOut; // other C0 controls, DEL and the C1 controls
    if (QChar::isHighSurrogate(c))
        return QChar::isLowSurrogate(next) ? CharKind::Keep : CharKind::LeaveOut;
    if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
        return CharKind::LeaveOut;
    return CharKind::Keep;
}

// Hands a source's pieces to the XML reader as it asks for them, each seen by the tag guard and measured by the
// text scanner first. A tag with too many attributes or a text past the bound ends the input there (as does a
// failure of the source), so the parser never holds more of it than the bound and one read; Stopped() tells the
// parse loop, which raises what stopped it.
class ScannedSource final : public QIODevice {
public:
    ScannedSource(const KorvathXMLReader::PieceSource& next, qint64 maxValueBytes, int maxAttributes)
        : mNext(next), mGuard(maxAttributes), mScanner(maxValueBytes)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    bool atEnd() const override { return mStopped || (mEnded && mOffset >= mPiece.size()); }

    bool Stopped() const { return mStopped; }
    // What stopped the input: the source's own failure, or the guard's refusal; nothing when a text was too long.
    void RaiseStop() const
    {
        if (mFailure)
            std::rethrow_exception(mFailure);
        if (mGuard.refused())
            throw XmlReaderException(mGuard.errorString(), static_cast<qint32>(QXmlStreamReader::NotWellFormedError));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (mStopped)
            return -1;
        while (mOffset >= mPiece.size()) {
            if (mEnded || !pull())
                return mStopped ? -1 : 0;
        }
        const qsizetype n = qsizetype(qMin<qint64>(maxSize, mPiece.size() - mOffset));
        const QByteArrayView bytes(mPiece.constData() + mOffset, n);
        if (!mGuard.feed(bytes)
            || !(mDecoder.isValid() ? mScanner.Scan(QStringView(QString(mDecoder.decode(bytes))))
                                    : mScanner.Scan(bytes))) {
            mStopped = true;
            return -1;
        }
        std::memcpy(data, bytes.data(), size_t(n));
        mOffset += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool pull()
    {
        try {
            mPiece = mNext();
        } catch (...) {
            mFailure = std::current_exception();
            mStopped = true;
            return false;
        }
        mOffset = 0;
        if (mPiece.isEmpty()) {
            mEnded = true;
            return false;
        }
        if (mFirst) {
            // A document in UTF-16 or UTF-32 is measured in its characters; any other is measured byte by byte.
            mFirst = false;
            const auto encoding = QStringConverter::encodingForData(mPiece, u'<');
            if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1
                && *encoding != QStringConverter::System)
                mDecoder = QStringDecoder(*encoding);
        }
        return true;
    }

    KorvathXMLReader::PieceSource mNext;
    XMLDictionary::XmlTagGuard mGuard;
    XmlTextScanner mScanner;
    QStringDecoder mDecoder;
    QByteArray mPiece;
    qsizetype mOffset = 0;
    bool mFirst = true;
    bool mEnded = false;
    bool mStopped = false;
    std::exception_ptr mFailure;
};

} // namespace

void EscapeStringForXml(PieceList& pieces, QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qsizetype runStart = 0; // first unit not yet appended
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (c >= 0xA0 && c < 0xD800)
            continue; // the common non-ASCII range needs no look
        QLatin1StringView entity;
        const CharKind kind = classify(c, i + 1 < n ? units[i + 1] : 0, entity);
        if (kind == CharKind::Keep) {
            if (QChar::isHighSurrogate(c))
                ++i; // the pair's low half was checked with it
            continue;
        }
        if (i > runStart)
            pieces.append(text.sliced(runStart, i - runStart));
        if (kind == CharKind::Entity)
            pieces.append(entity);
        runStart = i + 1;
    }
    if (runStart == 0)
        pieces.append(text);
    else if (runStart < n)
        pieces.append(text.sliced(runStart));
}

QString EscapeStringForXml(QStringView text)
{
    PieceList pieces;
    EscapeStringForXml(pieces, text);
    return pieces.take();
}

void CreateElementWithAttributes(PieceList& pieces, QStringView name, const AttributePairs& attributes,
                                 bool selfClosing)
{
    pieces.append(u'<');
    pieces.append(name);
    for (const auto& [attrName, value] : attributes) {
        pieces.append(u' ');
        pieces.append(attrName);
        pieces.append(QLatin1StringView("=\""));
        EscapeStringForXml(pieces, value);
        pieces.append(u'"');
    }
    pieces.append(selfClosing ? QLatin1StringView("/>") : QLatin1StringView(">"));
}

void CreateElementWithKeyAndValue(PieceList& pieces, QStringView key, QStringView value)
{
    pieces.append(u'<');
    pieces.append(key);
    if (value.isEmpty()) {
        pieces.append(QLatin1StringView("/>"));
        return;
    }
    pieces.append(u'>');
    EscapeStringForXml(pieces, value);
    pieces.append(QLatin1StringView("</"));
    pieces.append(key);
    pieces.append(u'>');
}

QString GetValueFromAttributeList(const QXmlStreamAttributes& attributes, QStringView name,
                                  const QString& defaultValue)
{
    const QXmlStreamAttribute* found = nullptr;
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.qualifiedName() == name) {
            found = &attribute;
            break;
        }
        if (!found && attribute.qualifiedName().compare(name, Qt::CaseInsensitive) == 0)
            found = &attribute;
    }
    if (!found || found->value().isEmpty())
        return defaultValue;
    return found->value().toString();
}

KorvathXMLReader::KorvathXMLReader() = default;
KorvathXMLReader::~KorvathXMLReader() = default;

void KorvathXMLReader::StartElement(QStringView, const QXmlStreamAttributes&) {}
void KorvathXMLReader::EndElement(QStringView) {}
void KorvathXMLReader::Characters(QStringView) {}
void KorvathXMLReader::EndDocument() {}

QString KorvathXMLReader::kTextTooLong()
{
    return Loc::text("KorvathXMLReader.kTextTooLong",
                     QStringLiteral("A text in this file is longer than a standards set can hold: one text may "
                                    "take at most %1."));
}

void KorvathXMLReader::refuseLongText() const
{
    throw UnsupportedFormatException(
        kTextTooLong().arg(QLocale::c().formattedDataSize(mMaxValueSize, 0, QLocale::DataSizeIecFormat)));
}

void KorvathXMLReader::Parse(const QString& text)
{
    // The text is in memory already; looked at whole first, no part of a refused one is parsed.
    if (const QString refused = XMLDictionary::XmlTagGuard::check(text, kMaxAttributesPerTag); !refused.isEmpty())
        throw XmlReaderException(refused, static_cast<qint32>(QXmlStreamReader::NotWellFormedError));
    XmlTextScanner scanner(mMaxValueSize);
    if (!scanner.Scan(QStringView(text)))
        refuseLongText();
    QXmlStreamReader reader(text);
    run(reader, {});
}

void KorvathXMLReader::Parse(const QByteArray& data)
{
    // Given the bytes whole, the reader would decode them all into one string before it starts (twice the
    // size again); read through a device it decodes a few kilobytes at a time, carrying a character cut at a
    // block boundary over to the next block.
    bool handed = false;
    Parse([&]() { return std::exchange(handed, true) ? QByteArray() : data; });
}

void KorvathXMLReader::Parse(const PieceSource& nextPiece)
{
    ScannedSource source(nextPiece, mMaxValueSize, kMaxAttributesPerTag);
    QXmlStreamReader reader(&source);
    run(reader, [&] {
        if (source.Stopped()) {
            source.RaiseStop();
            refuseLongText();
        }
    });
}

void KorvathXMLReader::run(QXmlStreamReader& reader, const std::function<void()>& checkInput)
{
    // Prefixes are plain parts of a name here; an undeclared one must not fail the document.
    reader.setNamespaceProcessing(false);
    mTextSize = 0;
    mElementBytes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes& attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                countText(attribute.value().size(), reader);
                qint64 valueBytes = 0;
                countValue(valueBytes, attribute.value());
            }
            ResetCharacterBuffer();
            StartElement(reader.qualifiedName(), attributes);
            break;
        }
        case QXmlStreamReader::Characters:
            countText(reader.text().size(), reader);
            countValue(mElementBytes, reader.text());
            if (mKeepCharacters)
                mBuffer.append(reader.text());
            Characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            BuildCharacterBuffer();
            EndElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::EndDocument:
            // Input stopped after the last element is still a refused document: nothing of it may be kept.
            if (checkInput)
                checkInput();
            EndDocument();
            break;
        case QXmlStreamReader::DTD:
            if (const QString refused = XMLDictionary::RefusedDtd(reader); !refused.isEmpty())
                throw XmlReaderException(refused, static_cast<qint32>(QXmlStreamReader::NotWellFormedError));
            break;
        default:
            // Unresolved (external) entity references, comments and processing instructions carry nothing for
            // the element text.
            break;
        }
    }
    if (checkInput)
        checkInput();
    if (reader.hasError()) {
        throw XmlReaderException(QStringLiteral("%1 (line %2, column %3)")
                                     .arg(reader.errorString())
                                     .arg(reader.lineNumber())
                                     .arg(reader.columnNumber()),
                                 static_cast<qint32>(reader.error()));
    }
}

void KorvathXMLReader::countText(qint64 units, const QXmlStreamReader& reader)
{
    mTextSize += units;
    if (mTextSize > mMaxTextSize) {
        throw UnsupportedFormatException(
            QStringLiteral("The document's text passes %1 characters (line %2).")
                .arg(QString::number(mMaxTextSize), QString::number(reader.lineNumber())));
    }
}

void KorvathXMLReader::countValue(qint64& bytes, QStringView text)
{
    bytes += Utf8Length(text);
    if (bytes > mMaxValueSize)
        refuseLongText();
}

void KorvathXMLReader::BuildCharacterBuffer()
{
    mBufferValue = mBuffer;
}

void KorvathXMLReader::ResetCharacterBuffer()
{
    mBuffer.clear();
    mElementBytes = 0;
}

} // namespace ModXML
