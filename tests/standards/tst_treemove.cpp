// Deleting subtrees, moving standards and closing the gaps in sibling groups, including failures injected into
// each write.
#include "tests/standards/tst_tree_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TreeFixture::Store;

using Operation = std::function<bool(const QString& setId)>;
Q_DECLARE_METATYPE(Operation)

class TstTreeMove : public QObject {
    Q_OBJECT
private slots:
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
};

void TstTreeMove::repairMakesGroupDense_data()
{
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("order"); // of the planted rows r0, r1, … after the repair; "*" for tied rows
    QTest::newRow("2, 5, 5, 9") << QStringList{u"2"_s, u"5"_s, u"5"_s, u"9"_s} << QStringList{u"r0"_s, u"*"_s, u"*"_s, u"r3"_s};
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
    QVERIFY(RepairHeadingIDsForParent(s.setId(), u"P"_s, true));
    QVERIFY(!s.db().InTransaction());
    QStringList dense;
    for (int i = 1; i <= headings.size(); ++i)
        dense << QString::number(i);
    QCOMPARE(s.headings(u"P"_s), dense);
    // Rows with equal Positions keep the database's order among them: which one comes first is not fixed here.
    QStringList group = s.group(u"P"_s);
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i) == u'*')
            group[i] = QStringLiteral("*");
    }
    QCOMPARE(group, order);
}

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
    QVERIFY(s.db().Execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF HeadingID ON Standards "
                                          "WHEN OLD.ID IN ('r0', 'r1') BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QVERIFY(RepairHeadingIDsForParent(s.setId(), u"P"_s, true));
    QCOMPARE(s.headings(u"P"_s), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
}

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
    for (const char* id : {"a", "b", "c", "d"})
        s.row(QString::fromLatin1(id), u"P"_s, QString::number(id[0] - 'a' + 1));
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
    QCOMPARE(DeleteStandardWithChildren(u"T2"_s), 5);
    QCOMPARE(s.count(), 2);
    QCOMPARE(s.group(QString()), (QStringList{u"T1"_s, u"T3"_s}));
    QCOMPARE(s.headings(QString()), (QStringList{u"1"_s, u"2"_s}));
}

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
    QVERIFY(timer.elapsed() < 60000);
    QCOMPARE(s.count(), 1);
}

void TstTreeMove::moveExamples_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<QString>("newParent");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("groupG");
    QTest::addColumn<QStringList>("groupP");
    const QStringList untouchedP{u"Y0"_s, u"X"_s, u"Y"_s};
    QTest::newRow("A after C") << u"A"_s << u"G"_s << u"C"_s << QStringList{u"B"_s, u"C"_s, u"A"_s, u"D"_s} << untouchedP;
    QTest::newRow("D after B") << u"D"_s << u"G"_s << u"B"_s << QStringList{u"A"_s, u"B"_s, u"D"_s, u"C"_s} << untouchedP;
    QTest::newRow("C before first") << u"C"_s << u"G"_s << u"A"_s << QStringList{u"C"_s, u"A"_s, u"B"_s, u"D"_s} << untouchedP;
    QTest::newRow("B after last") << u"B"_s << u"G"_s << u"D"_s << QStringList{u"A"_s, u"C"_s, u"D"_s, u"B"_s} << untouchedP;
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
    QVERIFY(UpdateParentAndPosition(s.setId(), moved, newParent, target));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.group(u"G"_s), groupG);
    QCOMPARE(s.group(u"P"_s), groupP);
    QStringList dense;
    for (int i = 1; i <= groupG.size(); ++i)
        dense << QString::number(i);
    QCOMPARE(s.headings(u"G"_s), dense);
    dense = dense.mid(0, groupP.size());
    QCOMPARE(s.headings(u"P"_s), dense);
    QCOMPARE(s.column(moved, u"Parent_ID"_s), newParent);
    QCOMPARE(s.group(QString()), (QStringList{u"G"_s, u"P"_s}));
}

void TstTreeMove::moveToDeeperLevelKeepsChildrenLevels()
{
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row(u"X1"_s, u"X"_s, u"1"_s);
    s.db().Execute(u"UPDATE Standards SET Level=2 WHERE ID='X1'"_s);
    s.db().Commit();
    // X (depth 2) goes under A (depth 2) as the only child: after the only member.
    s.row(u"A1"_s, u"A"_s, u"1"_s);
    QVERIFY(UpdateParentAndPosition(s.setId(), u"X"_s, u"A"_s, u"A1"_s));
    QCOMPARE(s.column(u"X"_s, u"Level"_s), QStringLiteral("3"));
    QCOMPARE(s.group(u"A"_s), (QStringList{u"A1"_s, u"X"_s}));
    QCOMPARE(s.column(u"X1"_s, u"Parent_ID"_s), QStringLiteral("X"));
    QCOMPARE(s.column(u"X1"_s, u"Level"_s), QStringLiteral("2"));
    QCOMPARE(GetLevelForId(u"X1"_s), 4);
}

void TstTreeMove::moveToTopLevel()
{
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row(u"elsewhere"_s, QString(), u"1"_s, SqlValue(), u"other-set-0001"_s);
    QVERIFY(UpdateParentAndPosition(s.setId(), u"X"_s, QString(), u"P"_s));
    QVERIFY(s.isNull(u"X"_s, u"Parent_ID"_s));
    QCOMPARE(s.column(u"X"_s, u"Level"_s), QStringLiteral("1"));
    QCOMPARE(s.group(QString()), (QStringList{u"G"_s, u"P"_s, u"X"_s}));
    QCOMPARE(s.headings(QString()), (QStringList{u"1"_s, u"2"_s, u"3"_s}));
    QCOMPARE(s.group(u"P"_s), (QStringList{u"Y0"_s, u"Y"_s}));
    QCOMPARE(s.column(u"elsewhere"_s, u"HeadingID"_s), QStringLiteral("1"));
    // And back to the head of a group under a parent.
    QVERIFY(UpdateParentAndPosition(s.setId(), u"X"_s, u"P"_s, u"Y0"_s));
    QCOMPARE(s.group(u"P"_s), (QStringList{u"X"_s, u"Y0"_s, u"Y"_s}));
    QCOMPARE(s.group(QString()), (QStringList{u"G"_s, u"P"_s}));
}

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
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), before);
}

// Each write with a failure injected into one of its statements: it reports failure, ends the transaction and
// leaves every row as it was.
void TstTreeMove::failedWriteChangesNothing_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<Operation>("operation");
    const auto move = [](const char* moved, const char* parent, const char* target) {
        return Operation([=](const QString& set) { return UpdateParentAndPosition(set, QString::fromLatin1(moved), QString::fromLatin1(parent),
                                           QString::fromLatin1(target)); });
    };
    QTest::newRow("add root") << "INSERT" << "1" << Operation([](const QString& set) {
        return !AddRoot(set, u"p"_s, u"n"_s, u"c"_s).isEmpty();
    });
    QTest::newRow("add child") << "INSERT" << "NEW.Parent_ID='A'" << Operation([](const QString& set) {
        return !AddChild(set, u"A"_s, u"p"_s, u"n"_s, u"c"_s).isEmpty();
    });
    QTest::newRow("update") << "UPDATE" << "OLD.ID='B'" << Operation([](const QString&) {
        return UpdateStandard(u"B"_s, u"p"_s, u"n"_s, u"c"_s) == WriteOutcome::Done;
    });
    QTest::newRow("delete, deep row") << "DELETE" << "OLD.ID='B1'" << Operation([](const QString&) {
        return DeleteStandardWithChildren(u"G"_s) != 0;
    });
    QTest::newRow("delete, closing the gap") << "UPDATE" << "OLD.ID='D'" << Operation([](const QString&) {
        return DeleteStandardWithChildren(u"B"_s) != 0;
    });
    QTest::newRow("repair, third row") << "UPDATE" << "OLD.ID='q3'" << Operation([](const QString& set) {
        return RepairHeadingIDsForParent(set, u"Q"_s, true);
    });
    // The row gets this Position from the statement under test and from no other statement of the move.
    const auto setsPosition = [](const char* id, int position) {
        return QStringLiteral("OLD.ID='%1' AND CAST(NEW.HeadingID AS INTEGER)=%2").arg(QLatin1StringView(id)).arg(position);
    };
    QTest::newRow("move, shift") << "UPDATE" << setsPosition("D", 6) << move("X", "G", "B");
    QTest::newRow("move, shift at top level") << "UPDATE" << setsPosition("P", 4) << move("X", "", "P");
    QTest::newRow("move, the moved row") << "UPDATE" << "OLD.ID='X' AND NEW.Parent_ID IS NOT OLD.Parent_ID"
                                         << move("X", "G", "B");
    QTest::newRow("move, new group") << "UPDATE" << setsPosition("D", 5) << move("X", "G", "B");
    QTest::newRow("move, old group") << "UPDATE" << setsPosition("Y", 2) << move("X", "G", "B");
    QTest::newRow("move within group") << "UPDATE" << setsPosition("C", 2) << move("A", "G", "C");
    QTest::newRow("renumber, deep row") << "UPDATE" << "OLD.ID='B1'" << Operation([](const QString& set) {
        return RenumberAllStandardsForSet(set);
    });
    // The writes that first find what they act on still stored.
    QTest::newRow("add, numbered by its place") << "INSERT" << "NEW.Parent_ID='A'" << Operation([](const QString& set) {
        return AddStandard(set, u"A"_s, u"p"_s, std::nullopt, u"c"_s).outcome == WriteOutcome::Done;
    });
    QTest::newRow("one step up, the moved row") << "UPDATE" << "OLD.ID='C'" << Operation([](const QString& set) {
        return MoveStandardOneStep(set, u"C"_s, -1).outcome == WriteOutcome::Done;
    });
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
    s.failWhen(event, condition);
    const QStringList before = s.snapshot();
    QVERIFY(!operation(s.setId()));
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.snapshot(), before);
    // Without the failure the same operation goes through: the trigger hit a statement the operation needs.
    s.dropTrigger();
    QVERIFY(operation(s.setId()));
    QVERIFY(s.snapshot() != before);
}

QTEST_GUILESS_MAIN(TstTreeMove)
#include "tst_treemove.moc"
