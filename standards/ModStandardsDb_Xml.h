#pragma once
// A whole set as custom standards set XML: the writer (ExportCustomSet) and the reader (KVCSReader) with its two
// entry points. The gzip file around the XML is SetFile.h's.
//
// Import rules worth knowing:
// - The import runs in one transaction on the shared connection, from the deletion of the old set to the end of
//   the document. A failing statement is remembered and the end of the document rolls everything back; a
//   document that fails to parse part-way is rolled back before the failure is passed on, so nothing of it can
//   reach the file through a later commit.
// - A document without a customStandards element stores nothing and raises UnsupportedFormatException, and so
//   does an element of the format outside its place (a standard inside a standard, a title inside a title, a level
//   among the standards, the set inside a standard), named with its line: read on, it would store a
//   standard with another's texts and an empty ID. Elements of other names are ignored wherever they stand.
// - Only sets the main window lists are stored: a Set ID shorter than Listing::kMinimumListedSetIdLength (the
//   scanning program's own sets) ends the import before anything is asked or written (LoadOutcome::SetIdNotKept).
//   A missing Set ID, or a missing standard ID, is made anew.
// - Every standard stored can be reached from its set's top level, and none joins another set's tree. What a
//   parent is can only be known at the end of the document (a standard may come before its parent), so the end
//   of the document, before the commit, takes each standard whose parentId is not a standard of its set (another
//   set's standard, or none at all) and the first standard in document order of each loop of parents, and makes
//   it a top-level standard of its set, after the set's own, its subtree staying below it (ImportRepairs). A set
//   the program exported itself can hold such a standard (another program deleted its parent without its
//   children): the file stays readable, and every other standard comes back unchanged. When every parent came
//   before its children nothing is read back (ImportedTree.h).
// - Element names are matched ignoring letter case. No DTD or external entity is ever fetched.
// - One text (an element's text, CDATA sections and references included, or an attribute's value) may hold at
//   most MaxSetTextBytes() once written as UTF-8, what the store takes in one value; the attribute values of one
//   tag, and the texts of one row of the store (a standard's ID and texts, a level's name and numbering format,
//   each with the set's ID: RowBytes), MaxSetRowBytes() together. A longer one is refused
//   (UnsupportedFormatException) as soon as reading passes that length, before the rest of it is read or held.
// - A document is read in UTF-8 (or UTF-16 or UTF-32, told by its first bytes); one that declares another encoding,
//   carries a document type with an internal subset, or nests its elements deeper than
//   XMLDictionary::XmlGuard::kMaxSetFileDepth is refused (UnsupportedFormatException) before it is parsed.
#include "standards/ImportedTree.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModXML.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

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
// nothing and shows nothing. Writes only what the import reads back whole: a text longer than MaxSetTextBytes(), a
// start tag whose values together pass MaxSetTagBytes(), or a row whose texts pass MaxSetRowBytes() (RowBytes,
// measured as the import measures it), is refused with UnsupportedFormatException naming the limit; so is an ID
// that would not come back as it is stored (a standard's, its parent's or group's, or the set's: one holding a
// character the format leaves out, one not stored as text, or a standard's empty ID), naming the standard. The
// document's size in all is the sink's to bound (SetFile::Writer).
ExportOutcome ExportCustomSet(const QString& setId, const DocumentSink& sink);
// The same document as one text, whatever its size; "" when the set has no row or cannot be read.
QString ExportCustomSet(const QString& setId);

// The most UTF-8 bytes one text of a set document may take: the store's limit for one value.
qint64 MaxSetTextBytes();
// The most UTF-8 bytes of the texts the store keeps in one row: the store's limit for a row less room for the
// rest of it (its numbers and the row's own header, kRowRoom). It bounds the attribute values of one start tag
// together (a set's name with its other attributes) and the texts of a row of a standard or a level (RowBytes).
qint64 MaxSetRowBytes();
inline constexpr qint64 kRowRoom = 64;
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

// The texts one row of the store holds for a standard (its set's ID, its ID and nine texts) or a level (its set's
// ID, name and numbering format), each counted as the UTF-8 bytes the import reads back from a set file and stores.
// The export and the import measure every such row with it against MaxSetRowBytes(), so the export never writes a
// row that the import refuses or the store cannot keep.
class RowBytes {
public:
    enum Text : quint8 {
        SetId,
        Id,
        ParentId,
        GroupId,
        HeadingId,
        Title,
        Content,
        LastUpdated,
        Prefix,
        Number,
        Name,
        NumberingFormat,
        kTexts
    };
    // What one text takes; set again, it replaces what the text took before.
    void Set(Text text, qint64 bytes) { mTotal += bytes - std::exchange(mBytes[text], bytes); }
    qint64 Total() const { return mTotal; }
    bool Fits() const { return mTotal <= MaxSetRowBytes(); }
    // What the row's texts other than the set's ID may take together: the bound a message names.
    qint64 RoomBesideSetId() const { return MaxSetRowBytes() - mBytes[SetId]; }

private:
    std::array<qint64, kTexts> mBytes{};
    qint64 mTotal = 0;
};

// What an import changed of its document so that every standard it stored can be reached in its own set.
struct ImportRepairs {
    struct Standard {
        QString id;
        QString title;   // its first kNamedCharacters characters
        QString content; // the same
    };
    static constexpr int kNamedAtMost = 10;
    static constexpr int kNamedCharacters = 200;
    // Standards made top-level standards of their set: how many, and the first kNamedAtMost in document order.
    qint64 placedAtTopLevel = 0;
    QList<Standard> named;
};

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
    // What the end of the document changed; empty unless the import was committed.
    const ImportRepairs& Repairs() const { return mRepairs; }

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
    // Refuses an element of the format that stands outside its place (UnsupportedFormatException naming it and
    // where it stands), else notes it open. kind: its tag.
    void enter(QStringView name, quint8 kind);
    void startSet(const QXmlStreamAttributes& attributes);
    void insertStandard();
    void insertLevel();
    void requireSet() const;
    void placeUnreachable(const QString& setId);
    // Keeps the element's text in the standard's field (text: which it is), bounding what the standard's row holds
    // as it grows.
    void keepText(QString& field, RowBytes::Text text);
    // Refuses the standard once its row's texts pass the bound.
    void checkRow() const;
    // The standard's ID and texts.
    std::array<QString*, 9> rowFields()
    {
        return {&mParentId,    &mGroupId, &mHeadingId, &mTitle,     &mContent,
                &mLastUpdated, &mPrefix,  &mNumber,    &mStandardId};
    }
    void execute(const SqlStatement& statement);
    // Records the connection's message for the first failure; the end of the document then rolls back.
    void failed();

    std::shared_ptr<Database> mDB;
    ConfirmSetId mConfirm;
    bool mSawCustomStandards = false;
    bool mInLevels = false;
    // The elements open around the one being read, innermost last: each one's tag, and the name of one of another
    // name.
    std::vector<std::pair<quint8, QString>> mOpen;
    std::vector<ImportedTree::ParentOrder> mWrittenSets; // each set written, once
    qsizetype mWriting = -1;                             // the one of mSetId in mWrittenSets; -1: none
    bool mMadeStandardId = false;
    ImportRepairs mRepairs;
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
    // The texts the standard's row will hold, as far as read: the set's ID, its ID and those its elements gave.
    RowBytes mRow;
};

// What a refused standard is told with: the bound (%1).
QString kStandardTooLong();
// What a refused level is told with: the bound (%1).
QString kLevelTooLong();

// The document's Set ID without writing anything. A parse failure (or no connection) gives "" when quiet, else
// passes on. The byte form takes the file's content as it is (UTF-8) and saves a decoded copy of the document.
QString GetSetIdFromXml(const QString& xml, bool quiet);
QString GetSetIdFromXml(const QByteArray& xml, bool quiet);

// Imports the document in place of any set with the same ID. setId receives the ID the set is stored under.
// True when committed; false when a statement failed and the whole import was rolled back, or when the Set ID is
// one the window does not list (nothing written). A parse failure rolls back, empties setId and passes on.
// failure, when given, receives the database's message when the answer is false.
bool LoadStandardsFromXmlString(const QString& xml, QString& setId, QString* failure = nullptr);
bool LoadStandardsFromXmlString(const QByteArray& xml, QString& setId, QString* failure = nullptr);

// The same import for a caller that must agree to the Set ID before anything is written (the window's overwrite
// question), in one reading of the document instead of a set-ID pass and then the import. Declined: confirm
// answered false, nothing was stored, and setId holds the ID it was asked about. SetIdNotKept: the Set ID is one
// the window does not list; nothing was asked or stored, and setId holds it. A document that fails to parse
// after confirm was asked is rolled back and passes on as above.
// repairs, when given, receives what a stored import changed of the document (see ImportRepairs).
enum class LoadOutcome { Stored, Failed, Declined, SetIdNotKept };
LoadOutcome LoadStandardsFromXml(const QByteArray& xml, const ConfirmSetId& confirm, QString& setId,
                                 QString* failure = nullptr, ImportRepairs* repairs = nullptr);
// The same from a source of the document's pieces (a set file as it is unpacked: SetFile::Reader), never holding
// the document whole. What the source raises part-way passes on as a parse failure does, with nothing stored.
LoadOutcome LoadStandardsFromXml(const ModXML::KorvathXMLReader::PieceSource& xml, const ConfirmSetId& confirm,
                                 QString& setId, QString* failure = nullptr, ImportRepairs* repairs = nullptr);

} // namespace ModStandardsDb
