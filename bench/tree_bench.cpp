// Tree operations of the standards store on an encrypted file: renumbering a set of 10 x 10 x 10 x 100 standards
// and a chain 400 deep, and moving and deleting a subtree of 1,011 standards. Each is measured beside its floor,
// the same writes done with bare prepared SQLCipher statements in the same run:
// - renumbering: one SELECT of the set's rows, then one prepared UPDATE by rowid, in the table's order, per row
//   whose number changes, in one transaction (as the store writes them: through the text key every update
//   would look the row up in the index first); timed when every row changes, when none does, and after the
//   first two top-level standards have exchanged places (a fifth of the set changes);
// - move: the shift, the moved row's UPDATE and one UPDATE per member of the two groups, in one transaction;
// - delete: one prepared DELETE per row of the (already known) subtree and one UPDATE per remaining sibling.
// The per-row renumbering (a number lookup per standard) is timed too, on the chain and, with --per-row, on the
// large set.
// Usage: tree_bench [rounds] [--per-row]
#include "base/MachineSettings.h"
#include "standards/ModStandardsDb_Tree.h"
#include "tests/standards/tst_tree_perrow.h"

#include <sqlcipher/sqlite3.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace ModStandardsDb;

namespace {

constexpr int kFanOut[4] = {10, 10, 10, 100};

struct Row {
    QString id;
    QString parent; // empty: top level
    int position;
};

QString newId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

void makeTree(QList<Row>& rows, const QString& parent, int depth)
{
    for (int i = 1; i <= kFanOut[depth]; ++i) {
        const QString id = newId();
        rows.append({id, parent, i});
        if (depth + 1 < 4)
            makeTree(rows, id, depth + 1);
    }
}

QList<Row> makeChain(int depth)
{
    QList<Row> rows;
    QString parent;
    for (int i = 0; i < depth; ++i) {
        rows.append({newId(), parent, 1});
        parent = rows.last().id;
    }
    return rows;
}

void bindText(sqlite3_stmt* st, int i, const QString& s)
{
    static const char16_t empty = 0;
    sqlite3_bind_text16(st, i, s.isEmpty() ? static_cast<const void*>(&empty) : s.utf16(), int(s.size() * 2),
                        SQLITE_TRANSIENT);
}

sqlite3_stmt* prepare(sqlite3* h, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, sql, -1, &st, nullptr) != SQLITE_OK)
        qFatal("prepare failed: %s", sqlite3_errmsg(h));
    return st;
}

void step(sqlite3* h, sqlite3_stmt* st)
{
    if (sqlite3_step(st) != SQLITE_DONE)
        qFatal("statement failed: %s", sqlite3_errmsg(h));
    sqlite3_reset(st);
}

void exec(sqlite3* h, const char* sql)
{
    if (sqlite3_exec(h, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("%s failed: %s", sql, sqlite3_errmsg(h));
}

void plant(sqlite3* h, const QString& setId, const QList<Row>& rows)
{
    sqlite3_stmt* st = prepare(h, "INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, "
                                  "Title, Content, LastUpdated, Prefix, Number) "
                                  "VALUES (?, ?, ?, ?, 0, ?, '', 'Students can explain the standard.', "
                                  "'2024-01-02 03:04:05', 'STD ', '')");
    exec(h, "BEGIN");
    for (const Row& r : rows) {
        bindText(st, 1, r.id);
        if (r.parent.isEmpty())
            sqlite3_bind_null(st, 2);
        else
            bindText(st, 2, r.parent);
        bindText(st, 3, r.id);
        bindText(st, 4, setId);
        bindText(st, 5, QString::number(r.position));
        step(h, st);
    }
    exec(h, "COMMIT");
    sqlite3_finalize(st);
}

QStringList selectIds(sqlite3_stmt* st)
{
    QStringList ids;
    while (sqlite3_step(st) == SQLITE_ROW)
        ids << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                 sqlite3_column_bytes(st, 0));
    sqlite3_reset(st);
    return ids;
}

// Floor of renumbering: read the set's rows once, write a number and title for each row in changed (every row
// when changed is null) by rowid, in the table's order, as the store writes them.
void floorRenumber(sqlite3* h, const QString& setId, const QSet<QString>* changed = nullptr)
{
    sqlite3_stmt* read = prepare(h, "SELECT rowid, ID, Prefix FROM Standards WHERE Abbreviation=?");
    sqlite3_stmt* write = prepare(h, "UPDATE Standards SET Number=?, Title=? WHERE rowid=?");
    exec(h, "BEGIN");
    bindText(read, 1, setId);
    const auto text = [read](int column) {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(read, column)),
                                 sqlite3_column_bytes(read, column));
    };
    struct Stored {
        sqlite3_int64 row;
        QString id, prefix;
    };
    QList<Stored> rows;
    while (sqlite3_step(read) == SQLITE_ROW)
        rows.append({sqlite3_column_int64(read, 0), text(1), text(2)});
    std::sort(rows.begin(), rows.end(), [](const Stored& a, const Stored& b) { return a.row < b.row; });
    const QString number = QStringLiteral("10.J.j.c.");
    for (const Stored& row : std::as_const(rows)) {
        if (changed && !changed->contains(row.id))
            continue;
        bindText(write, 1, number);
        bindText(write, 2, row.prefix + number);
        sqlite3_bind_int64(write, 3, row.row);
        step(h, write);
    }
    exec(h, "COMMIT");
    sqlite3_finalize(read);
    sqlite3_finalize(write);
}

// Exchanges the Positions of two standards (untimed preparation of a renumbering).
void swapPositions(sqlite3* h, const QString& first, const QString& second)
{
    sqlite3_stmt* st = prepare(h, "UPDATE Standards SET HeadingID=CASE ID WHEN ?1 THEN "
                                  "(SELECT HeadingID FROM Standards WHERE ID=?2) ELSE "
                                  "(SELECT HeadingID FROM Standards WHERE ID=?1) END WHERE ID IN (?1, ?2)");
    bindText(st, 1, first);
    bindText(st, 2, second);
    exec(h, "BEGIN");
    step(h, st);
    exec(h, "COMMIT");
    sqlite3_finalize(st);
}

// Rewrites the Positions of a group as 1..n (the part of a move or delete that closes the gaps).
void floorRepair(sqlite3* h, const QString& parentId)
{
    sqlite3_stmt* read = prepare(h, "SELECT ID FROM Standards WHERE Parent_ID=? ORDER BY CAST(HeadingID AS INTEGER)");
    sqlite3_stmt* write = prepare(h, "UPDATE Standards SET HeadingID=? WHERE ID=?");
    bindText(read, 1, parentId);
    const QStringList ids = selectIds(read);
    for (int i = 0; i < ids.size(); ++i) {
        bindText(write, 1, QString::number(i + 1));
        bindText(write, 2, ids.at(i));
        step(h, write);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
}

// Floor of a move from one group to the front part of another: shift, place, close both groups.
void floorMove(sqlite3* h, const QString& setId, const QString& moved, const QString& from, const QString& to,
               int position)
{
    exec(h, "BEGIN");
    sqlite3_stmt* shift = prepare(h, "UPDATE Standards SET HeadingID=CAST(HeadingID AS INTEGER)+? "
                                     "WHERE CAST(HeadingID AS INTEGER)>=? AND +Abbreviation=? AND Parent_ID=?");
    sqlite3_bind_int64(shift, 1, position);
    sqlite3_bind_int64(shift, 2, position);
    bindText(shift, 3, setId);
    bindText(shift, 4, to);
    step(h, shift);
    sqlite3_stmt* place = prepare(h, "UPDATE Standards SET Parent_ID=?, Level=2, HeadingID=? WHERE ID=?");
    bindText(place, 1, to);
    bindText(place, 2, QString::number(position));
    bindText(place, 3, moved);
    step(h, place);
    floorRepair(h, to);
    floorRepair(h, from);
    exec(h, "COMMIT");
    sqlite3_finalize(shift);
    sqlite3_finalize(place);
}

void floorDelete(sqlite3* h, const QStringList& subtree, const QString& parentId)
{
    exec(h, "BEGIN");
    sqlite3_stmt* del = prepare(h, "DELETE FROM Standards WHERE ID=?");
    for (auto it = subtree.crbegin(); it != subtree.crend(); ++it) {
        bindText(del, 1, *it);
        step(h, del);
    }
    floorRepair(h, parentId);
    exec(h, "COMMIT");
    sqlite3_finalize(del);
}

// The IDs of a row and everything below it, parents first.
QStringList subtreeOf(const QList<Row>& rows, const QString& id)
{
    QHash<QString, QStringList> children;
    for (const Row& r : rows)
        children[r.parent] << r.id;
    QStringList out{id};
    for (qsizetype i = 0; i < out.size(); ++i)
        out += children.value(out.at(i));
    return out;
}

double seconds(const std::function<void()>& work)
{
    QElapsedTimer t;
    t.start();
    work();
    return t.nsecsElapsed() / 1e9;
}

struct Pair {
    double store = 1e9;
    double floor = 1e9;
    void add(double s, double f)
    {
        store = std::min(store, s);
        floor = std::min(floor, f);
    }
};

void report(const char* what, const Pair& p)
{
    std::printf("  %-34s store %9.1f ms   floor %9.1f ms   ratio %.2f\n", what, p.store * 1e3, p.floor * 1e3,
                p.store / p.floor);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool perRowLarge = args.contains(QStringLiteral("--per-row"));
    int rounds = 3;
    for (const QString& a : args) {
        if (a.toInt() > 0)
            rounds = std::min(a.toInt(), 10); // ten subtrees to delete on each side
    }

    QTemporaryDir shared;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), shared.path());
    MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"),
                                 QString::fromLatin1(QByteArrayLiteral("bench-key").toBase64().toBase64()));
    auto db = GetStandardsDatabase();
    if (!db)
        qFatal("no database");
    sqlite3* h = db->handle();

    QString bigSet, chainSet;
    if (!CreateSetWithName(QStringLiteral("Large"), bigSet, true)
        || !CreateSetWithName(QStringLiteral("Chain"), chainSet, true))
        qFatal("cannot make the sets");
    const QStringList formats{kNumeric(), kUpperCaseAlpha(), kLowerCaseAlpha(), kLowerCaseRoman()};
    for (int i = 0; i < formats.size(); ++i)
        UpdateNumberFormatForSet(bigSet, i + 1, formats.at(i));
    QList<Row> big;
    makeTree(big, QString(), 0);
    const QList<Row> chain = makeChain(400);
    plant(h, bigSet, big);
    plant(h, chainSet, chain);
    std::printf("tree_bench: %lld standards (10 x 10 x 10 x 100) and a chain of %lld, encrypted file, best of %d\n",
                qint64(big.size()), qint64(chain.size()), rounds);

    // The top-level standards and their children, by position.
    QStringList tops;
    QHash<QString, QStringList> childrenOf;
    for (const Row& r : big) {
        if (r.parent.isEmpty())
            tops << r.id;
        else if (childrenOf[r.parent].size() < 10)
            childrenOf[r.parent] << r.id;
    }

    const auto renumberBigSet = [&] {
        if (!RenumberAllStandardsForSet(bigSet))
            qFatal("renumbering failed");
    };
    QSet<QString> firstTwoSubtrees;
    for (const QString& top : {tops.at(0), tops.at(1)}) {
        const QStringList subtree = subtreeOf(big, top);
        firstTwoSubtrees.unite(QSet<QString>(subtree.cbegin(), subtree.cend()));
    }
    const QSet<QString> none;

    Pair renumberBig, renumberUnchanged, renumberSwapped, renumberChain, move, remove;
    for (int round = 0; round < rounds; ++round) {
        // Every row changes: the floor's stand-in numbers are all wrong.
        floorRenumber(h, bigSet);
        double s = seconds(renumberBigSet);
        double f = seconds([&] { floorRenumber(h, bigSet); });
        renumberBig.add(s, f);

        renumberBigSet();
        s = seconds(renumberBigSet);
        f = seconds([&] { floorRenumber(h, bigSet, &none); });
        renumberUnchanged.add(s, f);

        swapPositions(h, tops.at(0), tops.at(1));
        s = seconds(renumberBigSet);
        swapPositions(h, tops.at(0), tops.at(1));
        renumberBigSet();
        f = seconds([&] { floorRenumber(h, bigSet, &firstTwoSubtrees); });
        renumberBigSet();
        renumberSwapped.add(s, f);

        s = seconds([&] {
            if (!RenumberAllStandardsForSet(chainSet))
                qFatal("renumbering the chain failed");
        });
        f = seconds([&] { floorRenumber(h, chainSet); });
        renumberChain.add(s, f);

        // Move the fifth child of the first top-level standard (1,011 standards with its subtree) before the
        // fifth child of the second one, and the floor's the same way between the third and fourth.
        const QString from = tops.at(0), to = tops.at(1);
        const QString moved = childrenOf.value(from).at(4);
        s = seconds([&] {
            if (!UpdateParentAndPosition(bigSet, moved, to, childrenOf.value(to).at(4)))
                qFatal("move failed");
        });
        if (!UpdateParentAndPosition(bigSet, moved, from, childrenOf.value(from).at(3)))
            qFatal("move back failed");
        const QString floorMoved = childrenOf.value(tops.at(2)).at(4);
        f = seconds([&] { floorMove(h, bigSet, floorMoved, tops.at(2), tops.at(3), 5); });
        floorMove(h, bigSet, floorMoved, tops.at(3), tops.at(2), 5);
        move.add(s, f);
    }
    // Deletes come last, so that every round above works on the whole set. A different 1,011-standard subtree
    // goes in each round, on each side.
    for (int round = 0; round < rounds; ++round) {
        const QString doomed = childrenOf.value(tops.at(4)).at(round);
        const double s = seconds([&] {
            if (DeleteStandardWithChildren(doomed) != 1011)
                qFatal("delete failed");
        });
        const QString floorDoomed = childrenOf.value(tops.at(5)).at(round);
        const QStringList floorSubtree = subtreeOf(big, floorDoomed);
        const double f = seconds([&] { floorDelete(h, floorSubtree, tops.at(5)); });
        remove.add(s, f);
    }
    report("renumber 101,110 standards", renumberBig);
    report("renumber, no number changes", renumberUnchanged);
    report("renumber, 20,222 numbers change", renumberSwapped);
    report("renumber chain 400 deep", renumberChain);
    report("move 1,011-standard subtree", move);
    report("delete 1,011-standard subtree", remove);

    const double perRowChain = seconds([&] {
        if (!TreeFixture::perRowRenumber(*db, chainSet, QString()))
            qFatal("per-row renumbering failed");
    });
    std::printf("  per-row renumbering, chain 400 deep: %.1f ms (%.1f x the store)\n", perRowChain * 1e3,
                perRowChain / renumberChain.store);
    if (perRowLarge) {
        const double perRowBig = seconds([&] {
            if (!TreeFixture::perRowRenumber(*db, bigSet, QString()))
                qFatal("per-row renumbering failed");
        });
        std::printf("  per-row renumbering, large set: %.1f ms (%.1f x the store)\n", perRowBig * 1e3,
                    perRowBig / renumberBig.store);
    }
    return 0;
}
