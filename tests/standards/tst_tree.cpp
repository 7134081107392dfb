// Reads of the standards tree, adding standards and editing their texts.
#include "tests/standards/tst_tree_fixture.h"

#include "platform/Clock.h"
#include "platform/RuntimeException.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <limits>

using namespace ModStandardsDb;
using TreeFixture::Store;

class TstTree : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Clock::setNowSource(nullptr); }

    void chainDepthAndParent();
    void childCount();
    void emptySetGroup();
    void integerOrderOfPositions();
    void standardAtPosition();
    void recordOfUnknownId();
    void newestChildIsTheOneAddedLast();
    void quotesInIds();
    void positionsBeyond32BitsAreClamped();
    void loopOfParentLinksEndsTheWalks();
    void withoutConnection();

    void addRootAndChild();
    void addChildAfterGapAndAtIntegerEnd();
    void addChildRefusesEmptyParent();
    void titleRule_data();
    void titleRule();
    void updateStandard();
    void updateUnknownIdChangesNothing();
};

void TstTree::chainDepthAndParent()
{
    Store s;
    for (const char* top : {"T1", "T2", "T3"})
        s.row(top, QString(), QString(top).right(1));
    s.row("C1", "T3", "1");
    s.row("C2", "T3", "2");
    s.row("G1", "C1", "1");
    s.row("G2", "C1", "2");
    // The Level column is never read for depth: a wrong value there changes nothing.
    s.db().Execute("UPDATE Standards SET Level=9");
    s.db().Commit();

    QCOMPARE(GetParentId("T3"), QString());
    QCOMPARE(GetLevelForId("T3"), 1);
    QCOMPARE(GetHeadingIdChainForId("T3"), QList<qint32>{3});
    QCOMPARE(GetParentId("G2"), QStringLiteral("C1"));
    QCOMPARE(GetLevelForId("G2"), 3);
    QCOMPARE(GetHeadingIdChainForId("G2"), (QList<qint32>{3, 1, 2}));
    QCOMPARE(GetHeadingIdChainForId(QString()), QList<qint32>());
    QCOMPARE(GetHeadingId("C2"), 2);
    QCOMPARE(GetLevelForId("nobody"), 1);
    QCOMPARE(GetParentId("nobody"), QString());
}

void TstTree::childCount()
{
    Store s;
    s.row("T", QString(), "1");
    s.row("L", QString(), "2");
    s.row("C1", "T", "1");
    s.row("C2", "T", "2");
    s.row("GC", "C1", "1");
    QCOMPARE(GetChildCount("T"), 2);
    QCOMPARE(GetChildCount("L"), 0);
    // Top-level rows have a NULL parent, not an empty one.
    QCOMPARE(GetChildCount(QString()), 0);
}

void TstTree::emptySetGroup()
{
    Store s;
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), QString()), 0);
    QCOMPARE(GetLastChildForParent(s.setId(), QString()), QString());
    QCOMPARE(GetNewestChild(s.setId(), QString()), QString());
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), "nobody"), 0);
}

void TstTree::integerOrderOfPositions()
{
    Store s;
    s.row("P", QString(), "1");
    s.row("nine", "P", "9");
    s.row("ten", "P", "10");
    s.row("topTen", QString(), "10");
    s.row("topNine", QString(), "9");
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), "P"), 10);
    QCOMPARE(GetLastChildForParent(s.setId(), "P"), QStringLiteral("ten"));
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), QString()), 10);
    QCOMPARE(GetLastChildForParent(s.setId(), QString()), QStringLiteral("topTen"));
    // Another set's rows are not part of this set's groups.
    s.row("elsewhere", QString(), "50", SqlValue(), "other-set-0001");
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), QString()), 10);
}

void TstTree::standardAtPosition()
{
    Store s;
    s.row("P", QString(), "1", QStringLiteral("pre"));
    s.row("first", "P", "1");
    s.row("padded", "P", "05");
    const auto found = GetStandardAtHeadingIdForParent(s.setId(), QString(), 1);
    QVERIFY(found.has_value());
    QCOMPARE(found->ID, QStringLiteral("P"));
    QCOMPARE(found->Prefix, QStringLiteral("pre"));
    QCOMPARE(found->ParentID, QString());
    QCOMPARE(GetStandardAtHeadingIdForParent(s.setId(), "P", 1)->ID, QStringLiteral("first"));
    QVERIFY(!GetStandardAtHeadingIdForParent(s.setId(), "P", 0));
    QVERIFY(!GetStandardAtHeadingIdForParent(s.setId(), "P", 7));
    // The stored text is compared for this lookup, while the Position reads it as a number.
    QVERIFY(!GetStandardAtHeadingIdForParent(s.setId(), "P", 5));
    QCOMPARE(GetHeadingId("padded"), 5);
}

void TstTree::recordOfUnknownId()
{
    Store s;
    s.row("T", QString(), "10");
    const auto record = GetDatabaseStandardForId("T");
    QVERIFY(record);
    QCOMPARE(record->HeadingID, QStringLiteral("10"));
    QCOMPARE(record->Abbreviation, s.setId());
    const auto none = GetDatabaseStandardForId("nobody");
    QVERIFY(none);
    QCOMPARE(none->ID, QString());
    QCOMPARE(none->Level, 0);
}

void TstTree::newestChildIsTheOneAddedLast()
{
    Store s;
    QDateTime now(QDate(2024, 5, 1), QTime(10, 0, 0));
    Clock::setNowSource([&now] { return now; });
    const QString first = AddRoot(s.setId(), QString(), "1.", QString());
    now = now.addSecs(5);
    const QString second = AddRoot(s.setId(), QString(), "2.", QString());
    now = now.addSecs(5);
    QCOMPARE(GetNewestChild(s.setId(), QString()), second);
    QVERIFY(UpdateStandard(first, "X", "9.", "edited"));
    QCOMPARE(GetNewestChild(s.setId(), QString()), second);
    QCOMPARE(s.column(first, "LastUpdated"), QStringLiteral("2024-05-01 10:00:00"));
}

void TstTree::quotesInIds()
{
    Store s;
    s.row("it's", QString(), "1");
    s.row("child's", "it's", "1");
    s.row("other", "child's", "1", QStringLiteral("O'Neill"), "set'x");
    QCOMPARE(GetChildCount("it's"), 1);
    QCOMPARE(GetParentId("child's"), QStringLiteral("it's"));
    QCOMPARE(GetLevelForId("other"), 3);
    QCOMPARE(GetHeadingIdChainForId("other"), (QList<qint32>{1, 1, 1}));
    QCOMPARE(GetLastChildForParent(s.setId(), "it's"), QStringLiteral("child's"));
    QCOMPARE(GetHighestHeadingPositionForId("set'x", "child's"), 1);
    QCOMPARE(GetNewestChild("set'x", "child's"), QStringLiteral("other"));
    QCOMPARE(GetStandardAtHeadingIdForParent("set'x", "child's", 1)->Prefix, QStringLiteral("O'Neill"));
    const QString added = AddChild(s.setId(), "it's", "p'", "n'", "c'");
    QCOMPARE(s.column(added, "Title"), QStringLiteral("p'n'"));
    QCOMPARE(s.column(added, "Content"), QStringLiteral("c'"));
}

void TstTree::positionsBeyond32BitsAreClamped()
{
    Store s;
    s.row("P", QString(), "1");
    s.row("huge", "P", "4294967297"); // 2^32 + 1: wrapping would read it as 1
    s.row("small", "P", "3");
    s.row("negative", QString(), "-4294967297");
    QCOMPARE(GetHeadingId("huge"), std::numeric_limits<qint32>::max());
    QCOMPARE(GetHeadingId("negative"), std::numeric_limits<qint32>::min());
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), "P"), std::numeric_limits<qint32>::max());
    QCOMPARE(GetLastChildForParent(s.setId(), "P"), QStringLiteral("huge"));
    QCOMPARE(GetHeadingIdChainForId("huge"), (QList<qint32>{1, std::numeric_limits<qint32>::max()}));
    // The next child still lands after the huge one.
    const QString added = AddChild(s.setId(), "P", QString(), QString(), QString());
    QCOMPARE(s.column(added, "HeadingID"), QStringLiteral("2147483648"));
    QCOMPARE(GetLastChildForParent(s.setId(), "P"), QStringLiteral("huge"));
    QCOMPARE(s.group("P"), (QStringList{"small", added, "huge"}));
}

void TstTree::loopOfParentLinksEndsTheWalks()
{
    Store s;
    // A two-standard loop and a standard that is its own parent, as an imported file may hold them.
    s.row("A", "B", "1");
    s.row("B", "A", "2");
    s.row("Self", "Self", "3");
    s.row("Below", "A", "4");
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(GetLevelForId("A"), 2);
    QCOMPARE(GetLevelForId("Self"), 1);
    QCOMPARE(GetLevelForId("Below"), 3);
    QCOMPARE(GetHeadingIdChainForId("A"), (QList<qint32>{2, 1}));
    QCOMPARE(GetHeadingIdChainForId("Self"), QList<qint32>{3});
    QCOMPARE(GetHeadingIdChainForId("Below"), (QList<qint32>{2, 1, 4}));
    QCOMPARE(GetNumberStringForId(s.setId(), "Below"), QStringLiteral("2.1.4."));
    const QString child = AddChild(s.setId(), "A", QString(), QString(), QString());
    QCOMPARE(s.column(child, "Level"), QStringLiteral("3"));
    // Moving into the loop ends too; moving one member under the other is a move under a descendant.
    s.row("Free", QString(), "1");
    QVERIFY(UpdateParentAndPosition(s.setId(), "Free", "A", "Below"));
    QCOMPARE(s.column("Free", "Level"), QStringLiteral("3"));
    QVERIFY(!UpdateParentAndPosition(s.setId(), "A", "B", "Free"));
    QCOMPARE(s.column("A", "Parent_ID"), QStringLiteral("B"));
    QVERIFY2(timer.elapsed() < 60000, "the walks must end");
}

void TstTree::withoutConnection()
{
    TestSupport::ScopedStandardsStore store;
    // A shared folder below a plain file can never be made: there is no database.
    QFile blocker(QDir(store.sharedFolder()).filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MachineSettings::setOverride("SharedDocumentsFolder", blocker.fileName() + "/shared");
    QVERIFY(!GetStandardsDatabase());

    QCOMPARE(GetChildCount("x"), 0);
    QCOMPARE(GetHighestHeadingPositionForId("s", "x"), 0);
    QCOMPARE(GetLastChildForParent("s", "x"), QString());
    QCOMPARE(GetParentId("x"), QString());
    QVERIFY(!GetStandardAtHeadingIdForParent("s", "x", 1));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetDatabaseStandardForId("x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetHeadingId("x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetHeadingIdChainForId("x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetLevelForId("x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetNewestChild("s", "x"));

    QCOMPARE(AddRoot("s", "p", "n", "c"), QString());
    QCOMPARE(AddChild("s", "x", "p", "n", "c"), QString());
    QVERIFY(!UpdateStandard("x", "p", "n", "c"));
    QCOMPARE(DeleteStandardWithChildren("x"), 0);
    QVERIFY(!RepairHeadingIDsForParent("s", QString(), true));
    QVERIFY(!UpdateParentAndPosition("s", "x", QString(), "y"));
    QVERIFY(!RenumberAllStandardsForSet("s"));
}

void TstTree::addRootAndChild()
{
    Store s;
    Clock::setNowSource([] { return QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)); });
    const QString root = AddRoot(s.setId(), "R ", "1.", "root text");
    QCOMPARE(root.size(), 36);
    QCOMPARE(s.column(root, "HeadingID"), QStringLiteral("1"));
    QCOMPARE(s.column(root, "Level"), QStringLiteral("1"));
    QVERIFY(s.isNull(root, "Parent_ID"));
    QCOMPARE(s.column(root, "Group_ID"), root);
    QCOMPARE(s.column(root, "Abbreviation"), s.setId());
    QCOMPARE(s.column(root, "LastUpdated"), QStringLiteral("2024-02-03 04:05:06"));
    QCOMPARE(s.column(root, "Title"), QStringLiteral("R 1."));
    QCOMPARE(s.column(root, "Content"), QStringLiteral("root text"));
    QCOMPARE(s.column(root, "Prefix"), QStringLiteral("R "));
    QCOMPARE(s.column(root, "Number"), QStringLiteral("1."));
    for (const char* never : {"Grade", "Subject", "Year"})
        QVERIFY(s.isNull(root, never));

    const QString child = AddChild(s.setId(), root, QString(), "1.1.", QString());
    QCOMPARE(s.column(child, "HeadingID"), QStringLiteral("1"));
    QCOMPARE(s.column(child, "Level"), QStringLiteral("2"));
    QCOMPARE(s.column(child, "Parent_ID"), root);
    QCOMPARE(s.column(child, "Group_ID"), child);
    const QString grandchild = AddChild(s.setId(), child, QString(), QString(), QString());
    QCOMPARE(s.column(grandchild, "Level"), QStringLiteral("3"));
    QCOMPARE(AddRoot(s.setId(), QString(), QString(), QString()).isEmpty(), false);
    QCOMPARE(s.headings(QString()), (QStringList{"1", "2"}));
    QVERIFY(!s.db().InTransaction());
}

void TstTree::addChildAfterGapAndAtIntegerEnd()
{
    Store s;
    s.row("P", QString(), "1");
    s.row("a", "P", "1");
    s.row("b", "P", "2");
    s.row("e", "P", "5");
    // The depth comes from the walk, not from the parent's Level column (planted as 0).
    const QString sixth = AddChild(s.setId(), "P", QString(), QString(), QString());
    QCOMPARE(s.column(sixth, "HeadingID"), QStringLiteral("6"));
    QCOMPARE(s.column(sixth, "Level"), QStringLiteral("2"));

    s.row("Q", QString(), "2");
    s.row("nine", "Q", "9");
    s.row("ten", "Q", "10");
    QCOMPARE(s.column(AddChild(s.setId(), "Q", QString(), QString(), QString()), "HeadingID"), QStringLiteral("11"));
    s.row("top10", QString(), "10");
    s.row("top9", QString(), "9");
    QCOMPARE(s.column(AddRoot(s.setId(), QString(), QString(), QString()), "HeadingID"), QStringLiteral("11"));
}

void TstTree::addChildRefusesEmptyParent()
{
    Store s;
    QCOMPARE(AddChild(s.setId(), QString(), "p", "n", "c"), QString());
    QCOMPARE(s.count(), 0);
}

void TstTree::titleRule_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("title");
    QTest::newRow("prefix and number") << "Std" << "1.2." << "Std1.2.";
    QTest::newRow("blank prefix left out") << "   " << "1." << "1.";
    QTest::newRow("trailing space kept") << "K " << "3." << "K 3.";
    QTest::newRow("leading space kept") << " K" << "3." << " K3.";
    QTest::newRow("empty both") << "" << "" << "";
    QTest::newRow("quotes") << "O'" << "1'" << "O'1'";
}

void TstTree::titleRule()
{
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, title);
    Store s;
    const QString id = AddRoot(s.setId(), prefix, number, "text");
    QCOMPARE(s.column(id, "Title"), title);
    QCOMPARE(s.column(id, "Prefix"), prefix);
    QCOMPARE(s.column(id, "Number"), number);
    QVERIFY(!s.isNull(id, "Prefix"));

    const QString other = AddRoot(s.setId(), "x", "y", "z");
    QVERIFY(UpdateStandard(other, prefix, number, "new text"));
    QCOMPARE(s.column(other, "Title"), title);
    QCOMPARE(s.column(other, "Prefix"), prefix);
    QCOMPARE(s.column(other, "Number"), number);
}

void TstTree::updateStandard()
{
    Store s;
    s.row("P", QString(), "1");
    s.row("T", "P", "3", QStringLiteral("old prefix"));
    const QStringList kept{"Parent_ID", "HeadingID", "Level", "Group_ID", "LastUpdated", "Abbreviation"};
    QStringList before;
    for (const QString& name : kept)
        before << s.column("T", name);
    QVERIFY(UpdateStandard("T", "New ", "7.", "It's new"));
    QCOMPARE(s.column("T", "Title"), QStringLiteral("New 7."));
    QCOMPARE(s.column("T", "Content"), QStringLiteral("It's new"));
    QStringList after;
    for (const QString& name : kept)
        after << s.column("T", name);
    QCOMPARE(after, before);
    QVERIFY(!s.db().InTransaction());
}

void TstTree::updateUnknownIdChangesNothing()
{
    Store s;
    s.row("T", QString(), "1");
    const QStringList before = s.snapshot();
    QVERIFY(UpdateStandard("nobody", "p", "n", "c"));
    QCOMPARE(s.snapshot(), before);
}

QTEST_GUILESS_MAIN(TstTree)
#include "tst_tree.moc"
