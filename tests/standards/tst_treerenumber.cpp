// Renumbering a set: full numbers and titles from the Positions and the level formats. The store computes the
// numbers in memory; its result must equal the plain per-row form (TreeFixture::perRowRenumber).
#include "tests/standards/tst_tree_fixture.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TreeFixture::Store;
using namespace Qt::StringLiterals;

namespace {

// Both forms from the same starting rows give the same table.
void compareWithPerRowForm(Store& s, const QString& parentId = {})
{
    s.db().Execute(u"UPDATE Standards SET Number='old', Title='old'"_s);
    s.db().Commit();
    const QStringList start = s.snapshot();
    QVERIFY(TreeFixture::perRowRenumber(s.db(), s.setId(), parentId));
    s.db().Commit();
    const QStringList expected = s.snapshot();
    QVERIFY(expected != start);
    s.db().Execute(u"UPDATE Standards SET Number='old', Title='old'"_s);
    s.db().Commit();
    QVERIFY(RenumberAllStandardsForSet(s.setId(), parentId));
    s.db().Commit();
    QCOMPARE(s.snapshot(), expected);
}

// Plants a tree of every shape the data can hold: gaps and repeats in Positions, text and 64-bit Positions,
// missing levels, NULL and blank prefixes, rows of other sets below this set's standards, orphans and loops that
// are never reached.
// The IDs planted, in order.
QStringList plantRandomTree(Store& s, quint32 seed)
{
    QRandomGenerator random(seed);
    const QStringList formats = NumberingFormats() << QStringLiteral("Unknown") << QString();
    QStringList levelFormats;
    for (int i = 0; i < 5; ++i)
        levelFormats << formats.at(random.bounded(int(formats.size())));
    s.setFormats(levelFormats);
    if (random.bounded(2))
        s.db().Execute(u"DELETE FROM StandardLevels WHERE Abbreviation=? AND Level=3"_s, {s.setId()});
    s.db().Commit();

    QStringList ids;
    const QStringList prefixes{QString(), QStringLiteral("  "), QStringLiteral("Std "), QStringLiteral("it's ")};
    const int count = 150 + random.bounded(100);
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("id%1").arg(i, 4, 10, QLatin1Char('0'));
        const int kind = random.bounded(100);
        QString parent;
        if (!ids.isEmpty() && kind >= 15)
            parent = ids.at(random.bounded(int(ids.size())));
        SqlValue heading = QString::number(random.bounded(1, 30));
        if (kind % 17 == 0)
            heading = QStringLiteral("x");
        else if (kind % 23 == 0)
            heading = QStringLiteral("4294967300");
        const int p = random.bounded(int(prefixes.size()) + 1);
        const SqlValue prefix = p == int(prefixes.size()) ? SqlValue() : SqlValue(prefixes.at(p));
        const QString set = kind % 29 == 0 ? QStringLiteral("other-set-0001") : QString();
        s.row(id, parent, heading, prefix, set);
        ids << id;
    }
    s.row(u"orphan"_s, u"nobody"_s, u"1"_s);
    s.row(u"loopA"_s, u"loopB"_s, u"1"_s);
    s.row(u"loopB"_s, u"loopA"_s, u"2"_s);
    return ids;
}

// The Standards rows as they are now, put back whole (rowids included, so rows are found in the same order).
class SavedRows {
public:
    explicit SavedRows(Store& s) : mStore(s)
    {
        const auto columns = s.db().FieldSchema(u"Standards"_s);
        for (auto rs = *columns; !rs.AtEnd(); rs.MoveNext())
            mColumns << rs.Field(u"ColumnName"_s).StringValue();
        QVERIFY(s.db().Execute(u"CREATE TEMP TABLE saved AS SELECT rowid AS saved_row, * FROM Standards"_s));
        QVERIFY(s.db().Commit());
    }
    ~SavedRows()
    {
        mStore.db().Execute(u"DROP TABLE temp.saved"_s);
        mStore.db().Commit();
    }
    void restore()
    {
        const QString columns = mColumns.join(u", "_s);
        QVERIFY(mStore.db().Execute(u"DELETE FROM Standards"_s));
        QVERIFY(mStore.db().Execute(u"INSERT INTO Standards (rowid, %1) SELECT saved_row, %1 FROM temp.saved"_s.arg(columns)));
        QVERIFY(mStore.db().Commit());
    }

private:
    Store& mStore;
    QStringList mColumns;
};

// Deletes each victim from the same starting rows, in two steps and in one pass; both store the same rows.
void compareOnePass(Store& s, const QStringList& victims)
{
    SavedRows saved(s);
    for (const QString& victim : victims) {
        saved.restore();
        const qint32 deleted = DeleteStandardWithChildren(victim, true);
        if (deleted > 0)
            QVERIFY(RenumberAllStandardsForSet(s.setId()));
        const QStringList expected = s.snapshot();

        saved.restore();
        QCOMPARE(DeleteStandardAndRenumberSet(s.setId(), victim), deleted);
        QVERIFY2(s.snapshot() == expected, qPrintable(victim));
        QVERIFY(!s.db().InTransaction());
    }
}

// The standards the set's tree reaches from its top level, the only ones whose numbers are the set's (a row of
// another set below one of them is that set's orphan).
QStringList reachedStandards(Store& s)
{
    QStringList ids;
    const bool read = s.db().ForEachRow(
        u"WITH RECURSIVE reached(id) AS (SELECT ID FROM Standards WHERE Abbreviation=? AND Parent_ID IS NULL UNION "
        "SELECT Standards.ID FROM Standards JOIN reached ON Standards.Parent_ID=reached.id "
        "WHERE Standards.Abbreviation=?) SELECT id FROM reached"_s,
        {s.setId(), s.setId()}, [&ids](const RowView& row) { ids << row.String(0); });
    if (!read)
        qFatal("the tree cannot be read");
    return ids;
}

// Moves each standard one step up and one step down from the same starting rows, in steps (the group closed up,
// the two exchanged, the set renumbered) and in one pass; both store the same rows and name the same neighbour.
void compareMoveInOnePass(Store& s, const QStringList& moved)
{
    SavedRows saved(s);
    for (const QString& id : moved) {
        for (const qint32 step : {-1, 1}) {
            const QString what = u"%1 %2"_s.arg(id).arg(step);
            saved.restore();
            const QStringList start = s.snapshot();
            QVERIFY(RepairHeadingIDsForParent(s.setId(), GetParentId(id), true));
            const MovedStandard swapped = MoveStandardOneStep(s.setId(), id, step);
            QCOMPARE(swapped.outcome, WriteOutcome::Done);
            if (!swapped.neighbourId.isEmpty())
                QVERIFY(RenumberAllStandardsForSet(s.setId()));
            const QStringList expected = swapped.neighbourId.isEmpty() ? start : s.snapshot();

            saved.restore();
            const MovedStandard moved = MoveStandardAndRenumberSet(s.setId(), id, step);
            QCOMPARE(moved.outcome, WriteOutcome::Done);
            QVERIFY2(moved.neighbourId == swapped.neighbourId, qPrintable(what));
            QVERIFY2(s.snapshot() == expected, qPrintable(what));
            QVERIFY(!s.db().InTransaction());
        }
    }
}

// The top-level group T1, T2, ... at the Positions given, in that order, each with the children a and b.
void plantTopGroup(Store& s, const QStringList& positions)
{
    for (int i = 0; i < positions.size(); ++i) {
        const QString top = u"T%1"_s.arg(i + 1);
        s.row(top, QString(), positions.at(i));
        s.row(top + u".a"_s, top, u"1"_s);
        s.row(top + u".b"_s, top, u"2"_s);
    }
}

} // namespace

class TstTreeRenumber : public QObject {
    Q_OBJECT
private slots:
    void emptySet();
    void grandchildNumberedByThreeLevels();
    void formatsAndPrefixes();
    void deeperThanLevels();
    void formatChangeRewritesDeeperStandards();
    void unreachedRowsKeepTheirNumbers();
    void belowOneParent();
    void randomTreesMatchPerRowForm_data();
    void randomTreesMatchPerRowForm();
    void onlyChangedRowsAreWritten_data();
    void onlyChangedRowsAreWritten();
    void failedUpdateChangesNothing();
    void deletingRenumbersInOnePass_data();
    void deletingRenumbersInOnePass();
    void deletingInOnePassFollowsTheGroupsOrder_data();
    void deletingInOnePassFollowsTheGroupsOrder();
    void failedOnePassDeletesNothing();
    void movingRenumbersInOnePass_data();
    void movingRenumbersInOnePass();
    void movingInOnePassFollowsTheGroupsOrder_data();
    void movingInOnePassFollowsTheGroupsOrder();
    void failedOnePassMovesNothing();
    void unreadableLevelsChangeNothing();
};

void TstTreeRenumber::emptySet()
{
    Store s;
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QVERIFY(!s.db().InTransaction());
}

void TstTreeRenumber::grandchildNumberedByThreeLevels()
{
    Store s;
    s.setFormats({kNumeric(), kLowerCaseAlpha(), kLowerCaseRoman()});
    s.row(u"1"_s, QString(), u"1"_s);
    s.row(u"1a"_s, u"1"_s, u"1"_s);
    s.row(u"1ai"_s, u"1a"_s, u"1"_s);
    s.row(u"1aii"_s, u"1a"_s, u"2"_s);
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.column(u"1aii"_s, u"Number"_s), QStringLiteral("1.a.ii."));
    QCOMPARE(s.column(u"1aii"_s, u"Title"_s), QStringLiteral("1.a.ii."));
    QCOMPARE(s.column(u"1a"_s, u"Number"_s), QStringLiteral("1.a."));
    QCOMPARE(s.column(u"1"_s, u"Number"_s), QStringLiteral("1."));
    compareWithPerRowForm(s);
}

void TstTreeRenumber::formatsAndPrefixes()
{
    Store s;
    s.setFormats({kNumeric(), kUpperCaseAlpha(), kLowerCaseRoman()});
    s.row(u"top"_s, QString(), u"1"_s, QStringLiteral("  "));
    s.row(u"mid"_s, u"top"_s, u"3"_s, SqlValue(QString()));
    s.row(u"deep"_s, u"mid"_s, u"2"_s, QStringLiteral("ABC "));
    s.row(u"nullPrefix"_s, u"mid"_s, u"1"_s);
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QCOMPARE(s.column(u"deep"_s, u"Number"_s), QStringLiteral("1.C.ii."));
    QCOMPARE(s.column(u"deep"_s, u"Title"_s), QStringLiteral("ABC 1.C.ii."));
    QCOMPARE(s.column(u"top"_s, u"Title"_s), QStringLiteral("  1."));
    QCOMPARE(s.column(u"mid"_s, u"Title"_s), QStringLiteral("1.C."));
    QCOMPARE(s.column(u"nullPrefix"_s, u"Title"_s), QStringLiteral("1.C.i."));
    compareWithPerRowForm(s);
}

void TstTreeRenumber::deeperThanLevels()
{
    Store s;
    s.setFormats({kUpperCaseRoman(), kUpperCaseAlpha(), kLowerCaseAlpha()});
    s.db().Execute(u"DELETE FROM StandardLevels WHERE Abbreviation=? AND Level>3"_s, {s.setId()});
    s.db().Commit();
    s.row(u"a"_s, QString(), u"4"_s);
    s.row(u"b"_s, u"a"_s, u"27"_s);
    s.row(u"c"_s, u"b"_s, u"2"_s);
    s.row(u"d"_s, u"c"_s, u"12"_s);
    s.row(u"e"_s, u"d"_s, u"3"_s);
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QCOMPARE(s.column(u"d"_s, u"Number"_s), QStringLiteral("IV.AA.b.12."));
    QCOMPARE(s.column(u"e"_s, u"Number"_s), QStringLiteral("IV.AA.b.12.3."));
    compareWithPerRowForm(s);
}

void TstTreeRenumber::formatChangeRewritesDeeperStandards()
{
    Store s;
    s.row(u"t"_s, QString(), u"2"_s);
    s.row(u"c"_s, u"t"_s, u"3"_s);
    s.row(u"g"_s, u"c"_s, u"1"_s);
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QCOMPARE(s.column(u"g"_s, u"Number"_s), QStringLiteral("2.3.1."));
    s.setFormats({kNumeric(), kUpperCaseAlpha()});
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QCOMPARE(s.column(u"t"_s, u"Number"_s), QStringLiteral("2."));
    QCOMPARE(s.column(u"c"_s, u"Number"_s), QStringLiteral("2.C."));
    QCOMPARE(s.column(u"g"_s, u"Number"_s), QStringLiteral("2.C.1."));
}

void TstTreeRenumber::unreachedRowsKeepTheirNumbers()
{
    Store s;
    s.row(u"t"_s, QString(), u"1"_s);
    s.row(u"orphan"_s, u"nobody"_s, u"1"_s);
    s.row(u"loopA"_s, u"loopB"_s, u"1"_s);
    s.row(u"loopB"_s, u"loopA"_s, u"1"_s);
    s.row(u"otherSet"_s, QString(), u"1"_s, SqlValue(), u"other-set-0001"_s);
    s.row(u"foreignChild"_s, u"t"_s, u"2"_s, SqlValue(), u"other-set-0001"_s);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QVERIFY(timer.elapsed() < 60000);
    // A row of another set below one of the set's standards is that set's orphan, not this set's to number.
    for (const char* id : {"orphan", "loopA", "loopB", "otherSet", "foreignChild"})
        QCOMPARE(s.column(QString::fromLatin1(id), u"Number"_s), QStringLiteral("old"));
    compareWithPerRowForm(s);
}

void TstTreeRenumber::belowOneParent()
{
    Store s;
    s.setFormats({kNumeric(), kLowerCaseAlpha(), kLowerCaseRoman()});
    s.row(u"t"_s, QString(), u"3"_s);
    s.row(u"c"_s, u"t"_s, u"2"_s);
    s.row(u"g"_s, u"c"_s, u"4"_s);
    s.row(u"sibling"_s, QString(), u"4"_s);
    s.db().BeginTransaction();
    QVERIFY(RenumberAllStandardsForSet(s.setId(), u"t"_s));
    // Inside the caller's transaction: nothing is committed here.
    QVERIFY(s.db().InTransaction());
    s.db().Commit();
    QCOMPARE(s.column(u"t"_s, u"Number"_s), QStringLiteral("old"));
    QCOMPARE(s.column(u"sibling"_s, u"Number"_s), QStringLiteral("old"));
    QCOMPARE(s.column(u"g"_s, u"Number"_s), QStringLiteral("3.b.iv."));
    compareWithPerRowForm(s, u"c"_s);

    // A loop of links below the named parent ends.
    s.row(u"loopA"_s, u"loopB"_s, u"1"_s);
    s.row(u"loopB"_s, u"loopA"_s, u"2"_s);
    s.db().BeginTransaction();
    QElapsedTimer timer;
    timer.start();
    QVERIFY(RenumberAllStandardsForSet(s.setId(), u"loopA"_s));
    QVERIFY(timer.elapsed() < 60000);
    s.db().Commit();
    // Each standard of the loop is numbered once, where the walk first meets it: loopB under the named parent,
    // loopA under loopB.
    const QString loopB = s.column(u"loopB"_s, u"Number"_s);
    QVERIFY2(s.column(u"loopA"_s, u"Number"_s).startsWith(loopB), qPrintable(loopB));
    QCOMPARE(s.column(u"loopA"_s, u"Number"_s).size() - loopB.size(), 2);
}

void TstTreeRenumber::randomTreesMatchPerRowForm_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 42u})
        QTest::addRow("seed %u", seed) << seed;
}

// Trees of every shape the data can hold: gaps and repeats in Positions, text and 64-bit Positions, missing
// levels, NULL and blank prefixes, children of other sets, orphans and loops that are never reached.
void TstTreeRenumber::randomTreesMatchPerRowForm()
{
    QFETCH(quint32, seed);
    Store s;
    const QStringList ids = plantRandomTree(s, seed);
    compareWithPerRowForm(s);
    compareWithPerRowForm(s, ids.at(0));
}

void TstTreeRenumber::onlyChangedRowsAreWritten_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("written");

    QTest::newRow("nothing changed") << QString() << QStringList();
    QTest::newRow("prefix") << u"UPDATE Standards SET Prefix='P ' WHERE ID='a'"_s << QStringList{u"a"_s};
    QTest::newRow("position") << u"UPDATE Standards SET HeadingID='3' WHERE ID='b'"_s << QStringList{u"b"_s};
    QTest::newRow("top-level position") << u"UPDATE Standards SET HeadingID='3' WHERE ID='t1'"_s
                                        << QStringList{u"a"_s, u"b"_s, u"t1"_s};
    QTest::newRow("number NULL") << u"UPDATE Standards SET Number=NULL WHERE ID='c'"_s << QStringList{u"c"_s};
    QTest::newRow("title as bytes") << u"UPDATE Standards SET Title=CAST(Title AS BLOB) WHERE ID='t2'"_s
                                    << QStringList{u"t2"_s};
    QTest::newRow("level format") << u"UPDATE StandardLevels SET NumberingFormat='Numeric' WHERE Level=2"_s
                                  << QStringList{u"a"_s, u"b"_s, u"c"_s};
}

// A row that already holds its number and title is left alone: after a delete or a move only the rows behind it
// change, and rewriting the rest costs most of the time on a large set. What is stored stays what a full rewrite
// stores.
void TstTreeRenumber::onlyChangedRowsAreWritten()
{
    QFETCH(QString, change);
    QFETCH(QStringList, written);
    Store s;
    s.setFormats({kNumeric(), kUpperCaseAlpha(), kLowerCaseRoman()});
    s.row(u"t1"_s, QString(), u"1"_s);
    s.row(u"a"_s, u"t1"_s, u"1"_s);
    s.row(u"b"_s, u"t1"_s, u"2"_s);
    s.row(u"t2"_s, QString(), u"2"_s, u"RL "_s);
    s.row(u"c"_s, u"t2"_s, u"1"_s);
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    if (!change.isEmpty())
        QVERIFY(s.db().Execute(change));
    QVERIFY(s.db().Execute(u"CREATE TEMP TABLE written (ID)"_s));
    QVERIFY(s.db().Execute(u"CREATE TEMP TRIGGER count_writes AFTER UPDATE ON Standards "
                           "BEGIN INSERT INTO written VALUES (NEW.ID); END"_s));
    QVERIFY(s.db().Commit());

    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QVERIFY(!s.db().InTransaction());
    QStringList ids;
    for (auto rs = *s.db().Select(u"SELECT ID FROM written ORDER BY ID"_s); !rs.AtEnd(); rs.MoveNext())
        ids << rs.IdxField(0).StringValue();
    QCOMPARE(ids, written);

    // What was stored equals what rewriting every row stores.
    const QStringList afterSkipping = s.snapshot();
    QVERIFY(TreeFixture::perRowRenumber(s.db(), s.setId(), QString()));
    QVERIFY(s.db().Commit());
    QCOMPARE(s.snapshot(), afterSkipping);
}

void TstTreeRenumber::failedUpdateChangesNothing()
{
    Store s;
    s.row(u"t"_s, QString(), u"1"_s);
    s.row(u"c"_s, u"t"_s, u"1"_s);
    s.row(u"g"_s, u"c"_s, u"1"_s);
    s.failWhen(u"UPDATE"_s, u"OLD.ID='g'"_s);
    const QStringList before = s.snapshot();
    QVERIFY(!RenumberAllStandardsForSet(s.setId()));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), before);
}

void TstTreeRenumber::unreadableLevelsChangeNothing()
{
    Store s;
    s.row(u"t"_s, QString(), u"1"_s);
    // Without the levels no number can be computed: storing empty numbers would be wrong.
    QVERIFY(s.db().Execute(u"ALTER TABLE StandardLevels RENAME TO LevelsAway"_s));
    s.db().Commit();
    const QStringList before = s.snapshot();
    QVERIFY(!RenumberAllStandardsForSet(s.setId()));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), before);
    QVERIFY(s.db().Execute(u"ALTER TABLE LevelsAway RENAME TO StandardLevels"_s));
    s.db().Commit();
    QVERIFY(RenumberAllStandardsForSet(s.setId()));
    QCOMPARE(s.column(u"t"_s, u"Number"_s), QStringLiteral("1."));
}

void TstTreeRenumber::deletingRenumbersInOnePass_data()
{
    randomTreesMatchPerRowForm_data();
}

// The one-pass deletion stores exactly what deleting (which closes the gap) and then renumbering store, for
// standards anywhere in trees of every shape.
void TstTreeRenumber::deletingRenumbersInOnePass()
{
    QFETCH(quint32, seed);
    Store s;
    const QStringList ids = plantRandomTree(s, seed);
    QRandomGenerator pick(seed + 1000);
    QStringList victims{ids.first(), u"orphan"_s, u"loopA"_s};
    for (int i = 0; i < 12; ++i)
        victims << ids.at(pick.bounded(int(ids.size())));
    compareOnePass(s, victims);
}

void TstTreeRenumber::deletingInOnePassFollowsTheGroupsOrder_data()
{
    // The Positions of the top-level group T1..T6 in the order the rows are stored.
    QTest::addColumn<QStringList>("positions");
    QTest::newRow("in order") << QStringList{u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s};
    QTest::newRow("in order, a gap, a repeat, a leading zero")
        << QStringList{u"1"_s, u"3"_s, u"3"_s, u"05"_s, u"9"_s, u"10"_s};
    QTest::newRow("out of order") << QStringList{u"2"_s, u"1"_s, u"4"_s, u"3"_s, u"6"_s, u"5"_s};
}

// Whichever way the deleted standard's group is stored, the one pass stores what the two steps store.
void TstTreeRenumber::deletingInOnePassFollowsTheGroupsOrder()
{
    QFETCH(QStringList, positions);
    Store s;
    plantTopGroup(s, positions);
    compareOnePass(s, {u"T1"_s, u"T3"_s, u"T6"_s, u"T2.a"_s});
}

void TstTreeRenumber::failedOnePassDeletesNothing()
{
    Store s;
    const QStringList ids = plantRandomTree(s, 7);
    const QStringList start = s.snapshot();
    // Refused while the numbers are written, after the deletion and the Positions: all of it is undone.
    s.failWhen(u"UPDATE OF Number"_s, u"1"_s);
    QCOMPARE(DeleteStandardAndRenumberSet(s.setId(), ids.at(3)), 0);
    s.dropTrigger();
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), start);
}

void TstTreeRenumber::movingRenumbersInOnePass_data() { randomTreesMatchPerRowForm_data(); }

// The one-pass move stores exactly what closing the group, exchanging the two Positions and renumbering store, for
// standards anywhere in trees of every shape (gaps, repeats and Positions that are not numbers among them).
void TstTreeRenumber::movingRenumbersInOnePass()
{
    QFETCH(quint32, seed);
    Store s;
    plantRandomTree(s, seed);
    const QStringList reached = reachedStandards(s);
    QRandomGenerator pick(seed + 2000);
    QStringList moved;
    for (int i = 0; i < 5; ++i)
        moved << reached.at(pick.bounded(int(reached.size())));
    compareMoveInOnePass(s, moved);
}

void TstTreeRenumber::movingInOnePassFollowsTheGroupsOrder_data() { deletingInOnePassFollowsTheGroupsOrder_data(); }

// Whichever way the moved standard's group is stored, the one pass stores what the steps store.
void TstTreeRenumber::movingInOnePassFollowsTheGroupsOrder()
{
    QFETCH(QStringList, positions);
    Store s;
    plantTopGroup(s, positions);
    compareMoveInOnePass(s, {u"T1"_s, u"T2"_s, u"T3"_s, u"T4"_s, u"T6"_s, u"T2.a"_s});
}

void TstTreeRenumber::failedOnePassMovesNothing()
{
    Store s;
    for (const char* id : {"A", "B", "C"})
        s.row(QLatin1String(id), QString(), QString::number(id[0] - 'A' + 1));
    const QStringList start = s.snapshot();
    // Refused while the numbers are written, after the Positions: all of it is undone.
    s.failWhen(u"UPDATE OF Number"_s, u"1"_s);
    QCOMPARE(MoveStandardAndRenumberSet(s.setId(), u"B"_s, 1).outcome, WriteOutcome::Failed);
    s.dropTrigger();
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), start);
}

QTEST_GUILESS_MAIN(TstTreeRenumber)
#include "tst_treerenumber.moc"
