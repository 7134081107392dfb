#pragma once
// A whole set as custom standards set XML: the writer (ExportCustomSet) and the reader (KVCSReader) with its two
// entry points. The gzip file around the XML is SetFile.h's.
//
// Import rules worth knowing:
// - The import runs in one transaction on the shared connection, from the deletion of the old set to the end of
//   the document. A failing statement is remembered and the end of the document rolls everything back; a
//   document that fails to parse part-way is rolled back before the failure is passed on, so nothing of it can
//   reach the file through a later commit.
// - A document without a customStandards element stores nothing and raises UnsupportedFormatException.
// - Element names are matched ignoring letter case. No DTD or external entity is ever fetched.
// - One text (an element's text, CDATA sections and references included, or an attribute's value) may hold at
//   most MaxSetTextBytes() once written as UTF-8, what the store takes in one value; the attribute values of one
//   tag, and a standard's ID and texts, MaxSetRowBytes() together, what it takes in one row. A longer one is
//   refused (UnsupportedFormatException) as soon as reading passes that length, before the rest of it is read or
//   held.
// - A document is read in UTF-8 (or UTF-16 or UTF-32, told by its first bytes); one that declares another encoding,
//   carries a document type with an internal subset, or nests its elements deeper than
//   XMLDictionary::XmlGuard::kMaxSetFileDepth is refused (UnsupportedFormatException) before it is parsed.
#include "standards/ModStandardsDb.h"
#include "standards/ModXML.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <utility>

namespace ModStandardsDb {

// Where a streamed export puts the document: its UTF-8 bytes in order, a piece at a time. What the sink raises
// passes on and ends the export.
using DocumentSink = std::function<void(QByteArrayView utf8)>;
enum class ExportOutcome {
    Written,    // the whole document went to the sink
    NoSet,      // the set has no row: nothing went to the sink
    ReadFailed, // a read failed (or there is no connection): what went to the sink is not the set, drop it
};

// The set as custom standards set XML, handed to the sink as the rows are read (rows in a stable order, so the
// same set always gives the same text), so that neither the rows nor the document are ever held whole. Changes
// nothing and shows nothing. Writes only what the import reads back: a text longer than MaxSetTextBytes(), or a
// start tag whose values together pass MaxSetTagBytes(), is refused with UnsupportedFormatException naming the
// limit (the document's size in all is the sink's to bound: SetFile::Writer).
ExportOutcome ExportCustomSet(const QString& setId, const DocumentSink& sink);
// The same document as one text, whatever its size; "" when the set has no row or cannot be read.
QString ExportCustomSet(const QString& setId);

// The most UTF-8 bytes one text of a set document may take: the store's limit for one value.
qint64 MaxSetTextBytes();
// The most UTF-8 bytes of what the store keeps in one row, the store's limit for a row: the attribute values of one
// start tag together (a set's name with its other attributes), and a standard's ID and texts together.
qint64 MaxSetRowBytes();
// What the export allows the attribute values of one start tag together: what the import's guard lets through
// (XMLDictionary::XmlGuard::kMaxTagValueBytes) and MaxSetRowBytes(), whichever is less.
qint64 MaxSetTagBytes();

// Lowers (or raises) one of those limits while it lives, so tests can show a refusal with small documents.
enum class SetFileLimit { TextBytes, RowBytes };
qint64& SetFileLimitValue(SetFileLimit limit);
template <SetFileLimit Limit> class ScopedSetFileLimit {
public:
    explicit ScopedSetFileLimit(qint64 bytes) : mPrevious(std::exchange(SetFileLimitValue(Limit), bytes)) {}
    ~ScopedSetFileLimit() { SetFileLimitValue(Limit) = mPrevious; }
    ScopedSetFileLimit(const ScopedSetFileLimit&) = delete;
    ScopedSetFileLimit& operator=(const ScopedSetFileLimit&) = delete;

private:
    qint64 mPrevious;
};
using ScopedMaxSetTextBytes = ScopedSetFileLimit<SetFileLimit::TextBytes>;
using ScopedMaxSetRowBytes = ScopedSetFileLimit<SetFileLimit::RowBytes>;

// Asked with the Set ID at each customStandards element, before the import writes anything for it: false ends
// the import there, and nothing of the document is stored.
using ConfirmSetId = std::function<bool(const QString& setId)>;

class KVCSReader : public ModXML::KorvathXMLReader {
public:
    // Raises NilObjectException without a connection. Switches the connection's auto-commit off (both modes).
    KVCSReader(std::shared_ptr<Database> db, bool getSetIdOnly);

    // Asked before each set is written; see ConfirmSetId. Unset: every set is written.
    void SetConfirmSetId(ConfirmSetId confirm) { mConfirm = std::move(confirm); }

    // The setId of the last customStandards element; a new GUID when it had none; "" when there was none.
    QString SetID() const { return mSetId; }
    // A customStandards element has been read.
    bool SawCustomStandards() const { return mSawCustomStandards; }

    // A statement of this import failed; the end of the document then rolls back.
    bool mErrored = false;
    // The database's message for the first statement (or the commit) that failed.
    QString mFailure;

protected:
    void StartElement(QStringView name, const QXmlStreamAttributes& attributes) override;
    void EndElement(QStringView name) override;
    void EndDocument() override;

    bool mGetSetIdOnly = false;

private:
    void startSet(const QXmlStreamAttributes& attributes);
    void insertStandard();
    // Keeps the element's text in the standard's field, bounding what the standard's row holds as it grows.
    void keepText(QString& field);
    // The standard's ID and texts.
    std::array<QString*, 9> rowFields()
    {
        return {&mParentId,    &mGroupId, &mHeadingId, &mTitle,     &mContent,
                &mLastUpdated, &mPrefix,  &mNumber,    &mStandardId};
    }
    void execute(const SqlStatement& statement);

    std::shared_ptr<Database> mDB;
    ConfirmSetId mConfirm;
    bool mSawCustomStandards = false;
    bool mInLevels = false;
    QString mSetId;
    QString mSetName;
    QString mLastUpdated;
    qint32 mLevel = 0;
    QString mNumberFormat;
    QString mLevelName;
    QString mStandardId;
    QString mParentId;
    QString mGroupId;
    QString mHeadingId;
    QString mTitle;
    QString mContent;
    QString mPrefix;
    QString mNumber;
    // UTF-8 bytes of the ID and texts the standard's row will hold.
    qint64 mRowBytes = 0;
};

// What a refused standard is told with: the bound (%1).
QString kStandardTooLong();

// The document's Set ID without writing anything. A parse failure (or no connection) gives "" when quiet, else
// passes on. The byte form takes the file's content as it is (UTF-8) and saves a decoded copy of the document.
QString GetSetIdFromXml(const QString& xml, bool quiet);
QString GetSetIdFromXml(const QByteArray& xml, bool quiet);

// Imports the document in place of any set with the same ID. setId receives the ID the set is stored under.
// True when committed; false when a statement failed and the whole import was rolled back. A parse failure
// rolls back, empties setId and passes on.
// failure, when given, receives the database's message when the answer is false.
bool LoadStandardsFromXmlString(const QString& xml, QString& setId, QString* failure = nullptr);
bool LoadStandardsFromXmlString(const QByteArray& xml, QString& setId, QString* failure = nullptr);

// The same import for a caller that must agree to the Set ID before anything is written (the window's overwrite
// question), in one reading of the document instead of a set-ID pass and then the import. Declined: confirm
// answered false, nothing was stored, and setId holds the ID it was asked about. A document that fails to parse
// after confirm was asked is rolled back and passes on as above.
enum class LoadOutcome { Stored, Failed, Declined };
LoadOutcome LoadStandardsFromXml(const QByteArray& xml, const ConfirmSetId& confirm, QString& setId,
                                 QString* failure = nullptr);
// The same from a source of the document's pieces (a set file as it is unpacked: SetFile::Reader), never holding
// the document whole. What the source raises part-way passes on as a parse failure does, with nothing stored.
LoadOutcome LoadStandardsFromXml(const ModXML::KorvathXMLReader::PieceSource& xml, const ConfirmSetId& confirm,
                                 QString& setId, QString* failure = nullptr);

} // namespace ModStandardsDb
