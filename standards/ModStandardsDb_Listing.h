#pragma once
// The listings the main window shows, read on the window's own connection: the listed sets and the rows of the
// standards tree.
// Every value is bound; each read is one statement, so a tree level costs one query whatever its size.
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace ModStandardsDb {
class Database;
}

namespace ModStandardsDb::Listing {

// Sets whose ID is shorter than this belong to other programs and are never listed.
inline constexpr int kMinimumListedSetIdLength = 10;

struct ListedSet {
    QString setId;
    QString name;
};

// The listed sets, by name in the engine's byte order; empty when the read fails.
QList<ListedSet> ListedSets(ModStandardsDb::Database& db);

// One row of the standards tree: a standard and whether it has children (in any set), which makes it a folder.
struct TreeRow {
    QString id;
    QString title;
    QString content;
    bool hasChildren = false;
};

// The top-level standards of a set, by position; std::nullopt when the read fails.
std::optional<QList<TreeRow>> TopLevelRows(ModStandardsDb::Database& db, const QString& setId);
// The children of a standard, in any set (standard IDs are unique), by position; std::nullopt on failure.
std::optional<QList<TreeRow>> ChildRows(ModStandardsDb::Database& db, const QString& parentId);

// Every standard of a set in one read, grouped by parent ("" for the top level), each group by position; a row
// is a folder when the set holds children of it. For rebuilds that open many rows at once: one pass over the
// table (the Abbreviation indexes would visit the set's rows in random order, several times slower) costs less
// than a query per open row. std::nullopt on failure.
using RowsByParent = QHash<QString, QList<TreeRow>>;
std::optional<RowsByParent> SetRowsByParent(ModStandardsDb::Database& db, const QString& setId);

} // namespace ModStandardsDb::Listing
