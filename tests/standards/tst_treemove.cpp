// Deleting subtrees, moving standards and closing the gaps in sibling groups, including failures injected into
// each write, and moves and deletions that go by what the caller showed.
#include "tests/standards/tst_tree_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TreeFixture::Store;

using Operation = std::function<bool(const QString& setId)>;
// Lets a test row carry a whole operation as its data: failedWriteChangesNothing_data stores
// callables in a column and the test fetches one back. The bool means that the write went through,
// so operations that return an ID, a count or an outcome are turned into it first.
Q_DECLARE_METATYPE(Operation)

class TstTreeMove : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs slots by name: the one ending in _data fills the table, then its partner runs
    // once for each row. Both names must change together, and a column's name and type must match
    // its QFETCH.
    void repairMakesGroupDense_data();
    void repairMakesGroupDense();
    void repairOfEmptyGroup();
    void repairLeavesRowsInPlaceAlone();
    void repairOfTopLevelStaysInItsSet();

    void deleteLeafClosesGap();
    void deleteCountsWholeSubtree();
    void deleteOnlyTopLevelStandard();
    void deleteInsideLoopOfLinks();

    void moveExamples_data();
    void moveExamples();
    void moveToDeeperLevelKeepsChildrenLevels();
    void moveToTopLevel();
    void moveUnderItselfIsRefused_data();
    void moveUnderItselfIsRefused();

    void failedWriteChangesNothing_data();
    void failedWriteChangesNothing();

    void moveGoesByTheNeighbourShown_data();
    void moveGoesByTheNeighbourShown();
    void deleteGoesByTheSubtreeShown_data();
    void deleteGoesByTheSubtreeShown();
};

void TstTreeMove::repairMakesGroupDense_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("order"); // of the planted rows r0, r1, … after the repair; "*" for tied rows
    // The repaired Positions are 1, 2, 3, 4. The rows r1 and r2 tie at 5, so either may come
    // second, while r0 and r3 have fixed places.
    QTest::newRow("2, 5, 5, 9") << QStringList{u"2"_s, u"5"_s, u"5"_s, u"9"_s} << QStringList{u"r0"_s, u"*"_s, u"*"_s, u"r3"_s};
    // Sorted as text, "10" would come before "9" and give r2, r0, r1. Sorted as integers, 1, 9, 10
    // give r2, r1, r0.
    QTest::newRow("integer order") << QStringList{u"10"_s, u"9"_s, u"1"_s} << QStringList{u"r2"_s, u"r1"_s, u"r0"_s};
    // Not a number: counts as 0, so it comes first.
    QTest::newRow("text") << QStringList{u"3"_s, u"x"_s, u"07"_s} << QStringList{u"r1"_s, u"r0"_s, u"r2"_s};
}

void TstTreeMove::repairMakesGroupDense()
{
    QFETCH(QStringList, headings);
    QFETCH(QStringList, order);
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    for (int i = 0; i < headings.size(); ++i)
        s.row(QStringLiteral("r%1").arg(i), u"P"_s, headings.at(i));
    // The last argument lets the repair run in a transaction of its own, which has to be finished
    // when it returns; repairOfEmptyGroup covers the other value.
    QVERIFY(RepairHeadingIDsForParent(s.setId(), u"P"_s, true));
    QVERIFY(!s.db().InTransaction());
    QStringList dense;
    for (int i = 1; i <= headings.size(); ++i)
        dense << QString::number(i);
    QCOMPARE(s.headings(u"P"_s), dense);
    // Rows with equal Positions keep the database's order among them: which one comes first is not fixed here.
    QStringList group = s.group(u"P"_s);
    // Masks the tied places before comparing. The check of the Positions above ends the test if
    // the group has another length, so index i exists in both lists.
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i) == u'*')
            group[i] = QStringLiteral("*");
    }
    QCOMPARE(group, order);
}

// A group without members is a success that writes nothing: T has no children, and T's own
// Position 3 must not be touched by a repair of the group below it.
void TstTreeMove::repairOfEmptyGroup()
{
    Store s;
    s.row(u"T"_s, QString(), u"3"_s);
    const QStringList before = s.snapshot();
    QVERIFY(RepairHeadingIDsForParent(s.setId(), u"T"_s, true));
    QCOMPARE(s.snapshot(), before);
    // Without a transaction of its own the work waits for the caller's commit.
    QVERIFY(RepairHeadingIDsForParent(s.setId(), QString(), false));
    QVERIFY(s.db().InTransaction());
    // The second repair concerns the top level, where T alone would go from 3 to 1. Rolling back
    // must bring the 3 back, which shows that nothing was committed on the way.
    s.db().Rollback();
    QCOMPARE(s.snapshot(), before);
}

void TstTreeMove::repairLeavesRowsInPlaceAlone()
{
    // Only the row after the gap is written: an update of the two before it would be refused.
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    s.row(u"r0"_s, u"P"_s, u"1"_s);
    s.row(u"r1"_s, u"P"_s, u"2"_s);
    s.row(u"r2"_s, u"P"_s, u"4"_s);
    // SQLite fires an UPDATE OF trigger when the column is named in the statement, even if the
    // value stays the same. Rewriting r0 with its own 1 would therefore abort the repair and fail
    // the test.
    QVERIFY(s.db().Execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF HeadingID ON Standards "
                                          "WHEN OLD.ID IN ('r0', 'r1') BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QVERIFY(RepairHeadingIDsForParent(s.setId(), u"P"_s, true));
    // Only r2 moves, from 4 to 3.
    QCOMPARE(s.headings(u"P"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

// Top-level rows of all sets have no parent, so the parent alone doesn't tell the groups apart.
// Both rows start at 4: the one in the repaired set becomes 1, the other set's row keeps its 4.
void TstTreeMove::repairOfTopLevelStaysInItsSet()
{
    Store s;
    s.row(u"mine"_s, QString(), u"4"_s);
    s.row(u"theirs"_s, QString(), u"4"_s, SqlValue(), u"other-set-0001"_s);
    QVERIFY(RepairHeadingIDsForParent(s.setId(), QString(), true));
    QCOMPARE(s.column(u"mine"_s, u"HeadingID"_s), QStringLiteral("1"));
    QCOMPARE(s.column(u"theirs"_s, u"HeadingID"_s), QStringLiteral("4"));
}

void TstTreeMove::deleteLeafClosesGap()
{
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    // The Position comes from the letter: 'b' - 'a' + 1 is 2. With b gone, c goes from 3 to 2 and
    // d from 4 to 3.
    for (const char* id : {"a", "b", "c", "d"})
        s.row(QString::fromLatin1(id), u"P"_s, QString::number(id[0] - 'a' + 1));
    // The result is the number of rows deleted, not a success flag; failedWriteChangesNothing
    // relies on 0 meaning failure.
    QCOMPARE(DeleteStandardWithChildren(u"b"_s), 1);
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.group(u"P"_s), (QStringList{u"a"_s, u"c"_s, u"d"_s}));
    QCOMPARE(s.headings(u"P"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

void TstTreeMove::deleteCountsWholeSubtree()
{
    Store s;
    s.row(u"T1"_s, QString(), u"1"_s);
    s.row(u"T2"_s, QString(), u"2"_s);
    s.row(u"T3"_s, QString(), u"3"_s);
    s.row(u"c1"_s, u"T2"_s, u"1"_s);
    s.row(u"c2"_s, u"T2"_s, u"2"_s);
    s.row(u"g1"_s, u"c1"_s, u"1"_s);
    s.row(u"g2"_s, u"c2"_s, u"1"_s);
    // Five rows go: T2, its children c1 and c2, and the grandchildren g1 and g2. Of seven planted
    // rows two remain, and T3 closes up from 3 to 2.
    QCOMPARE(DeleteStandardWithChildren(u"T2"_s), 5);
    QCOMPARE(s.count(), 2);
    QCOMPARE(s.group(QString()), (QStringList{u"T1"_s, u"T3"_s}));
    QCOMPARE(s.headings(QString()), (QStringList{u"1"_s, u"2"_s}));
}

// Emptying the top level of a set is allowed and leaves no gap to close. The group read back is
// empty although "kept" is still stored at the top level of another set, while the row count
// includes it.
void TstTreeMove::deleteOnlyTopLevelStandard()
{
    Store s;
    s.row(u"T"_s, QString(), u"1"_s);
    s.row(u"c"_s, u"T"_s, u"1"_s);
    s.row(u"g"_s, u"c"_s, u"1"_s);
    s.row(u"kept"_s, QString(), u"1"_s, SqlValue(), u"other-set-0001"_s);
    QCOMPARE(DeleteStandardWithChildren(u"T"_s), 3);
    QCOMPARE(s.group(QString()), QStringList());
    QCOMPARE(s.count(), 1);
}

// A and B are each other's parent, so following child links from A leads back to A. The deletion
// must take each row once, A, B and "under", and then stop; T is the one row left.
void TstTreeMove::deleteInsideLoopOfLinks()
{
    Store s;
    s.row(u"T"_s, QString(), u"1"_s);
    s.row(u"A"_s, u"B"_s, u"1"_s);
    s.row(u"B"_s, u"A"_s, u"1"_s);
    s.row(u"under"_s, u"A"_s, u"2"_s);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(DeleteStandardWithChildren(u"A"_s), 3);
    // The limit is deliberately wide: it tells a walk that ends from one that goes round far too
    // often, and isn't a measure of speed. It is checked only after the call has returned.
    QVERIFY(timer.elapsed() < 60000);
    QCOMPARE(s.count(), 1);
}

// The rows spell out how a target is read. Within its own group the moved standard lands after the
// target, or before it if the target is first. Coming from another group it lands before the
// target, or after it if the target is last. A standard dropped on itself stays put, and an
// unknown target means the head of the group.
void TstTreeMove::moveExamples_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("newParent");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("groupG");
    QTest::addColumn<QStringList>("groupP");
    // Moves inside G must leave P exactly as planted; the rows that move X take it out from
    // between Y0 and Y.
    const QStringList untouchedP{u"Y0"_s, u"X"_s, u"Y"_s};
    QTest::newRow("A after C") << u"A"_s << u"G"_s << u"C"_s << QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s} << untouchedP;
    QTest::newRow("D after B") << u"D"_s << u"G"_s << u"B"_s << QStringList{u"A"_s, u"B"_s, u"D"_s, u"C"_s} << untouchedP;
    QTest::newRow("C before first") << u"C"_s << u"G"_s << u"A"_s << QStringList{u"C"_s, u"A"_s, u"B"_s, u"D"_s} << untouchedP;
    QTest::newRow("B after last") << u"B"_s << u"G"_s << u"D"_s << QStringList{u"A"_s, u"C"_s, u"D"_s, u"B"_s} << untouchedP;
    // The same target B gives a different side than in "D after B", because X arrives from another
    // group.
    QTest::newRow("X before B") << u"X"_s << u"G"_s << u"B"_s << QStringList{u"A"_s, u"X"_s, u"B"_s, u"C"_s, u"D"_s}
                                << QStringList{u"Y0"_s, u"Y"_s};
    QTest::newRow("X before first") << u"X"_s << u"G"_s << u"A"_s << QStringList{u"X"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                    << QStringList{u"Y0"_s, u"Y"_s};
    QTest::newRow("X after last") << u"X"_s << u"G"_s << u"D"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"X"_s}
                                  << QStringList{u"Y0"_s, u"Y"_s};
    QTest::newRow("itself as target") << u"B"_s << u"G"_s << u"B"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << untouchedP;
    QTest::newRow("last onto last") << u"D"_s << u"G"_s << u"D"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << untouchedP;
    QTest::newRow("first onto first") << u"A"_s << u"G"_s << u"A"_s << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << untouchedP;
    QTest::newRow("unknown target") << u"X"_s << u"G"_s << u"nobody"_s << QStringList{u"X"_s, u"A"_s, u"B"_s, u"C"_s, u"D"_s}
                                    << QStringList{u"Y0"_s, u"Y"_s};
}

void TstTreeMove::moveExamples()
{
    QFETCH(QString, moved);
    QFETCH(QString, newParent);
    QFETCH(QString, target);
    QFETCH(QStringList, groupG);
    QFETCH(QStringList, groupP);
    Store s;
    TreeFixture::plantMoveGroups(s);
    // One call has to take the row out of its old group, insert it into the new one and leave both
    // dense, all within a transaction that is finished on return.
    QVERIFY(UpdateParentAndPosition(s.setId(), moved, newParent, target));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.group(u"G"_s), groupG);
    QCOMPARE(s.group(u"P"_s), groupP);
    QStringList dense;
    for (int i = 1; i <= groupG.size(); ++i)
        dense << QString::number(i);
    QCOMPARE(s.headings(u"G"_s), dense);
    // Reuses the start of the list 1, 2, 3, ... for the second group. This works because no
    // example leaves P with more members than G.
    dense = dense.mid(0, groupP.size());
    QCOMPARE(s.headings(u"P"_s), dense);
    QCOMPARE(s.column(moved, u"Parent_ID"_s), newParent);
    // Moves between G and P must not disturb the level above them.
    QCOMPARE(s.group(QString()), (QStringList{u"G"_s, u"P"_s}));
}

void TstTreeMove::moveToDeeperLevelKeepsChildrenLevels()
{
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row(u"X1"_s, u"X"_s, u"1"_s);
    // Gives X1 a stored Level that is already out of step with its real depth, so that the checks
    // below can tell a Level left alone from one that was recomputed.
    s.db().Execute(u"UPDATE Standards SET Level=2 WHERE ID='X1'"_s);
    s.db().Commit();
    // X (depth 2) goes under A (depth 2) as the only child: after the only member.
    s.row(u"A1"_s, u"A"_s, u"1"_s);
    // A1 is both first and last in its group. For a standard from another group last decides, so X
    // goes after it.
    QVERIFY(UpdateParentAndPosition(s.setId(), u"X"_s, u"A"_s, u"A1"_s));
    QCOMPARE(s.column(u"X"_s, u"Level"_s), QStringLiteral("3"));
    QCOMPARE(s.group(u"A"_s), (QStringList{u"A1"_s, u"X"_s}));
    QCOMPARE(s.column(u"X1"_s, u"Parent_ID"_s), QStringLiteral("X"));
    QCOMPARE(s.column(u"X1"_s, u"Level"_s), QStringLiteral("2"));
    // The depth is found by following the parent links, not by reading the stored Level: G is 1, A
    // is 2, X is 3 and X1 is 4, although X1's row still says 2.
    QCOMPARE(GetLevelForId(u"X1"_s), 4);
}

void TstTreeMove::moveToTopLevel()
{
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row(u"elsewhere"_s, QString(), u"1"_s, SqlValue(), u"other-set-0001"_s);
    QVERIFY(UpdateParentAndPosition(s.setId(), u"X"_s, QString(), u"P"_s));
    // The top level is recognised by a NULL parent. An empty text stored instead would make X an
    // orphan that top-level queries such as Parent_ID IS NULL don't find.
    QVERIFY(s.isNull(u"X"_s, u"Parent_ID"_s));
    QCOMPARE(s.column(u"X"_s, u"Level"_s), QStringLiteral("1"));
    QCOMPARE(s.group(QString()), (QStringList{u"G"_s, u"P"_s, u"X"_s}));
    QCOMPARE(s.headings(QString()), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(s.group(u"P"_s), (QStringList{u"Y0"_s, u"Y"_s}));
    // A top-level group ends at its set: making room for X must not shift a parentless row of
    // another set.
    QCOMPARE(s.column(u"elsewhere"_s, u"HeadingID"_s), QStringLiteral("1"));
    // And back to the head of a group under a parent.
    QVERIFY(UpdateParentAndPosition(s.setId(), u"X"_s, u"P"_s, u"Y0"_s));
    QCOMPARE(s.group(u"P"_s), (QStringList{u"X"_s, u"Y0"_s, u"Y"_s}));
    QCOMPARE(s.group(QString()), (QStringList{u"G"_s, u"P"_s}));
}

// G may not go under itself or anything below it. Such a link would close a loop and cut the
// subtree off from the top level.
void TstTreeMove::moveUnderItselfIsRefused_data()
{
    QTest::addColumn<QString>("newParent");
    QTest::newRow("itself") << "G";
    QTest::newRow("child") << "B";
    QTest::newRow("grandchild") << "B1";
}

void TstTreeMove::moveUnderItselfIsRefused()
{
    QFETCH(QString, newParent);
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row(u"B1"_s, u"B"_s, u"1"_s);
    const QStringList before = s.snapshot();
    QVERIFY(!UpdateParentAndPosition(s.setId(), u"G"_s, newParent, u"B1"_s));
    // A refusal must not leave a transaction open either, or the caller's next write would join
    // it.
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), before);
}

// Each write with a failure injected into one of its statements: it reports failure, ends the transaction and
// leaves every row as it was.
void TstTreeMove::failedWriteChangesNothing_data()
{
    // The event and the condition describe a trigger that refuses one kind of statement. OLD and
    // NEW in the condition are the row before and after that statement.
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<Operation>("operation");
    const auto move = [](const char* moved, const char* parent, const char* target) {
        // Captures by copy, since the operation runs after this function has returned. What is
        // copied are pointers, so the arguments must be string literals, which live as long as the
        // program.
        return Operation([=](const QString& set) { return UpdateParentAndPosition(set, QString::fromLatin1(moved), QString::fromLatin1(parent),
                                           QString::fromLatin1(target)); });
    };
    // The condition 1 holds for any inserted row. An empty ID from AddRoot or AddChild means that
    // nothing was added.
    QTest::newRow("add root") << "INSERT" << "1" << Operation([](const QString& set) {
        return !AddRoot(set, u"p"_s, u"n"_s, u"c"_s).isEmpty();
    });
    QTest::newRow("add child") << "INSERT" << "NEW.Parent_ID='A'" << Operation([](const QString& set) {
        return !AddChild(set, u"A"_s, u"p"_s, u"n"_s, u"c"_s).isEmpty();
    });
    QTest::newRow("update") << "UPDATE" << "OLD.ID='B'" << Operation([](const QString&) {
        return UpdateStandard(u"B"_s, u"p"_s, u"n"_s, u"c"_s) == WriteOutcome::Done;
    });
    // B1 lies two levels below G, so the refusal comes from inside the subtree and rows deleted
    // before it must come back.
    QTest::newRow("delete, deep row") << "DELETE" << "OLD.ID='B1'" << Operation([](const QString&) {
        return DeleteStandardWithChildren(u"G"_s) != 0;
    });
    // The deletion itself succeeds here; refused is the later step that takes D from 4 to 3. B and
    // B1 must be restored all the same.
    QTest::newRow("delete, closing the gap") << "UPDATE" << "OLD.ID='D'" << Operation([](const QString&) {
        return DeleteStandardWithChildren(u"B"_s) != 0;
    });
    // The repair would take q1 from 2 to 1, q2 from 5 to 2 and q3 from 9 to 3. When q3 is refused,
    // the others must show their old Positions too.
    QTest::newRow("repair, third row") << "UPDATE" << "OLD.ID='q3'" << Operation([](const QString& set) {
        return RepairHeadingIDsForParent(set, u"Q"_s, true);
    });
    // The row gets this Position from the statement under test and from no other statement of the move.
    const auto setsPosition = [](const char* id, int position) {
        // Tests the new value rather than just the row, because a move can write the same row more
        // than once. The cast makes the comparison numeric even where the Position is stored as
        // text.
        return QStringLiteral("OLD.ID='%1' AND CAST(NEW.HeadingID AS INTEGER)=%2").arg(QLatin1StringView(id)).arg(position);
    };
    // To make room before B, D first goes from 4 to 6, a value it doesn't keep: closing the group
    // then puts it at 5. The "new group" row below catches that second write by its 5.
    QTest::newRow("move, shift") << "UPDATE" << setsPosition("D", 6) << move("X", "G", "B");
    // The same passing value at the top level: P stands at 2 and is shifted to 4.
    QTest::newRow("move, shift at top level") << "UPDATE" << setsPosition("P", 4) << move("X", "", "P");
    // Holds only for the statement that gives X its new parent. IS NOT compares NULLs as values,
    // where <> would yield NULL.
    QTest::newRow("move, the moved row") << "UPDATE" << "OLD.ID='X' AND NEW.Parent_ID IS NOT OLD.Parent_ID"
                                         << move("X", "G", "B");
    QTest::newRow("move, new group") << "UPDATE" << setsPosition("D", 5) << move("X", "G", "B");
    // Once X has left P, Y closes up from 3 to 2. By then X already hangs under G, and that must
    // be undone as well.
    QTest::newRow("move, old group") << "UPDATE" << setsPosition("Y", 2) << move("X", "G", "B");
    // With A placed after C the group becomes B, C, A, D, so C goes from 3 to 2.
    QTest::newRow("move within group") << "UPDATE" << setsPosition("C", 2) << move("A", "G", "C");
    QTest::newRow("renumber, deep row") << "UPDATE" << "OLD.ID='B1'" << Operation([](const QString& set) {
        return RenumberAllStandardsForSet(set);
    });
    // The writes that first find what they act on still stored.
    QTest::newRow("add, numbered by its place") << "INSERT" << "NEW.Parent_ID='A'" << Operation([](const QString& set) {
        return AddStandard(set, u"A"_s, u"p"_s, std::nullopt, u"c"_s).outcome == WriteOutcome::Done;
    });
    // Going up, C changes places with B. A refusal on C's row must leave B's Position unchanged
    // too.
    QTest::newRow("one step up, the moved row") << "UPDATE" << "OLD.ID='C'" << Operation([](const QString& set) {
        return MoveStandardOneStep(set, u"C"_s, -1).outcome == WriteOutcome::Done;
    });
    // The outcome alone decides here; the count is only needed to make the call.
    QTest::newRow("delete of a set's standard") << "DELETE" << "OLD.ID='B1'" << Operation([](const QString& set) {
        qint32 deleted = 0;
        return DeleteStandardOfSet(set, u"B"_s, true, deleted) == WriteOutcome::Done;
    });
}

void TstTreeMove::failedWriteChangesNothing()
{
    QFETCH(QString, event);
    QFETCH(QString, condition);
    QFETCH(Operation, operation);
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row(u"B1"_s, u"B"_s, u"1"_s);
    // A third top-level standard, so that a move to the top level shifts rows; a group with gaps for the repair.
    s.row(u"Z"_s, QString(), u"3"_s);
    s.row(u"Q"_s, QString(), u"4"_s);
    s.row(u"q1"_s, u"Q"_s, u"2"_s);
    s.row(u"q2"_s, u"Q"_s, u"5"_s);
    s.row(u"q3"_s, u"Q"_s, u"9"_s);
    // Set before the snapshot and after the planting, so the trigger can't refuse the rows the
    // test itself needs.
    s.failWhen(event, condition);
    const QStringList before = s.snapshot();
    QVERIFY(!operation(s.setId()));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), before);
    // Without the failure the same operation goes through: the trigger hit a statement the operation needs.
    s.dropTrigger();
    QVERIFY(operation(s.setId()));
    // An operation that did nothing would pass the checks above without proving anything. This
    // makes sure that the data gives it something to change.
    QVERIFY(s.snapshot() != before);
}

namespace {

// T1, T2, T4 at the top level (a gap at 3), c1 and c2 under T2, g1 under c1.
void plantShownTree(Store& s)
{
    s.row(u"T1"_s, QString(), u"1"_s);
    s.row(u"T2"_s, QString(), u"2"_s);
    // The gap makes the neighbour above T4 the standard at 2, not one at 3: neighbours go by
    // order, not by Position minus one.
    s.row(u"T4"_s, QString(), u"4"_s);
    s.row(u"c1"_s, u"T2"_s, u"1"_s);
    s.row(u"c2"_s, u"T2"_s, u"2"_s);
    s.row(u"g1"_s, u"c1"_s, u"1"_s);
}

} // namespace

void TstTreeMove::moveGoesByTheNeighbourShown_data()
{
    QTest::addColumn<bool>("renumber"); // MoveStandardAndRenumberSet, else MoveStandardOneStep
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("shown");     // the neighbour shown on that side; null: none given
    QTest::addColumn<QString>("outcome");   // done or changed
    QTest::addColumn<QString>("neighbour"); // the one changed places with

    // Runs the same cases through both ways of moving, one that leaves the numbers alone and one
    // that renumbers the set, since both must compare the neighbour alike.
    for (const bool renumber : {false, true}) {
        const auto row = [renumber](const char* name, const char* moved, int step, const QString& shown,
                                    const char* outcome, const char* neighbour) {
            QTest::addRow("%s, %s", renumber ? "renumbered" : "typed", name)
                << renumber << QString::fromLatin1(moved) << step << shown << QString::fromLatin1(outcome)
                << QString::fromLatin1(neighbour);
        };
        row("up across a gap, the one shown", "T4", -1, u"T2"_s, "done", "T2");
        row("child down, the one shown", "c1", 1, u"c2"_s, "done", "c2");
        // The caller saw T1 above T4, but T2 is stored there. Changing places with either would
        // surprise the caller, so the outcome is Changed and no row is written.
        row("up, another shown", "T4", -1, u"T1"_s, "changed", "");
        row("down, none shown, one stored", "T2", 1, u""_s, "changed", "");
        row("up from the first, one shown", "T1", -1, u"T0"_s, "changed", "");
        row("down from the last child, one shown", "c2", 1, u"c3"_s, "changed", "");
        // Nothing lies above T1 and the caller showed nothing there, so both agree. That counts as
        // Done, with no neighbour named and nothing written.
        row("up from the first, none shown", "T1", -1, u""_s, "done", "");
        row("nothing shown to compare with", "T4", -1, QString(), "done", "T2");
    }
}

// A move changes places with the neighbour the caller showed, or writes nothing.
void TstTreeMove::moveGoesByTheNeighbourShown()
{
    QFETCH(bool, renumber);
    QFETCH(QString, moved);
    QFETCH(int, step);
    QFETCH(QString, shown);
    QFETCH(QString, outcome);
    QFETCH(QString, neighbour);
    Store s;
    plantShownTree(s);
    const QStringList before = s.snapshot();
    // Only a null string turns into "don't compare". A string that is not null is handed on, so
    // that showing no neighbour is itself compared with what is stored.
    const std::optional<QString> shownNeighbour = shown.isNull() ? std::nullopt : std::optional(shown);

    const MovedStandard done = renumber ? MoveStandardAndRenumberSet(s.setId(), moved, step, shownNeighbour)
                                        : MoveStandardOneStep(s.setId(), moved, step, shownNeighbour);

    QCOMPARE(done.outcome, outcome == u"done"_s ? WriteOutcome::Done : WriteOutcome::Changed);
    QCOMPARE(done.neighbourId, neighbour);
    QVERIFY(!s.db().InTransaction());
    // Covers two cases, a refused move and a move with nowhere to go. Neither may write, not even
    // to close the gap at 3.
    if (neighbour.isEmpty()) {
        QCOMPARE(s.snapshot(), before);
        return;
    }
    // Now on the neighbour's other side.
    const QStringList group = s.group(s.column(moved, u"Parent_ID"_s));
    // For T4 up past T2 the group becomes T1, T4, T2 and 1 equals 2 - 1; for c1 down past c2 it
    // becomes c2, c1 and 1 equals 0 + 1.
    QCOMPARE(group.indexOf(moved), group.indexOf(neighbour) + step);
}

void TstTreeMove::deleteGoesByTheSubtreeShown_data()
{
    QTest::addColumn<bool>("renumber");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QStringList>("shown"); // "ID kind children..." (kind: none, closed, open or unknown); empty:
                                            // none given
    QTest::addColumn<int>("count");         // standards deleted; 0: Changed, nothing deleted

    for (const bool renumber : {false, true}) {
        const auto row = [renumber](const char* name, const char* deleted, const QStringList& shown, int count) {
            QTest::addRow("%s, %s", renumber ? "renumbered" : "typed", name)
                << renumber << QString::fromLatin1(deleted) << shown << count;
        };
        // As shown: what was under a closed row, or under a row not shown yet, goes with it uncompared.
        row("closed, children stored", "T2", {u"T2 closed"_s}, 4);
        // The children are compared as a set, so their order doesn't matter. All four rows go: T2,
        // c1, c2 and g1, the last unseen under the closed c1.
        row("open, its children in another order", "T2", {u"T2 open c2 c1"_s, u"c1 closed"_s, u"c2 none"_s}, 4);
        row("plain, none stored", "T4", {u"T4 none"_s}, 1);
        row("not shown yet", "T2", {u"T2 unknown"_s}, 4);
        row("nothing given to compare with", "T2", {}, 4);
        // Not as shown: nothing is deleted.
        row("plain, children stored", "T2", {u"T2 none"_s}, 0);
        // A closed row claims that there are children the caller hasn't opened. T4 has none, so
        // the claim is out of date.
        row("closed, none stored", "T4", {u"T4 closed"_s}, 0);
        row("open, a child not shown", "T2", {u"T2 open c1"_s, u"c1 closed"_s}, 0);
        row("open, a child shown not stored", "T2", {u"T2 open c1 c2 c3"_s, u"c1 closed"_s, u"c2 none"_s}, 0);
        // T2's own children match; the difference is one level down, where c1 was shown without
        // children but g1 is stored under it. The comparison has to follow the open rows, not stop
        // at the top.
        row("open, a child shown plain has children", "T2", {u"T2 open c1 c2"_s, u"c1 none"_s, u"c2 none"_s}, 0);
    }
}

// A deletion takes the standard and what the caller showed under it, or nothing.
void TstTreeMove::deleteGoesByTheSubtreeShown()
{
    QFETCH(bool, renumber);
    QFETCH(QString, deleted);
    QFETCH(QStringList, shown);
    QFETCH(int, count);
    using Kind = ShownChildren::Kind;
    // The kind words used in the data rows must be among these four: value() returns a default
    // Kind for an unknown word instead of failing.
    static const QHash<QString, Kind> kinds{
        {u"none"_s, Kind::None}, {u"closed"_s, Kind::Closed}, {u"open"_s, Kind::Open}, {u"unknown"_s, Kind::Unknown}};
    std::optional<ShownSubtree> subtree;
    // An empty list leaves the optional unset, meaning nothing to compare with. An empty map would
    // be a different statement.
    if (!shown.isEmpty()) {
        subtree.emplace();
        for (const QString& entry : shown) {
            // "T2 open c2 c1" becomes the key T2 with the kind Open and the children c2 and c1.
            // With just two words the list of children is empty.
            const QStringList words = entry.split(u' ');
            (*subtree)[words.at(0)] = {kinds.value(words.at(1)), words.mid(2)};
        }
    }
    Store s;
    plantShownTree(s);
    const QStringList before = s.snapshot();
    // Starts at a value no deletion can report, so the 0 expected with Changed proves that the
    // call set the count itself.
    qint32 done = -1;

    const WriteOutcome outcome = DeleteStandardOfSet(s.setId(), deleted, renumber, done, subtree);

    QCOMPARE(outcome, count > 0 ? WriteOutcome::Done : WriteOutcome::Changed);
    QCOMPARE(done, count);
    QVERIFY(!s.db().InTransaction());
    // Six rows are planted: deleting T2 and what is under it leaves 2, deleting T4 leaves 5.
    if (count == 0)
        QCOMPARE(s.snapshot(), before);
    else
        QCOMPARE(s.count(), 6 - count);
}

// Runs the tests with a core application and no GUI. The include after it is needed because the
// Q_OBJECT class is defined in a source file, whose generated code has to be compiled in here.
QTEST_GUILESS_MAIN(TstTreeMove)
#include "tst_treemove.moc"
