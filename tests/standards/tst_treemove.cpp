// Deleting subtrees, moving standards and closing the gaps in sibling groups, including failures injected into
// each write.
#include "tests/standards/tst_tree_fixture.h"

#include <QElapsedTimer>
#include <QTest>

#include <functional>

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
    QTest::newRow("2, 5, 5, 9") << QStringList{"2", "5", "5", "9"} << QStringList{"r0", "*", "*", "r3"};
    QTest::newRow("integer order") << QStringList{"10", "9", "1"} << QStringList{"r2", "r1", "r0"};
    // Not a number: counts as 0, so it comes first.
    QTest::newRow("text") << QStringList{"3", "x", "07"} << QStringList{"r1", "r0", "r2"};
}

void TstTreeMove::repairMakesGroupDense()
{
    QFETCH(QStringList, headings);
    QFETCH(QStringList, order);
    Store s;
    s.row("P", QString(), "1");
    for (int i = 0; i < headings.size(); ++i)
        s.row(QStringLiteral("r%1").arg(i), "P", headings.at(i));
    QVERIFY(RepairHeadingIDsForParent(s.setId(), "P", true));
    QVERIFY(!s.db().InTransaction());
    QStringList dense;
    for (int i = 1; i <= headings.size(); ++i)
        dense << QString::number(i);
    QCOMPARE(s.headings("P"), dense);
    // Rows with equal Positions keep the database's order among them: which one comes first is not fixed here.
    QStringList group = s.group("P");
    for (int i = 0; i < order.size(); ++i) {
        if (order.at(i) == u'*')
            group[i] = QStringLiteral("*");
    }
    QCOMPARE(group, order);
}

void TstTreeMove::repairOfEmptyGroup()
{
    Store s;
    s.row("T", QString(), "3");
    const QStringList before = s.snapshot();
    QVERIFY(RepairHeadingIDsForParent(s.setId(), "T", true));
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
    s.row("P", QString(), "1");
    s.row("r0", "P", "1");
    s.row("r1", "P", "2");
    s.row("r2", "P", "4");
    QVERIFY(s.db().Execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE OF HeadingID ON Standards "
                                          "WHEN OLD.ID IN ('r0', 'r1') BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    QVERIFY(RepairHeadingIDsForParent(s.setId(), "P", true));
    QCOMPARE(s.headings("P"), (QStringList{"1", "2", "3"}));
}

void TstTreeMove::repairOfTopLevelStaysInItsSet()
{
    Store s;
    s.row("mine", QString(), "4");
    s.row("theirs", QString(), "4", SqlValue(), "other-set-0001");
    QVERIFY(RepairHeadingIDsForParent(s.setId(), QString(), true));
    QCOMPARE(s.column("mine", "HeadingID"), QStringLiteral("1"));
    QCOMPARE(s.column("theirs", "HeadingID"), QStringLiteral("4"));
}

void TstTreeMove::deleteLeafClosesGap()
{
    Store s;
    s.row("P", QString(), "1");
    for (const char* id : {"a", "b", "c", "d"})
        s.row(id, "P", QString::number(id[0] - 'a' + 1));
    QCOMPARE(DeleteStandardWithChildren("b"), 1);
    QVERIFY(!s.db().InTransaction());
    QCOMPARE(s.group("P"), (QStringList{"a", "c", "d"}));
    QCOMPARE(s.headings("P"), (QStringList{"1", "2", "3"}));
}

void TstTreeMove::deleteCountsWholeSubtree()
{
    Store s;
    s.row("T1", QString(), "1");
    s.row("T2", QString(), "2");
    s.row("T3", QString(), "3");
    s.row("c1", "T2", "1");
    s.row("c2", "T2", "2");
    s.row("g1", "c1", "1");
    s.row("g2", "c2", "1");
    QCOMPARE(DeleteStandardWithChildren("T2"), 5);
    QCOMPARE(s.count(), 2);
    QCOMPARE(s.group(QString()), (QStringList{"T1", "T3"}));
    QCOMPARE(s.headings(QString()), (QStringList{"1", "2"}));
}

void TstTreeMove::deleteOnlyTopLevelStandard()
{
    Store s;
    s.row("T", QString(), "1");
    s.row("c", "T", "1");
    s.row("g", "c", "1");
    s.row("kept", QString(), "1", SqlValue(), "other-set-0001");
    QCOMPARE(DeleteStandardWithChildren("T"), 3);
    QCOMPARE(s.group(QString()), QStringList());
    QCOMPARE(s.count(), 1);
}

void TstTreeMove::deleteInsideLoopOfLinks()
{
    Store s;
    s.row("T", QString(), "1");
    s.row("A", "B", "1");
    s.row("B", "A", "1");
    s.row("under", "A", "2");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(DeleteStandardWithChildren("A"), 3);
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
    const QStringList untouchedP{"Y0", "X", "Y"};
    QTest::newRow("A after C") << "A" << "G" << "C" << QStringList{"B", "C", "A", "D"} << untouchedP;
    QTest::newRow("D after B") << "D" << "G" << "B" << QStringList{"A", "B", "D", "C"} << untouchedP;
    QTest::newRow("C before first") << "C" << "G" << "A" << QStringList{"C", "A", "B", "D"} << untouchedP;
    QTest::newRow("B after last") << "B" << "G" << "D" << QStringList{"A", "C", "D", "B"} << untouchedP;
    QTest::newRow("X before B") << "X" << "G" << "B" << QStringList{"A", "X", "B", "C", "D"}
                                << QStringList{"Y0", "Y"};
    QTest::newRow("X before first") << "X" << "G" << "A" << QStringList{"X", "A", "B", "C", "D"}
                                    << QStringList{"Y0", "Y"};
    QTest::newRow("X after last") << "X" << "G" << "D" << QStringList{"A", "B", "C", "D", "X"}
                                  << QStringList{"Y0", "Y"};
    QTest::newRow("itself as target") << "B" << "G" << "B" << QStringList{"A", "B", "C", "D"} << untouchedP;
    QTest::newRow("last onto last") << "D" << "G" << "D" << QStringList{"A", "B", "C", "D"} << untouchedP;
    QTest::newRow("first onto first") << "A" << "G" << "A" << QStringList{"A", "B", "C", "D"} << untouchedP;
    QTest::newRow("unknown target") << "X" << "G" << "nobody" << QStringList{"X", "A", "B", "C", "D"}
                                    << QStringList{"Y0", "Y"};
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
    QCOMPARE(s.group("G"), groupG);
    QCOMPARE(s.group("P"), groupP);
    QStringList dense;
    for (int i = 1; i <= groupG.size(); ++i)
        dense << QString::number(i);
    QCOMPARE(s.headings("G"), dense);
    dense = dense.mid(0, groupP.size());
    QCOMPARE(s.headings("P"), dense);
    QCOMPARE(s.column(moved, "Parent_ID"), newParent);
    QCOMPARE(s.group(QString()), (QStringList{"G", "P"}));
}

void TstTreeMove::moveToDeeperLevelKeepsChildrenLevels()
{
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row("X1", "X", "1");
    s.db().Execute("UPDATE Standards SET Level=2 WHERE ID='X1'");
    s.db().Commit();
    // X (depth 2) goes under A (depth 2) as the only child: after the only member.
    s.row("A1", "A", "1");
    QVERIFY(UpdateParentAndPosition(s.setId(), "X", "A", "A1"));
    QCOMPARE(s.column("X", "Level"), QStringLiteral("3"));
    QCOMPARE(s.group("A"), (QStringList{"A1", "X"}));
    QCOMPARE(s.column("X1", "Parent_ID"), QStringLiteral("X"));
    QCOMPARE(s.column("X1", "Level"), QStringLiteral("2"));
    QCOMPARE(GetLevelForId("X1"), 4);
}

void TstTreeMove::moveToTopLevel()
{
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row("elsewhere", QString(), "1", SqlValue(), "other-set-0001");
    QVERIFY(UpdateParentAndPosition(s.setId(), "X", QString(), "P"));
    QVERIFY(s.isNull("X", "Parent_ID"));
    QCOMPARE(s.column("X", "Level"), QStringLiteral("1"));
    QCOMPARE(s.group(QString()), (QStringList{"G", "P", "X"}));
    QCOMPARE(s.headings(QString()), (QStringList{"1", "2", "3"}));
    QCOMPARE(s.group("P"), (QStringList{"Y0", "Y"}));
    QCOMPARE(s.column("elsewhere", "HeadingID"), QStringLiteral("1"));
    // And back to the head of a group under a parent.
    QVERIFY(UpdateParentAndPosition(s.setId(), "X", "P", "Y0"));
    QCOMPARE(s.group("P"), (QStringList{"X", "Y0", "Y"}));
    QCOMPARE(s.group(QString()), (QStringList{"G", "P"}));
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
    s.row("B1", "B", "1");
    const QStringList before = s.snapshot();
    QVERIFY(!UpdateParentAndPosition(s.setId(), "G", newParent, "B1"));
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
        return Operation([=](const QString& set) { return UpdateParentAndPosition(set, moved, parent, target); });
    };
    QTest::newRow("add root") << "INSERT" << "1" << Operation([](const QString& set) {
        return !AddRoot(set, "p", "n", "c").isEmpty();
    });
    QTest::newRow("add child") << "INSERT" << "NEW.Parent_ID='A'" << Operation([](const QString& set) {
        return !AddChild(set, "A", "p", "n", "c").isEmpty();
    });
    QTest::newRow("update") << "UPDATE" << "OLD.ID='B'" << Operation([](const QString&) {
        return UpdateStandard("B", "p", "n", "c");
    });
    QTest::newRow("delete, deep row") << "DELETE" << "OLD.ID='B1'" << Operation([](const QString&) {
        return DeleteStandardWithChildren("G") != 0;
    });
    QTest::newRow("delete, closing the gap") << "UPDATE" << "OLD.ID='D'" << Operation([](const QString&) {
        return DeleteStandardWithChildren("B") != 0;
    });
    QTest::newRow("repair, third row") << "UPDATE" << "OLD.ID='q3'" << Operation([](const QString& set) {
        return RepairHeadingIDsForParent(set, "Q", true);
    });
    // The row gets this Position from the statement under test and from no other statement of the move.
    const auto setsPosition = [](const char* id, int position) {
        return QStringLiteral("OLD.ID='%1' AND CAST(NEW.HeadingID AS INTEGER)=%2").arg(id).arg(position);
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
}

void TstTreeMove::failedWriteChangesNothing()
{
    QFETCH(QString, event);
    QFETCH(QString, condition);
    QFETCH(Operation, operation);
    Store s;
    TreeFixture::plantMoveGroups(s);
    s.row("B1", "B", "1");
    // A third top-level standard, so that a move to the top level shifts rows; a group with gaps for the repair.
    s.row("Z", QString(), "3");
    s.row("Q", QString(), "4");
    s.row("q1", "Q", "2");
    s.row("q2", "Q", "5");
    s.row("q3", "Q", "9");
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
