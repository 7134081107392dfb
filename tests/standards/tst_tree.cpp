// Reads of the standards tree, adding standards and editing their texts.
#include "tests/standards/tst_tree_fixture.h"

#include "platform/Clock.h"
#include "platform/RuntimeException.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TreeFixture::Store;

// Checks how the standards tree is read, extended and edited, working against a private store that
// every test makes for itself. Most tests plant rows with Store::row, which writes positions and
// parent links exactly as given, then call the tree functions and compare the return values or the
// stored columns. Planted rows carry Level 0, so a correct depth has to come from walking the
// parent links. The time source is shared between tests, so a test that replaces it relies on the
// cleanup that runs after it.
class TstTree : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this after each test function, even one that a failed check left early. One
    // test installs a source that refers to its own local variable, so that source must be gone
    // before the next test asks for the time.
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

// T3 has the children C1 and C2, and C1 has G1 and G2. The chain for G2 is read from the top down:
// 3 for T3, 1 for C1, 2 for itself. Its length is also the depth, 3.
void TstTree::chainDepthAndParent()
{
    Store s;
    // The last character of the ID doubles as the position, so T3 is planted at position 3.
    for (const char* top : {"T1", "T2", "T3"})
        s.row(QString::fromLatin1(top), QString(), QString::fromLatin1(top).right(1));
    s.row(u"C1"_s, u"T3"_s, u"1"_s);
    s.row(u"C2"_s, u"T3"_s, u"2"_s);
    s.row(u"G1"_s, u"C1"_s, u"1"_s);
    s.row(u"G2"_s, u"C1"_s, u"2"_s);
    // The Level column is never read for depth: a wrong value there changes nothing.
    s.db().Execute(u"UPDATE Standards SET Level=9"_s);
    s.db().Commit();

    QCOMPARE(GetParentId(u"T3"_s), QString());
    QCOMPARE(GetLevelForId(u"T3"_s), 1);
    QCOMPARE(GetHeadingIdChainForId(u"T3"_s), QList<qint32>{3});
    QCOMPARE(GetParentId(u"G2"_s), QStringLiteral("C1"));
    QCOMPARE(GetLevelForId(u"G2"_s), 3);
    QCOMPARE(GetHeadingIdChainForId(u"G2"_s), (QList<qint32>{3, 1, 2}));
    QCOMPARE(GetHeadingIdChainForId(QString()), QList<qint32>());
    QCOMPARE(GetHeadingId(u"C2"_s), 2);
    // An unknown ID is no error here: it counts as depth 1, the same as a top-level standard, so
    // the depth cannot be used to test whether a standard exists.
    QCOMPARE(GetLevelForId(u"nobody"_s), 1);
    QCOMPARE(GetParentId(u"nobody"_s), QString());
}

// Counts direct children only: GC sits below C1, so T has 2 and not 3.
void TstTree::childCount()
{
    Store s;
    s.row(u"T"_s, QString(), u"1"_s);
    s.row(u"L"_s, QString(), u"2"_s);
    s.row(u"C1"_s, u"T"_s, u"1"_s);
    s.row(u"C2"_s, u"T"_s, u"2"_s);
    s.row(u"GC"_s, u"C1"_s, u"1"_s);
    QCOMPARE(GetChildCount(u"T"_s), 2);
    QCOMPARE(GetChildCount(u"L"_s), 0);
    // Top-level rows have a NULL parent, not an empty one.
    QCOMPARE(GetChildCount(QString()), 0);
}

// A group without rows answers 0 or an empty ID. Adding takes the highest position plus one, so
// the first standard of such a group gets position 1.
void TstTree::emptySetGroup()
{
    Store s;
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), QString()), 0);
    QCOMPARE(GetLastChildForParent(s.setId(), QString()), QString());
    QCOMPARE(GetNewestChild(s.setId(), QString()), QString());
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), u"nobody"_s), 0);
}

// HeadingID is compared as a number. Compared as text, "9" would sort after "10", and both the
// highest position and the last child would be wrong.
void TstTree::integerOrderOfPositions()
{
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    s.row(u"nine"_s, u"P"_s, u"9"_s);
    s.row(u"ten"_s, u"P"_s, u"10"_s);
    s.row(u"topTen"_s, QString(), u"10"_s);
    s.row(u"topNine"_s, QString(), u"9"_s);
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), u"P"_s), 10);
    QCOMPARE(GetLastChildForParent(s.setId(), u"P"_s), QStringLiteral("ten"));
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), QString()), 10);
    QCOMPARE(GetLastChildForParent(s.setId(), QString()), QStringLiteral("topTen"));
    // Another set's rows are not part of this set's groups.
    s.row(u"elsewhere"_s, QString(), u"50"_s, SqlValue(), u"other-set-0001"_s);
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), QString()), 10);
}

// An empty parent selects the top level here, and a position that no sibling holds gives an empty
// optional.
void TstTree::standardAtPosition()
{
    Store s;
    s.row(u"P"_s, QString(), u"1"_s, QStringLiteral("pre"));
    s.row(u"first"_s, u"P"_s, u"1"_s);
    s.row(u"padded"_s, u"P"_s, u"05"_s);
    const auto found = GetStandardAtHeadingIdForParent(s.setId(), QString(), 1);
    QVERIFY(found.has_value());
    QCOMPARE(found->ID, QStringLiteral("P"));
    QCOMPARE(found->Prefix, QStringLiteral("pre"));
    QCOMPARE(found->ParentID, QString());
    QCOMPARE(GetStandardAtHeadingIdForParent(s.setId(), u"P"_s, 1)->ID, QStringLiteral("first"));
    QVERIFY(!GetStandardAtHeadingIdForParent(s.setId(), u"P"_s, 0));
    QVERIFY(!GetStandardAtHeadingIdForParent(s.setId(), u"P"_s, 7));
    // The stored text is compared for this lookup, while the Position reads it as a number.
    QVERIFY(!GetStandardAtHeadingIdForParent(s.setId(), u"P"_s, 5));
    // The same row answers 5 here although the lookup for 5 missed it: "05" equals 5 as a number
    // but differs from "5" as text.
    QCOMPARE(GetHeadingId(u"padded"_s), 5);
}

// An unknown ID still gives a record, with an empty ID and Level 0. Callers must look at the ID,
// because a non-null pointer does not prove that the standard was found.
void TstTree::recordOfUnknownId()
{
    Store s;
    s.row(u"T"_s, QString(), u"10"_s);
    const auto record = GetDatabaseStandardForId(u"T"_s);
    QVERIFY(record);
    QCOMPARE(record->HeadingID, QStringLiteral("10"));
    QCOMPARE(record->Abbreviation, s.setId());
    const auto none = GetDatabaseStandardForId(u"nobody"_s);
    QVERIFY(none);
    QCOMPARE(none->ID, QString());
    QCOMPARE(none->Level, 0);
}

void TstTree::newestChildIsTheOneAddedLast()
{
    Store s;
    QDateTime now(QDate(2024, 5, 1), QTime(10, 0, 0));
    // The source captures the variable by reference, so advancing it below moves the time that the
    // store sees.
    Clock::setNowSource([&now] { return now; });
    const QString first = AddRoot(s.setId(), QString(), u"1."_s, QString());
    now = now.addSecs(5);
    const QString second = AddRoot(s.setId(), QString(), u"2."_s, QString());
    now = now.addSecs(5);
    QCOMPARE(GetNewestChild(s.setId(), QString()), second);
    // The edit happens at 10:00:10, later than both additions. If it stamped LastUpdated, the
    // first standard would overtake the second, which was added at 10:00:05, and be reported as
    // the newest child.
    QCOMPARE(UpdateStandard(first, u"X"_s, u"9."_s, u"edited"_s), WriteOutcome::Done);
    QCOMPARE(GetNewestChild(s.setId(), QString()), second);
    QCOMPARE(s.column(first, u"LastUpdated"_s), QStringLiteral("2024-05-01 10:00:00"));
}

// IDs, set names and texts holding a single quote must pass through the reads and through adding
// unchanged; a quote that ended an SQL literal early would break the statement.
void TstTree::quotesInIds()
{
    Store s;
    s.row(u"it's"_s, QString(), u"1"_s);
    s.row(u"child's"_s, u"it's"_s, u"1"_s);
    s.row(u"other"_s, u"child's"_s, u"1"_s, QStringLiteral("O'Neill"), u"set'x"_s);
    QCOMPARE(GetChildCount(u"it's"_s), 1);
    QCOMPARE(GetParentId(u"child's"_s), QStringLiteral("it's"));
    // Its parent is of another set: the walk up reads it as a parent that is not stored.
    QCOMPARE(GetLevelForId(u"other"_s), 2);
    // The parent that the walk cannot read contributes position 0 and ends the walk, which gives 0
    // for it and 1 for the standard itself.
    QCOMPARE(GetHeadingIdChainForId(u"other"_s), (QList<qint32>{0, 1}));
    QCOMPARE(GetLastChildForParent(s.setId(), u"it's"_s), QStringLiteral("child's"));
    QCOMPARE(GetHighestHeadingPositionForId(u"set'x"_s, u"child's"_s), 1);
    QCOMPARE(GetNewestChild(u"set'x"_s, u"child's"_s), QStringLiteral("other"));
    QCOMPARE(GetStandardAtHeadingIdForParent(u"set'x"_s, u"child's"_s, 1)->Prefix, QStringLiteral("O'Neill"));
    const QString added = AddChild(s.setId(), u"it's"_s, u"p'"_s, u"n'"_s, u"c'"_s);
    QCOMPARE(s.column(added, u"Title"_s), QStringLiteral("p'n'"));
    QCOMPARE(s.column(added, u"Content"_s), QStringLiteral("c'"));
}

// Positions are returned as 32-bit integers, but the stored text may hold larger numbers. Values
// outside the range come back as the nearest limit, so a huge position stays huge and a very
// negative one stays negative.
void TstTree::positionsBeyond32BitsAreClamped()
{
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    s.row(u"huge"_s, u"P"_s, u"4294967297"_s); // 2^32 + 1: wrapping would read it as 1
    s.row(u"small"_s, u"P"_s, u"3"_s);
    s.row(u"negative"_s, QString(), u"-4294967297"_s);
    QCOMPARE(GetHeadingId(u"huge"_s), std::numeric_limits<qint32>::max());
    QCOMPARE(GetHeadingId(u"negative"_s), std::numeric_limits<qint32>::min());
    QCOMPARE(GetHighestHeadingPositionForId(s.setId(), u"P"_s), std::numeric_limits<qint32>::max());
    QCOMPARE(GetLastChildForParent(s.setId(), u"P"_s), QStringLiteral("huge"));
    QCOMPARE(GetHeadingIdChainForId(u"huge"_s), (QList<qint32>{1, std::numeric_limits<qint32>::max()}));
    // The next child still lands after the huge one.
    const QString added = AddChild(s.setId(), u"P"_s, QString(), QString(), QString());
    // The new position is the clamped maximum plus one, 2147483647 + 1, so the sum has to be made
    // in a type wider than 32 bits.
    QCOMPARE(s.column(added, u"HeadingID"_s), QStringLiteral("2147483648"));
    // The last child is chosen by the full stored number: 4294967297 is above 2147483648, so the
    // added child sorts between small and huge.
    QCOMPARE(GetLastChildForParent(s.setId(), u"P"_s), QStringLiteral("huge"));
    QCOMPARE(s.group(u"P"_s), (QStringList{u"small"_s, added, u"huge"_s}));
}

// Walks up the parent links stop at a standard they have already visited. From A the walk meets B
// and then A again, giving depth 2; from Below it meets A and B, giving depth 3 and, from the top
// down, the chain 2, 1, 4.
void TstTree::loopOfParentLinksEndsTheWalks()
{
    Store s;
    // A two-standard loop and a standard that is its own parent, as an imported file may hold them.
    s.row(u"A"_s, u"B"_s, u"1"_s);
    s.row(u"B"_s, u"A"_s, u"2"_s);
    s.row(u"Self"_s, u"Self"_s, u"3"_s);
    s.row(u"Below"_s, u"A"_s, u"4"_s);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(GetLevelForId(u"A"_s), 2);
    QCOMPARE(GetLevelForId(u"Self"_s), 1);
    QCOMPARE(GetLevelForId(u"Below"_s), 3);
    QCOMPARE(GetHeadingIdChainForId(u"A"_s), (QList<qint32>{2, 1}));
    QCOMPARE(GetHeadingIdChainForId(u"Self"_s), QList<qint32>{3});
    QCOMPARE(GetHeadingIdChainForId(u"Below"_s), (QList<qint32>{2, 1, 4}));
    QCOMPARE(GetNumberStringForId(s.setId(), u"Below"_s), QStringLiteral("2.1.4."));
    const QString child = AddChild(s.setId(), u"A"_s, QString(), QString(), QString());
    // A counts as depth 2 inside the loop, so its new child is stored at level 3.
    QCOMPARE(s.column(child, u"Level"_s), QStringLiteral("3"));
    // Moving into the loop ends too; moving one member under the other is a move under a descendant.
    s.row(u"Free"_s, QString(), u"1"_s);
    QVERIFY(UpdateParentAndPosition(s.setId(), u"Free"_s, u"A"_s, u"Below"_s));
    // The row was planted with Level 0, so the 3 shows that the move itself stored the depth, one
    // more than that of A.
    QCOMPARE(s.column(u"Free"_s, u"Level"_s), QStringLiteral("3"));
    // B is a child of A through the loop, so putting A under B is refused, and the caller learns
    // it from the false result.
    QVERIFY(!UpdateParentAndPosition(s.setId(), u"A"_s, u"B"_s, u"Free"_s));
    QCOMPARE(s.column(u"A"_s, u"Parent_ID"_s), QStringLiteral("B"));
    QVERIFY2(timer.elapsed() < 60000, "the walks must end");
}

// Without a database the functions answer in two ways: some reads give 0, an empty text or an
// empty optional, while the others throw NilObjectException. The writes do not throw; they report
// failure through their return value. The test uses the scoped store directly because the
// constructor of Store ends the program when no database can be opened.
void TstTree::withoutConnection()
{
    TestSupport::ScopedStandardsStore store;
    // A shared folder below a plain file can never be made: there is no database.
    QFile blocker(QDir(store.sharedFolder()).filePath(u"blocker"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The path runs through a plain file as if it were a folder, so creating the directory fails
    // whatever rights the user has.
    MachineSettings::setOverride(u"SharedDocumentsFolder"_s, blocker.fileName() + u"/shared"_s);
    QVERIFY(!GetStandardsDatabase());

    QCOMPARE(GetChildCount(u"x"_s), 0);
    QCOMPARE(GetHighestHeadingPositionForId(u"s"_s, u"x"_s), 0);
    QCOMPARE(GetLastChildForParent(u"s"_s, u"x"_s), QString());
    QCOMPARE(GetParentId(u"x"_s), QString());
    QVERIFY(!GetStandardAtHeadingIdForParent(u"s"_s, u"x"_s, 1));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetDatabaseStandardForId(u"x"_s));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetHeadingId(u"x"_s));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetHeadingIdChainForId(u"x"_s));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetLevelForId(u"x"_s));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, GetNewestChild(u"s"_s, u"x"_s));

    QCOMPARE(AddRoot(u"s"_s, u"p"_s, u"n"_s, u"c"_s), QString());
    QCOMPARE(AddChild(u"s"_s, u"x"_s, u"p"_s, u"n"_s, u"c"_s), QString());
    // Failed means that the write could not be made; an ID that is not stored gives Gone instead.
    QCOMPARE(UpdateStandard(u"x"_s, u"p"_s, u"n"_s, u"c"_s), WriteOutcome::Failed);
    QCOMPARE(DeleteStandardWithChildren(u"x"_s), 0);
    QVERIFY(!RepairHeadingIDsForParent(u"s"_s, QString(), true));
    QVERIFY(!UpdateParentAndPosition(u"s"_s, u"x"_s, QString(), u"y"_s));
    QVERIFY(!RenumberAllStandardsForSet(u"s"_s));
}

void TstTree::addRootAndChild()
{
    Store s;
    Clock::setNowSource([] { return QDateTime(QDate(2024, 2, 3), QTime(4, 5, 6)); });
    const QString root = AddRoot(s.setId(), u"R "_s, u"1."_s, u"root text"_s);
    // 36 characters is the length of a UUID written with hyphens and without braces.
    QCOMPARE(root.size(), 36);
    QCOMPARE(s.column(root, u"HeadingID"_s), QStringLiteral("1"));
    QCOMPARE(s.column(root, u"Level"_s), QStringLiteral("1"));
    // Top-level rows are found with Parent_ID IS NULL, so a root stored with an empty text would
    // drop out of its group.
    QVERIFY(s.isNull(root, u"Parent_ID"_s));
    QCOMPARE(s.column(root, u"Group_ID"_s), root);
    QCOMPARE(s.column(root, u"Abbreviation"_s), s.setId());
    QCOMPARE(s.column(root, u"LastUpdated"_s), QStringLiteral("2024-02-03 04:05:06"));
    QCOMPARE(s.column(root, u"Title"_s), QStringLiteral("R 1."));
    QCOMPARE(s.column(root, u"Content"_s), QStringLiteral("root text"));
    QCOMPARE(s.column(root, u"Prefix"_s), QStringLiteral("R "));
    QCOMPARE(s.column(root, u"Number"_s), QStringLiteral("1."));
    for (const char* never : {"Grade", "Subject", "Year"})
        QVERIFY(s.isNull(root, QString::fromLatin1(never)));

    const QString child = AddChild(s.setId(), root, QString(), u"1.1."_s, QString());
    QCOMPARE(s.column(child, u"HeadingID"_s), QStringLiteral("1"));
    QCOMPARE(s.column(child, u"Level"_s), QStringLiteral("2"));
    QCOMPARE(s.column(child, u"Parent_ID"_s), root);
    // A child gets its own ID as Group_ID, just as a root does, and not the ID of its parent.
    QCOMPARE(s.column(child, u"Group_ID"_s), child);
    const QString grandchild = AddChild(s.setId(), child, QString(), QString(), QString());
    QCOMPARE(s.column(grandchild, u"Level"_s), QStringLiteral("3"));
    QCOMPARE(AddRoot(s.setId(), QString(), QString(), QString()).isEmpty(), false);
    // Positions are counted within a sibling group: the child and the grandchild do not affect the
    // second root, which follows the first at 2.
    QCOMPARE(s.headings(QString()), (QStringList{u"1"_s, u"2"_s}));
    QVERIFY(!s.db().InTransaction());
}

void TstTree::addChildAfterGapAndAtIntegerEnd()
{
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    s.row(u"a"_s, u"P"_s, u"1"_s);
    s.row(u"b"_s, u"P"_s, u"2"_s);
    s.row(u"e"_s, u"P"_s, u"5"_s);
    // The depth comes from the walk, not from the parent's Level column (planted as 0).
    const QString sixth = AddChild(s.setId(), u"P"_s, QString(), QString(), QString());
    // The new position is the highest one plus one, 5 + 1. The gap at 3 and 4 is not filled, and
    // counting the three siblings would have given 4.
    QCOMPARE(s.column(sixth, u"HeadingID"_s), QStringLiteral("6"));
    QCOMPARE(s.column(sixth, u"Level"_s), QStringLiteral("2"));

    s.row(u"Q"_s, QString(), u"2"_s);
    s.row(u"nine"_s, u"Q"_s, u"9"_s);
    s.row(u"ten"_s, u"Q"_s, u"10"_s);
    // Taking the highest position as text would pick "9" and give the new child 10, which is
    // already in use.
    QCOMPARE(s.column(AddChild(s.setId(), u"Q"_s, QString(), QString(), QString()), u"HeadingID"_s), QStringLiteral("11"));
    s.row(u"top10"_s, QString(), u"10"_s);
    s.row(u"top9"_s, QString(), u"9"_s);
    QCOMPARE(s.column(AddRoot(s.setId(), QString(), QString(), QString()), u"HeadingID"_s), QStringLiteral("11"));
}

// An empty parent means the top level in the group reads, but adding a child with one is refused:
// the returned ID is empty and no row is written. Roots are added through AddRoot.
void TstTree::addChildRefusesEmptyParent()
{
    Store s;
    QCOMPARE(AddChild(s.setId(), QString(), u"p"_s, u"n"_s, u"c"_s), QString());
    QCOMPARE(s.count(), 0);
}

// The title is the prefix followed directly by the number. A prefix made only of spaces is left
// out, while spaces around other text are kept as typed.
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
    const QString id = AddRoot(s.setId(), prefix, number, u"text"_s);
    QCOMPARE(s.column(id, u"Title"_s), title);
    // The Prefix column keeps the text as given even where the title leaves it out: three spaces
    // stay three spaces.
    QCOMPARE(s.column(id, u"Prefix"_s), prefix);
    QCOMPARE(s.column(id, u"Number"_s), number);
    // An empty prefix is stored as an empty text and not as NULL.
    QVERIFY(!s.isNull(id, u"Prefix"_s));

    // The second standard starts with different texts, so the expected title can only come from
    // the update, which must follow the same rule as adding.
    const QString other = AddRoot(s.setId(), u"x"_s, u"y"_s, u"z"_s);
    QCOMPARE(UpdateStandard(other, prefix, number, u"new text"_s), WriteOutcome::Done);
    QCOMPARE(s.column(other, u"Title"_s), title);
    QCOMPARE(s.column(other, u"Prefix"_s), prefix);
    QCOMPARE(s.column(other, u"Number"_s), number);
}

void TstTree::updateStandard()
{
    Store s;
    s.row(u"P"_s, QString(), u"1"_s);
    s.row(u"T"_s, u"P"_s, u"3"_s, QStringLiteral("old prefix"));
    // These columns hold the place in the tree, the set and the time of adding. An edit of the
    // texts must leave them alone, since sibling order and the newest child are read from them.
    const QStringList kept{u"Parent_ID"_s, u"HeadingID"_s, u"Level"_s, u"Group_ID"_s, u"LastUpdated"_s, u"Abbreviation"_s};
    QStringList before;
    for (const QString& name : kept)
        before << s.column(u"T"_s, name);
    QCOMPARE(UpdateStandard(u"T"_s, u"New "_s, u"7."_s, u"It's new"_s), WriteOutcome::Done);
    QCOMPARE(s.column(u"T"_s, u"Title"_s), QStringLiteral("New 7."));
    QCOMPARE(s.column(u"T"_s, u"Content"_s), QStringLiteral("It's new"));
    QStringList after;
    for (const QString& name : kept)
        after << s.column(u"T"_s, name);
    QCOMPARE(after, before);
    QVERIFY(!s.db().InTransaction());
}

// The snapshot covers every row and column and tells NULL from an empty text, so a write to any
// other standard would show up as well.
void TstTree::updateUnknownIdChangesNothing()
{
    Store s;
    s.row(u"T"_s, QString(), u"1"_s);
    const QStringList before = s.snapshot();
    // Said, so that an editor saving to a standard another program deleted keeps what was typed.
    QCOMPARE(UpdateStandard(u"nobody"_s, u"p"_s, u"n"_s, u"c"_s), WriteOutcome::Gone);
    QCOMPARE(s.snapshot(), before);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TstTree)
#include "tst_tree.moc"
