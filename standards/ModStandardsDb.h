#pragma once
// The standards store: the shared encrypted database, sets, levels, numbering formats and statement building.
// Tree operations: ModStandardsDb_Tree.h; set-file XML: ModStandardsDb_Xml.h. The connection itself:
// ModStandardsDb_Database.h (read its header comment before writing a statement).
//
// Failure conventions: an operation that needs the connection asks GetStandardsDatabase(); RequireDatabase()
// turns "no connection" into a NilObjectException. The operations whose callers can carry on without an answer
// catch it, and any other failure, in Guarded() and answer a neutral result (false, 0, ""); the others pass it on.
#include "standards/ModStandardsDb_Database.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <exception>
#include <functional>
#include <memory>

namespace ModStandardsDb {

// ---- The database file and the shared connection ----------------------------------------------------------

// "StandardsDB.rdb" in ModFS::GetKVTSharedDocsFolder(); empty when there is no shared folder. Worked out anew on
// every call.
QString StandardsDBFile();
// The connection held for the run; opened (or created) on first use. An existing file is checked before
// anything else runs on it (SchemaProblem). nullptr when the file cannot be opened with or without the key, fails
// that check, or no file can be named or made; the next call then tries again. A file that holds nothing at all
// (0 bytes, or an empty schema) is what an interrupted first start leaves, and is made anew.
std::shared_ptr<Database> GetStandardsDatabase();
// The held connection without opening one (nullptr when none is held).
std::shared_ptr<Database> HeldStandardsDatabase();
// The file that the last GetStandardsDatabase() call found in place but left unused: it opens neither with nor
// without the key, its schema is not the store's own (nor the older one that VerifyCustomColumns completes), or
// SQLite's quick check finds it damaged. Such a file is neither changed nor replaced. Empty when the last call
// gave a connection or found no file to refuse (no shared folder, a planted link, a file without access).
QString RefusedStandardsDBFile();
// The last GetStandardsDatabase() call found the file held by another program, which kept it from being read:
// nothing was judged or refused, and the next call looks again.
bool StandardsDBFileInUse();
// Why the last GetStandardsDatabase() or ReopenStandardsDatabase() gave no connection, and the file or folder that
// concerns (the link, the missing, refused or unopened file; the maker's folder for NoFolder, empty when there is
// no shared documents folder). None when it gave one.
enum class OpenProblem {
    None,
    NoFolder,     // the maker's folder cannot be had
    LinkedFolder, // the maker's folder is another user's link, which is never followed
    LinkedFile,   // the database file is a link, which is never followed
    Missing,      // no file, and none was to be made
    Refused,      // RefusedStandardsDBFile()
    InUse,        // StandardsDBFileInUse()
    Unopened,     // no access, or a new file could not be made
    NotAFile,     // a named pipe, a device, a socket, a folder or a link stands where the file or its journal goes
                  // (the problem's path names it); it is neither opened nor replaced
};
OpenProblem StandardsDBProblem();
QString StandardsDBProblemPath();
// For NotAFile: what stood at the problem's path when it was found.
std::optional<SharedFolderFile::Refusal> StandardsDBInTheWay();
// The problem's path holds something else now than when the problem was found (the file came back, was rewritten,
// the thing in the way has gone): worth opening again.
bool StandardsDBProblemChanged();
// After the held connection's file moved (Database::Moved(): another program renamed a file over it, deleted it
// or moved its folder): lets go of that connection and opens the file the path names now, with the checks of the
// first open; where there is no file none is made, from now on for the run (GetStandardsDatabase too). Without a
// held connection it only tries that open. nullptr when there is no usable file (StandardsDBProblem() says why);
// a held connection whose file never moved is returned as it is.
std::shared_ptr<Database> ReopenStandardsDatabase();
// Why the file of this connection may not be used: a row of its schema that is not the store's, a missing
// table or index, or damage found by SQLite's quick check. Empty when it may be used. Only reads.
QString SchemaProblem(Database& db);
// GetStandardsDatabase(), or a NilObjectException when there is none.
Database& RequireDatabase();
// Makes the database file anew with the eight creation statements and holds the new connection. folder: empty
// or not a folder means StandardsDBFile(); a folder means "StandardsDB.rdb" inside it.
std::shared_ptr<Database> CreateStandardsDatabase(const QString& folder = {});
// Adds the columns that older files lack to the file of the held connection.
void VerifyCustomColumns();
// The eight statements that make a new file's tables and indexes, in their order.
const QStringList& CreationStatements();
// Test seam: forget the held connection (it closes when its last user lets go).
void ResetForTesting();

// ---- Helpers for the store's operations --------------------------------------------------------------------

// The named column of the first row of a query on the shared connection; NULL when the query fails or matches
// nothing. Throws NilObjectException without a connection.
SqlValue SelectValue(const QString& sql, const QList<SqlValue>& values, const QString& column);
// Executes one write on the shared connection and commits. False when the statement or the commit fails: all
// pending work of the connection is then rolled back. Throws without a connection.
bool ExecuteAndCommit(const SqlStatement& statement);
// Runs body and returns its result, or fallback when it throws: the operations that turn every failure into a
// neutral result.
template <typename T, typename Body>
T Guarded(T fallback, Body&& body)
{
    try {
        return body();
    } catch (const std::exception&) {
        return fallback;
    }
}

// What a write that acts on rows the caller read earlier found in the file, decided in the write's own
// transaction. The file is shared: another program may have deleted the standard or set (or the parent a new row
// goes under) since the caller read it. Gone: nothing was written. Failed: a statement failed and the
// connection was rolled back. Changed: another program changed a value since the caller read it, and the caller
// changed it too, to something else; nothing was written (see EditedValue).
enum class WriteOutcome { Done, Gone, Failed, Changed };
// A write on rows the caller read earlier: in one transaction, the presence query (a SELECT) must find a row,
// then write runs and the work is committed. Gone (rolled back, nothing written) when the query finds none;
// Failed (rolled back) when a statement or the commit fails. Ends any work the connection had pending.
WriteOutcome WriteIfFound(Database& db, const SqlStatement& presence, const std::function<bool()>& write);
// The same, where write is given the row the presence query found and answers what became of it: Done is
// committed, anything else rolled back.
WriteOutcome WriteIfFound(Database& db, const SqlStatement& presence,
                          const std::function<WriteOutcome(const RecordSet& found)>& write);

// A value a user edited over what the file held when the editing began (opened), at a write that finds the file
// holding stored, compared in the write's own transaction. Values are compared one by one (a standard's prefix,
// number and content; a set's name; a level's name and its format), so that another program's change to one of
// them and the user's to another both stand.
enum class EditedValue {
    Keep,    // nothing to write: the user left it as opened (the file's value stands, another program's change
             // included), or the file holds the user's value already
    Write,   // only the user changed it: the user's value is written
    Conflict // changed here and in the file, to different values: nothing is written unless the user says so
};
inline EditedValue CompareEdit(const QString& opened, const QString& edited, const QString& stored)
{
    if (edited == opened || edited == stored)
        return EditedValue::Keep;
    return stored == opened ? EditedValue::Write : EditedValue::Conflict;
}
// What an edit found and did: the outcome (Changed when any value is a Conflict), and the values the file holds:
// on Done after the write, on Changed those the other program stored, which the caller may show before it asks
// and then give as opened for the values it is to replace.
template <typename Values> struct EditOutcome {
    WriteOutcome outcome = WriteOutcome::Failed;
    Values stored{};
    // The file held other values than opened: another program changed them while the user edited.
    bool changedElsewhere = false;
};
// A one-value edit: in one transaction the query (its first column: the value; no row: Gone) is read and, when the
// value is to be written, write runs and the work is committed.
EditOutcome<QString> EditOneValue(Database& db, const SqlStatement& read, const QString& opened, const QString& edited,
                                  const std::function<bool()>& write);

// ---- Statement building -------------------------------------------------------------------------------------

// The text with every single quote doubled; trimmed of white space at both ends when trim is true.
QString Sanitize(const QString& text, bool trim = false);

// One column/value pair; a list keeps its order in the statement.
struct ColumnValue {
    QString column; // a program constant, never outside text
    SqlValue value;
};
using ColumnValues = QList<ColumnValue>;

// INSERT INTO table (c1, c2) VALUES (?, ?) with the values in order.
SqlStatement CreateInsertQuery(const QString& table, const ColumnValues& pairs);
// UPDATE table SET c1=?, c2=? [WHERE w1=? AND w2=?]; with no where pairs every row. An absent where value
// compares with NULL and so matches no row, as the statement text would.
SqlStatement CreateUpdateQuery(const QString& table, const ColumnValues& setPairs, const ColumnValues& wherePairs);

// ---- Row records --------------------------------------------------------------------------------------------

// One row of Standards. Built from the current row of a result; a null or exhausted result leaves the defaults.
// A result without one of the columns throws DatabaseException.
class DatabaseStandard {
public:
    DatabaseStandard() = default;
    explicit DatabaseStandard(const RecordSet* result);
    explicit DatabaseStandard(const RecordSet& result) : DatabaseStandard(&result) {}

    QString Abbreviation;
    QString Content;
    QString Grade;
    QString GroupID;
    QString HeadingID;
    QString ID;
    QDateTime LastUpdated; // invalid: none
    qint32 Level = 0;
    QString Number;
    QString ParentID;
    QString Prefix;
    QString Subject;
    QString Title;
    QString Year;
};

// One row of StandardLevels.
class DatabaseStandardLevel {
public:
    DatabaseStandardLevel() = default;
    explicit DatabaseStandardLevel(const RecordSet* result);
    explicit DatabaseStandardLevel(const RecordSet& result) : DatabaseStandardLevel(&result) {}

    QString Abbreviation;
    qint32 Level = 0;
    QString Name;
    QString NumberingFormat;
};

// ---- Sets ---------------------------------------------------------------------------------------------------

// The presence query of a write on a set: its row.
SqlStatement SetPresenceQuery(const QString& setId);

// Makes a set (and, when asked, its five default levels) and commits. setId receives the new Set ID first, so
// the caller has it even on failure. False when no connection is held or a statement failed (rolled back then).
bool CreateSetWithName(const QString& name, QString& setId, bool addDefaultLevels);
// Gone: the set is no longer in the file.
WriteOutcome RenameSet(const QString& setId, const QString& name);
// The set name dialog's rename: the name as the dialog opened with it and as edited (the same: left as it was),
// compared with the stored one (CompareEdit).
EditOutcome<QString> RenameSet(const QString& setId, const QString& opened, const QString& name);
// Deletes the set's row, levels and standards. commit true: commit and compact the file (VACUUM), or roll back
// on an error. commit false: the caller's transaction decides.
bool DeleteSet(const QString& setId, bool commit);
QString GetSetName(const QString& setId);
bool HasSetForId(const QString& setId);
QString GetSetIdForStandard(const QString& standardId);
bool GetAllowCustomNumbering(const QString& setId);
// Gone: the set is no longer in the file.
WriteOutcome SetAllowCustomNumbering(const QString& setId, bool allow);
// The preferences window's custom-numbering option for the set: as the window showed it (opened) and as the user left
// it, compared with the stored flag (CompareEdit): left as it was, nothing is written and the stored flag stands.
// Values other than 1 read as off, and stay as they are unless the user's change is written. Gone as above.
EditOutcome<bool> SetAllowCustomNumbering(const QString& setId, bool opened, bool allow);
// The local date and time as the database stores it: YYYY-MM-DD HH:MM:SS.
QString CurrentDateTimeText();

// ---- Levels -------------------------------------------------------------------------------------------------

// Ascending by level; std::nullopt when the lookup failed (no connection included).
std::optional<QList<DatabaseStandardLevel>> GetStandardLevelsForSet(const QString& setId);
qint32 GetNumberOfLevelsForSet(const QString& setId);
qint32 GetHighestLevelForSet(const QString& setId);
// Each decides in its own transaction whether what it changes is still in the file. Gone: the set (for a level's
// name or format: the set or that level) is no longer there, and nothing was written.
WriteOutcome AddNewLevelToSet(const QString& setId);
// Deletes the set's highest level as the file holds it now; Done, deleting nothing, for a set without levels.
WriteOutcome DeleteLastLevelFromLevels(const QString& setId);
// The level editor's Add Level and Delete Last Level: they act on the levels as the editor showed them, whose last
// level was shownLast (0: none). Changed, with nothing written, when the set's highest level in the file is another
// one now (another program added or deleted a level meanwhile).
WriteOutcome AddNewLevelToSet(const QString& setId, qint32 shownLast);
WriteOutcome DeleteLastLevelFromLevels(const QString& setId, qint32 shownLast);
WriteOutcome UpdateLevelNameForSet(const QString& setId, qint32 level, const QString& name);
WriteOutcome UpdateNumberFormatForSet(const QString& setId, qint32 level, const QString& format);
// The level editor's cells: the name or format as the row showed it (opened) and as edited, compared with the stored
// one (CompareEdit). Gone as above.
EditOutcome<QString> UpdateLevelNameForSet(const QString& setId, qint32 level, const QString& opened,
                                           const QString& name);
EditOutcome<QString> UpdateNumberFormatForSet(const QString& setId, qint32 level, const QString& opened,
                                              const QString& format);

// ---- Numbering ----------------------------------------------------------------------------------------------

// A level's format is stored as one of five English texts (StandardLevels.NumberingFormat, the set files'
// numberFormat), which the scanning program reads too: they are stored and compared in English whatever the
// user's language. kNumeric() and its like are the captions the user reads for them, in the language given (empty:
// the user's).
QString kNumeric(const QString& language = {});
QString kUpperCaseAlpha(const QString& language = {});
QString kLowerCaseAlpha(const QString& language = {});
QString kUpperCaseRoman(const QString& language = {});
QString kLowerCaseRoman(const QString& language = {});
// The five stored formats in the order the level editor offers them.
QStringList NumberingFormats();
// The stored format of a new level and of a level a set file gives none: "Numeric".
QString DefaultNumberingFormat();
// The caption of a stored format: its constant's text for one of the five (letter case ignored), else the stored
// text as it is.
QString NumberingFormatCaption(const QString& format, const QString& language = {});

// Letters: 1 A … 26 Z, 27 AA … 702 ZZ, 703 AAA and on; below 1 "". base: 65 upper case, 97 lower case.
QString GetAlpha(qint32 position, int base);
QString GetUpperCaseAlpha(qint32 position);
QString GetLowerCaseAlpha(qint32 position);
// Roman numerals, unbounded thousands (4000 MMMM) up to kRomanLimit; above it decimal digits; below 1 "".
constexpr qint32 kRomanLimit = 100000;
QString GetRoman(qint32 position, bool lowerCase);
QString GetUpperCaseRoman(qint32 position);
QString GetLowerCaseRoman(qint32 position);
// The position written in the given format text (letter case ignored); anything else gives decimal digits.
QString FormatPosition(const QString& format, qint32 position);
// The same choice made once, for formatting many positions in one format.
using PositionFormatter = QString (*)(qint32 position);
PositionFormatter FormatterFor(const QString& format);
QString GetNumberFormatForLevel(const QString& setId, qint32 level);
QString GetNumberForLevelWithFormat(const QString& setId, qint32 level, qint32 position);
// The full number ("1.a.ii."); "" on any failure.
QString GetNumberStringForId(const QString& setId, const QString& standardId);

} // namespace ModStandardsDb
