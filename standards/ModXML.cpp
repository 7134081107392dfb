/*
 * Writes XML as tags and escaped text, and reads it back as events. The writers append markup to a
 * piece list, or to a stream that encodes what has gathered and passes it to a sink; classify
 * decides the fate of a character for the escaping as well as for the functions that measure,
 * check or display text, so their answers agree. On the reading side the Parse overloads put a
 * guard in front of the parser, and run turns tokens into the virtual events while counting text
 * against the limits. A stream needs Finish after its last write, or the tail still gathered never
 * reaches the sink.
 */
#include "standards/ModXML.h"

#include "platform/Loc.h"
#include "platform/RuntimeException.h"
#include "xmldict/XmlGuard.h"

#include <QScopeGuard>
#include <QXmlStreamReader>

#include <exception>

namespace ModXML {

namespace {

// Keep copies the unit as it is, Entity replaces it with the reference put in `entity`, and
// LeaveOut drops it. `entity` is set only along with Entity.
enum class CharKind { Keep, Entity, LeaveOut };

// How one UTF-16 unit is written. For a high surrogate, `next` decides whether it starts a valid pair.
CharKind classify(char16_t c, char16_t next, XmlPlace place, QLatin1StringView& entity)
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
    // A reader turns CR and CR LF into LF, and in attribute values tab, CR and LF into blanks; a character
    // reference comes back as the character itself.
    if (c == 0x0D) {
        entity = QLatin1StringView("&#13;");
        return CharKind::Entity;
    }
    if (c == 0x09 || c == 0x0A) {
        // Element text gives tab and LF back unchanged, so only attribute values need the
        // reference.
        if (place == XmlPlace::ElementText)
            return CharKind::Keep;
        entity = c == 0x09 ? QLatin1StringView("&#9;") : QLatin1StringView("&#10;");
        return CharKind::Entity;
    }
    // Has to come before the range test below, which would otherwise drop U+0085 with the other C1
    // controls.
    if (c == 0x85)
        return CharKind::Keep;
    if (c < 0xA0)
        return CharKind::LeaveOut; // other C0 controls, DEL and the C1 controls
    // Keep for a high surrogate speaks for both halves, so a caller must step over the next unit
    // itself. For D83D DE00 one call keeps the pair; a second call on DE00 alone would answer
    // LeaveOut.
    if (QChar::isHighSurrogate(c))
        return QChar::isLowSurrogate(next) ? CharKind::Keep : CharKind::LeaveOut;
    if (QChar::isLowSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
        return CharKind::LeaveOut;
    return CharKind::Keep;
}

using XMLDictionary::XmlGuard;
using XMLDictionary::XmlGuardDevice;
// Ties the limits the reader's header publishes to those of the guard: changing one without the
// other stops the build.
static_assert(KorvathXMLReader::kDefaultMaxTagSize == XmlGuard::kMaxTagValueBytes);
static_assert(KorvathXMLReader::kMaxAttributesPerTag == XmlGuard::kMaxAttributesPerTag);

} // namespace

qint64 Utf8Length(QStringView text)
{
    qint64 length = 0;
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        // Each surrogate half counts two, so a pair makes the four bytes UTF-8 needs, even when
        // its halves arrive in separate calls. U+0061 followed by U+20AC gives 1 + 3 = 4.
        length += unit < 0x80 ? 1 : unit < 0x800 || (unit >= 0xD800 && unit < 0xE000) ? 2 : 3;
    }
    return length;
}

// Copies unchanged stretches as single pieces and breaks them only at a character to replace or
// drop. For a, less-than, b: at i = 1 the stretch "a" is appended, then the entity, runStart
// becomes 2, and "b" follows after the loop.
void EscapeStringForXml(PieceList& pieces, QStringView text, XmlPlace place)
{
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qsizetype runStart = 0; // first unit not yet appended
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        // Must cover only units that classify keeps singly; surrogates start at 0xD800 and need
        // the full check.
        if (c >= 0xA0 && c < 0xD800)
            continue; // the common non-ASCII range needs no look
        QLatin1StringView entity;
        // The last unit is given 0 as its successor, so a high surrogate there counts as unpaired
        // and is left out. Text handed over in slices must therefore not be cut inside a pair.
        const CharKind kind = classify(c, i + 1 < n ? units[i + 1] : 0, place, entity);
        if (kind == CharKind::Keep) {
            if (QChar::isHighSurrogate(c))
                ++i; // the pair's low half was checked with it
            continue;
        }
        // Two replaced characters side by side leave no stretch between them, hence the test.
        if (i > runStart)
            pieces.append(text.sliced(runStart, i - runStart));
        if (kind == CharKind::Entity)
            pieces.append(entity);
        // Moving the start past the unit is what drops a LeaveOut character, as nothing was
        // appended for it.
        runStart = i + 1;
    }
    // Any replacement or omission sets runStart to at least 1, so 0 means the whole text goes over
    // unchanged. If runStart equals n, the last unit was handled in the loop and nothing remains.
    if (runStart == 0)
        pieces.append(text);
    else if (runStart < n)
        pieces.append(text.sliced(runStart));
}

QString EscapeStringForXml(QStringView text, XmlPlace place)
{
    PieceList pieces;
    EscapeStringForXml(pieces, text, place);
    return pieces.take();
}

namespace {

// The writers serve a piece list and a stream alike: the markup goes to the pieces, values through the escaping
// of the output they are written to.
PieceList& piecesOf(PieceList& pieces) { return pieces; }
PieceList& piecesOf(Utf8Stream& out) { return out.Pieces(); }
// The 0 is no measurement; it only gives both outputs the same signature, and the piece list
// writer ignores it.
qint64 appendEscaped(PieceList& pieces, QStringView text, XmlPlace place)
{
    EscapeStringForXml(pieces, text, place);
    return 0;
}
qint64 appendEscaped(Utf8Stream& out, QStringView text, XmlPlace place) { return out.AppendEscaped(text, place); }
qint64 appendEscaped(Utf8Stream& out, QUtf8StringView text, XmlPlace place) { return out.AppendEscaped(text, place); }

template <typename Out> void startTag(Out& out, QStringView name, const AttributePairs& attributes, bool selfClosing)
{
    // With a stream, escaping a value may hand the pieces to the sink and empty them in the middle
    // of a tag. The reference stays valid, but the start of the tag may no longer be in it.
    PieceList& pieces = piecesOf(out);
    pieces.append(u'<');
    pieces.append(name);
    for (const auto& [attrName, value] : attributes) {
        pieces.append(u' ');
        pieces.append(attrName);
        pieces.append(QLatin1StringView("=\""));
        appendEscaped(out, value, XmlPlace::AttributeValue);
        pieces.append(u'"');
    }
    pieces.append(selfClosing ? QLatin1StringView("/>") : QLatin1StringView(">"));
}

template <typename Out, typename Text> qint64 keyAndValue(Out& out, QStringView key, Text value)
{
    PieceList& pieces = piecesOf(out);
    pieces.append(u'<');
    pieces.append(key);
    // Tests the value before escaping. A value holding nothing but U+0001 is not empty here, so it
    // gives an opening and a closing tag with nothing between them, and a length of 0.
    if (value.isEmpty()) {
        pieces.append(QLatin1StringView("/>"));
        return 0;
    }
    pieces.append(u'>');
    const qint64 bytes = appendEscaped(out, value, XmlPlace::ElementText);
    pieces.append(QLatin1StringView("</"));
    pieces.append(key);
    pieces.append(u'>');
    return bytes;
}

} // namespace

// Without selfClosing the element stays open, and the caller has to append its closing tag.
void CreateElementWithAttributes(PieceList& pieces, QStringView name, const AttributePairs& attributes,
                                 bool selfClosing)
{
    startTag(pieces, name, attributes, selfClosing);
}

void CreateElementWithAttributes(Utf8Stream& out, QStringView name, const AttributePairs& attributes, bool selfClosing)
{
    startTag(out, name, attributes, selfClosing);
    // The values were checked against the pass size as they were escaped; this also covers the
    // markup written around them.
    out.Pass();
}

void CreateElementWithKeyAndValue(PieceList& pieces, QStringView key, QStringView value)
{
    keyAndValue(pieces, key, value);
}

qint64 CreateElementWithKeyAndValue(Utf8Stream& out, QStringView key, QStringView value)
{
    const qint64 bytes = keyAndValue(out, key, value);
    out.Pass();
    return bytes;
}

qint64 CreateElementWithKeyAndValue(Utf8Stream& out, QStringView key, QUtf8StringView value)
{
    const qint64 bytes = keyAndValue(out, key, value);
    out.Pass();
    return bytes;
}

// Follows the same decisions as the escaping without building its result. For a, ampersand, U+00E9
// it answers 1 + 1 + 2 = 4, although the escaped form takes 8 bytes.
qint64 ReadBackLength(QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    qint64 bytes = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        // Printable ASCII is kept or escaped: one byte either way.
        if (c >= 0x20 && c < 0x7F) {
            ++bytes;
            continue;
        }
        if (c >= 0xA0 && c < 0xD800) {
            bytes += c < 0x800 ? 2 : 3;
            continue;
        }
        QLatin1StringView entity;
        // The place makes no difference to the sum: tab and LF read back as one byte whether kept
        // or written as a reference.
        switch (classify(c, i + 1 < n ? units[i + 1] : 0, XmlPlace::ElementText, entity)) {
        case CharKind::Entity: ++bytes; break; // CR, the only one outside printable ASCII
        case CharKind::LeaveOut: break;
        case CharKind::Keep:
            if (QChar::isHighSurrogate(c)) {
                bytes += 4;
                ++i;
            } else {
                // Left for this line are tab and LF with one byte, U+0085 with two, and U+E000 to
                // U+FFFD with three.
                bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            }
            break;
        }
    }
    return bytes;
}

// Characters written as references count as carried, since the reader restores them. An empty text
// is carried whole.
bool CarriedWhole(QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0xD800))
            continue;
        QLatin1StringView entity;
        if (classify(c, i + 1 < n ? units[i + 1] : 0, XmlPlace::ElementText, entity) == CharKind::LeaveOut)
            return false;
        // Without this step the low half would be judged alone as left out, and every valid pair
        // would make the answer false.
        if (QChar::isHighSurrogate(c))
            ++i; // the pair's low half was checked with it
    }
    return true;
}

// The result is for display and is not escaped: an ampersand stays an ampersand.
QString WithLeftOutShown(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    const char16_t* units = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1StringView entity;
        const char16_t next = i + 1 < text.size() ? units[i + 1] : 0;
        if (classify(units[i], next, XmlPlace::ElementText, entity) == CharKind::LeaveOut) {
            // The code is padded to four hex digits and put in upper case, so unit 0x1F shows as
            // U+001F between angle brackets.
            shown += QStringLiteral("<U+%1>").arg(uint(units[i]), 4, 16, QLatin1Char('0')).toUpper();
            continue;
        }
        shown += QChar(units[i]);
        if (QChar::isHighSurrogate(units[i]))
            shown += QChar(units[++i]);
    }
    return shown;
}

qint64 Utf8Stream::AppendEscaped(QStringView text, XmlPlace place)
{
    // Slices of a few ten thousand characters, never between the two halves of a pair.
    constexpr qsizetype kSlice = 32 * 1024;
    qint64 bytes = 0;
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = qMin(at + kSlice, text.size());
        // A pair at units 32767 and 32768 would be cut at end = 32768; stepping back to 32767
        // moves it whole into the next slice. Cut apart, both halves would be left out as
        // unpaired.
        if (end < text.size() && QChar::isHighSurrogate(text[end - 1].unicode()))
            --end;
        const QStringView slice = text.sliced(at, end - at);
        EscapeStringForXml(mPieces, slice, place);
        bytes += ReadBackLength(slice);
        Pass();
        at = end;
    }
    return bytes;
}

qint64 Utf8Stream::AppendEscaped(QUtf8StringView utf8, XmlPlace place)
{
    constexpr qsizetype kSlice = 64 * 1024;
    const QByteArrayView bytes(utf8.data(), utf8.size());
    // Valid UTF-8 is decoded slice by slice, each cut where a character starts, which gives what decoding it
    // whole gives. Anything else is decoded whole, so that every stray byte turns into what fromUtf8 makes of it.
    if (bytes.size() <= kSlice || !bytes.isValidUtf8())
        return AppendEscaped(QStringView(QString::fromUtf8(bytes)), place);
    qint64 readBack = 0;
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = qMin(at + kSlice, bytes.size());
        // Bytes of the form 10xxxxxx continue a character, so the cut moves back to its first
        // byte. If U+00E9 lies at bytes 65535 and 65536, the cut goes from 65536 to 65535. Valid
        // UTF-8 needs at most three such steps.
        while (end < bytes.size() && (quint8(bytes[end]) & 0xC0) == 0x80)
            --end;
        readBack += AppendEscaped(QStringView(QString::fromUtf8(bytes.sliced(at, end - at))), place);
        at = end;
    }
    return readBack;
}

void Utf8Stream::handOn()
{
    const QStringView text = mPieces.text();
    // With nothing gathered the sink is not called, so Finish on an empty stream or right after a
    // pass does nothing.
    if (text.isEmpty())
        return;
    // requiredSpace is an upper bound; the true length comes from the end pointer that
    // appendToBuffer returns.
    mBytes.resize(mEncoder.requiredSpace(text.size()));
    char* end = mEncoder.appendToBuffer(mBytes.data(), text);
    // `text` is a view into the pieces, so they may be emptied only once it is encoded. Emptying
    // them before the sink runs means that a sink that throws does not get the same text again.
    mPieces.clearKeepingRoom();
    // The view points into a buffer that the next call overwrites, so a sink must copy whatever it
    // wants to keep.
    mSink(QByteArrayView(mBytes.constData(), end - mBytes.constData()));
}

QString GetValueFromAttributeList(const QXmlStreamAttributes& attributes, QStringView name,
                                  const QString& defaultValue)
{
    const QXmlStreamAttribute* found = nullptr;
    for (const QXmlStreamAttribute& attribute : attributes) {
        // An exact match replaces a looser one found earlier and ends the search. Looking for "id"
        // among ID = 1 and id = 2 gives 2; with ID alone it gives 1.
        if (attribute.qualifiedName() == name) {
            found = &attribute;
            break;
        }
        if (!found && attribute.qualifiedName().compare(name, Qt::CaseInsensitive) == 0)
            found = &attribute;
    }
    // The test applies to the attribute chosen: an exact name with an empty value yields the
    // default, even if another spelling has a value.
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

QString KorvathXMLReader::kTagTooLong()
{
    return Loc::text("KorvathXMLReader.kTagTooLong",
                     QStringLiteral("A tag in this file carries more than a standards set can hold: its attributes "
                                    "may take at most %1 together."));
}

QString KorvathXMLReader::kEncodingNotRead()
{
    return Loc::text("KorvathXMLReader.kEncodingNotRead",
                     QStringLiteral("This file declares the text encoding \"%1\", which is not supported: a "
                                    "standards set file is read in UTF-8, UTF-16 or UTF-32."));
}

QString KorvathXMLReader::kOwnDocumentType()
{
    return Loc::text("KorvathXMLReader.kOwnDocumentType",
                     QStringLiteral("This file declares a document type of its own, which a standards set file "
                                    "never carries."));
}

QString KorvathXMLReader::kNestedTooDeeply()
{
    return Loc::text("KorvathXMLReader.kNestedTooDeeply",
                     QStringLiteral("The elements in this file are nested more than %1 deep; a standards set file "
                                    "needs only a few levels."));
}

void KorvathXMLReader::refuseLongText() const
{
    throw UnsupportedFormatException(kTextTooLong().arg(Loc::dataSize(mMaxValueSize)));
}

// Limits and document kinds that a set file may not have become messages for the user; the grouped
// cases pass on the guard's own text as a reader error. Each path throws, even for None, so call
// it only after a refusal.
void KorvathXMLReader::raiseRefusal(const XmlGuard& guard) const
{
    switch (guard.refusal()) {
    // Needs no break, because refuseLongText never returns.
    case XmlGuard::Refusal::Text: refuseLongText();
    case XmlGuard::Refusal::TagValues: throw UnsupportedFormatException(kTagTooLong().arg(Loc::dataSize(mMaxTagSize)));
    case XmlGuard::Refusal::Encoding:
        throw UnsupportedFormatException(kEncodingNotRead().arg(guard.declaredEncoding()));
    case XmlGuard::Refusal::DocumentType: throw UnsupportedFormatException(kOwnDocumentType());
    case XmlGuard::Refusal::Depth: throw UnsupportedFormatException(kNestedTooDeeply().arg(mMaxDepth));
    case XmlGuard::Refusal::None:
    case XmlGuard::Refusal::EncodingMismatch:
    case XmlGuard::Refusal::Declaration:
    case XmlGuard::Refusal::Attributes: break;
    }
    throw XmlReaderException(guard.errorString(), static_cast<qint32>(QXmlStreamReader::NotWellFormedError));
}

namespace {
XmlGuard::Limits limitsOf(int depth, qint64 tagBytes, qint64 textBytes)
{
    XmlGuard::Limits limits;
    limits.maxDepth = depth;
    limits.maxTagValueBytes = tagBytes;
    limits.maxTextBytes = textBytes;
    return limits;
}
} // namespace

void KorvathXMLReader::Parse(const QString& text)
{
    // The text is in memory already; looked at whole first, no part of a refused one is parsed.
    XmlGuard guard(limitsOf(mMaxDepth, mMaxTagSize, mMaxValueSize));
    if (!guard.feed(QStringView(text)))
        raiseRefusal(guard);
    QXmlStreamReader reader(text);
    // The guard has already seen the whole text, so run has no input left to ask about.
    run(reader, {});
}

void KorvathXMLReader::Parse(const QByteArray& data)
{
    // Given the bytes whole, the reader would decode them all into one string before it starts (twice the
    // size again); read through a device it decodes a few kilobytes at a time, carrying a character cut at a
    // block boundary over to the next block.
    Parse(XmlGuardDevice::whole(data));
}

void KorvathXMLReader::Parse(const PieceSource& nextPiece)
{
    // Declared before the reader that pulls from it, so it is destroyed after the reader.
    XmlGuardDevice source(nextPiece, limitsOf(mMaxDepth, mMaxTagSize, mMaxValueSize));
    QXmlStreamReader reader(&source);
    run(reader, [&] {
        // An exception of the piece source is kept by the device and raised again here, outside
        // the parser's own calls. It takes precedence over a refusal by the guard.
        if (source.failure())
            std::rethrow_exception(source.failure());
        if (source.guard().refused())
            raiseRefusal(source.guard());
    });
}

qint64 KorvathXMLReader::LineNumber() const { return mReader ? mReader->lineNumber() : 0; }

void KorvathXMLReader::run(QXmlStreamReader& reader, const std::function<void()>& checkInput)
{
    mReader = &reader;
    // Runs on exceptions too, so LineNumber never follows a pointer to a reader that is gone.
    const auto done = qScopeGuard([this] { mReader = nullptr; });
    // Prefixes are plain parts of a name here; an undeclared one must not fail the document.
    reader.setNamespaceProcessing(false);
    // A previous parse may have ended by an exception halfway through, so the counts start afresh.
    mTextSize = 0;
    mElementBytes = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes& attributes = reader.attributes();
            for (const QXmlStreamAttribute& attribute : attributes) {
                countText(attribute.value().size(), reader);
                // A fresh count for each attribute: the value limit applies to each one alone,
                // while countText adds them all to the document's total. Both checks come before
                // the subclass sees the element.
                qint64 valueBytes = 0;
                countValue(valueBytes, attribute.value());
            }
            // Text before a child is discarded here, and an element's end clears nothing. If a
            // holds x, a child b with y, and then z, the buffer is "y" at the end of b and "yz" at
            // the end of a.
            ResetCharacterBuffer();
            StartElement(reader.qualifiedName(), attributes);
            break;
        }
        case QXmlStreamReader::Characters:
            // One text may arrive in several tokens, so the counts run on across them, and both
            // limits are checked before the buffer grows.
            countText(reader.text().size(), reader);
            countValue(mElementBytes, reader.text());
            if (mKeepCharacters)
                mBuffer.append(reader.text());
            Characters(reader.text());
            break;
        case QXmlStreamReader::EndElement:
            // Comes before the event so that CharacterBuffer() is ready in EndElement. Until the
            // next element ends, it keeps answering this text.
            BuildCharacterBuffer();
            EndElement(reader.qualifiedName());
            break;
        case QXmlStreamReader::EndDocument:
            // Input stopped after the last element is still a refused document: nothing of it may be kept.
            if (checkInput)
                checkInput();
            EndDocument();
            break;
        default:
            // The document type (no more than an external identifier), unresolved (external) entity references,
            // comments and processing instructions carry nothing for the element text.
            break;
        }
    }
    // Asked before the parser's own error: input that was stopped early looks to the parser like a
    // document that breaks off, which would hide the real cause.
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
    // Exactly the limit is still accepted. The sum runs over the whole document and is not reset
    // between elements.
    if (mTextSize > mMaxTextSize) {
        throw UnsupportedFormatException(
            QStringLiteral("The document's text passes %1 characters (line %2).")
                .arg(QString::number(mMaxTextSize), QString::number(reader.lineNumber())));
    }
}

// Adds to the caller's running count, which is mElementBytes for character data and a local one
// for an attribute.
void KorvathXMLReader::countValue(qint64& bytes, QStringView text)
{
    bytes += Utf8Length(text);
    if (bytes > mMaxValueSize)
        refuseLongText();
}

void KorvathXMLReader::BuildCharacterBuffer()
{
    // QString shares its data on assignment, so the characters are copied only if mBuffer is
    // appended to while still shared.
    mBufferValue = mBuffer;
}

void KorvathXMLReader::ResetCharacterBuffer()
{
    mBuffer.clear();
    // The count measures the text since the last start tag, so it must be reset together with the
    // buffer.
    mElementBytes = 0;
}

} // namespace ModXML
