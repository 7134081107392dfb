#pragma once
// The listings the main window shows, read on the window's own connection: the listed sets and the rows of the
// standards tree.
// Every value is bound; each read is one statement, so a tree level costs one query whatever its size.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace ModStandardsDb {
class Database;
}

namespace ModStandardsDb::Listing {

// Sets whose ID is shorter than this belong to other programs and are never listed.
inline constexpr int kMinimumListedSetIdLength = 10;
// Whether a set stored under this ID is listed: its length counted as the engine counts a stored text (characters,
// up to a NUL), so five emoji are five characters, not ten.
bool IsListedSetId(QStringView setId);

struct ListedSet {
    QString setId;
    QString name;
};

// The listed sets, by name in the engine's byte order; empty when the read fails.
QList<ListedSet> ListedSets(ModStandardsDb::Database& db);

// What a row of the tree reads of each of its texts (title, content, prefix): the first kRowTextBytes bytes as the
// store holds them, cut at a character, so a row costs the same whatever its texts hold. A row shows one line of
// each, which takes far less (the window cuts a line at a few thousand characters); the current-standard panel
// reads the one standard it shows whole.
inline constexpr qsizetype kRowTextBytes = 16384;

// One row of the standards tree: a standard and whether it has children in its set, which makes it a folder.
struct TreeRow {
    QString id;
    // The start of each text (see kRowTextBytes).
    QString title;
    QString content;
    bool hasChildren = false;
    // False: only the ID (and position) is known yet (a level read by place alone); RowsForIds reads the rest.
    bool complete = true;
    // The Position (HeadingID) as a number, as the rows are ordered by it; -1 when not read.
    qint64 position = -1;
    // Where the title begins with it, the rest of the title is the number.
    QString prefix = {};
};

// A level of the tree by place, with the IDs alone (complete = false): a level may hold 100,000 standards, and
// their texts and folder flags are read only for the rows about to be shown (RowsForIds). The place is the
// Position (HeadingID) read as a number. std::nullopt when the read fails.
// The top-level standards of a set.
std::optional<QList<TreeRow>> TopLevelRows(ModStandardsDb::Database& db, const QString& setId);
// The children of a standard in its own set (a row of another set whose Parent_ID names it is an orphan there).
std::optional<QList<TreeRow>> ChildRows(ModStandardsDb::Database& db, const QString& parentId);
// The complete rows of the given standards, by ID, in one statement; a standard no longer stored is left out. Each
// text is read as far as kRowTextBytes. std::nullopt when the read fails.
std::optional<QHash<QString, TreeRow>> RowsForIds(ModStandardsDb::Database& db, const QStringList& ids);

// Every standard of a set in one read: the top level (Parent_ID NULL) and the children of each parent, each group
// by position, with the IDs alone (complete = false), as a level is read: a set may hold thousands of long texts,
// and only the rows about to be shown read theirs (RowsForIds). For rebuilds that open many rows at once: one
// pass over the table (the Abbreviation indexes would visit the set's rows in random order, several times slower)
// costs less than a query per open row. The top level is kept apart from the children of a standard whose ID is
// the empty text, as the per-row reads keep them. std::nullopt on failure.
struct RowsByParent {
    QList<TreeRow> topLevel;
    QHash<QString, QList<TreeRow>> children;
};
std::optional<RowsByParent> SetRowsByParent(ModStandardsDb::Database& db, const QString& setId);

} // namespace ModStandardsDb::Listing
