// Every walk and count of a set's tree stays inside that set. Standard IDs are unique in the whole table, so a
// Parent_ID that names no standard of its own set (its parent was deleted by another program) may name a standard
// that another set stores later under that ID; such a standard stays an orphan of its own set, and no command of
// the other set lists, counts, numbers, moves or deletes it. Three sets in one real encrypted store: the new set N,
// another listed set O and a set of the scanning program; the rows of the sets a case does not act on are compared
// before and after.
#include "tests/standards/tst_tree_fixture.h"

#include "standards/ModStandardsDb_Listing.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace ModStandardsDb;
using TreeFixture::Store;

namespace {

const QString kScannerSet = u"SCN1"_s;

// N:        GHOST-OTH (1) > N1a (1);  GHOST-SCN (2);  N3 (3) > N3a (1);  N-ORPHAN under O1 (O's standard)
// O:        O1 (1);  O-ORPHAN under GHOST-OTH (5) > O-ORPHAN-KID (1)
// scanner:  S1 (1);  S-ORPHAN under GHOST-SCN (1)
struct ThreeSets {
    Store s;
    QString other;

    ThreeSets()
    {
        if (!CreateSetWithName(u"Other"_s, other, true))
            qFatal("the other set cannot be made");
        s.db().Execute(u"INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering) "
                       "VALUES (?, 'Scanner', 0)"_s,
                       {kScannerSet});
        s.db().Commit();
        s.setFormats({u"Numeric"_s, u"Upper Case Alpha"_s});
        s.row(u"O1"_s, QString(), u"1"_s, SqlValue(), other);
        s.row(u"O-ORPHAN"_s, u"GHOST-OTH"_s, u"5"_s, SqlValue(), other);
        s.row(u"O-ORPHAN-KID"_s, u"O-ORPHAN"_s, u"1"_s, SqlValue(), other);
        s.row(u"S1"_s, QString(), u"1"_s, SqlValue(), kScannerSet);
        s.row(u"S-ORPHAN"_s, u"GHOST-SCN"_s, u"1"_s, SqlValue(), kScannerSet);
        // The new set takes the IDs the other sets' orphans name.
        s.row(u"GHOST-OTH"_s, QString(), u"1"_s);
        s.row(u"N1a"_s, u"GHOST-OTH"_s, u"1"_s);
        s.row(u"GHOST-SCN"_s, QString(), u"2"_s);
        s.row(u"N3"_s, QString(), u"3"_s);
        s.row(u"N3a"_s, u"N3"_s, u"1"_s);
        s.row(u"N-ORPHAN"_s, u"O1"_s, u"1"_s);
    }

    // Every row of the sets other than N, every column, NULL told apart from ''.
    QStringList othersRows()
    {
        QStringList out;
        for (const QString& row : s.snapshot()) {
            if (!row.contains(u"|'"_s + s.setId() + u"'|"_s))
                out << row;
        }
        return out;
    }
    // N's rows in ID order: "ID|parent|HeadingID|Number".
    QStringList setRows()
    {
        QStringList out;
        auto rs = s.db().Select(u"SELECT ID, Parent_ID, HeadingID, Number FROM Standards WHERE Abbreviation=? "
                                "ORDER BY ID"_s,
                                {s.setId()});
        for (; rs && !rs->AtEnd(); rs->MoveNext())
            out << QStringList{rs->IdxField(0).StringValue(), rs->IdxField(1).StringValue(),
                               rs->IdxField(2).StringValue(), rs->IdxField(3).StringValue()}
                       .join(u'|');
        return out;
    }
};

QString ids(const std::optional<QList<Listing::TreeRow>>& rows)
{
    if (!rows)
        return u"<failed>"_s;
    QStringList out;
    for (const Listing::TreeRow& row : *rows)
        out << row.id;
    return out.join(u',');
}

QString chain(const QList<qint32>& positions)
{
    QStringList out;
    for (const qint32 p : positions)
        out << QString::number(p);
    return out.join(u',');
}

QString outcome(WriteOutcome o)
{
    switch (o) {
    case WriteOutcome::Done: return u"done"_s;
    case WriteOutcome::Gone: return u"gone"_s;
    case WriteOutcome::Changed: return u"changed"_s;
    case WriteOutcome::Failed: return u"failed"_s;
    }
    return {};
}

// Runs the named command of the store on the three sets; what it answered, as text.
QString run(const QString& command, ThreeSets& t)
{
    const QString n = t.s.setId();
    Database& db = t.s.db();
    if (command == u"child count")
        return QStringList{QString::number(GetChildCount(u"GHOST-OTH"_s)),
                           QString::number(GetChildCount(u"GHOST-SCN"_s)), QString::number(GetChildCount(u"O1"_s))}
            .join(u',');
    if (command == u"listed children")
        return ids(Listing::ChildRows(db, u"GHOST-OTH"_s)) + u';' + ids(Listing::ChildRows(db, u"GHOST-SCN"_s)) + u';'
               + ids(Listing::ChildRows(db, u"O1"_s));
    if (command == u"listed folders") {
        const auto rows = Listing::RowsForIds(db, {u"GHOST-OTH"_s, u"GHOST-SCN"_s, u"O1"_s, u"N3"_s});
        if (!rows)
            return u"<failed>"_s;
        QStringList out;
        for (const QString& id : {u"GHOST-OTH"_s, u"GHOST-SCN"_s, u"O1"_s, u"N3"_s})
            out << id + (rows->value(id).hasChildren ? u"+"_s : u"-"_s);
        return out.join(u',');
    }
    if (command == u"walks up") {
        // The orphans of O and of the scanning program read as orphans: a parent that is not of their set is
        // missing, as when no row has its ID.
        return chain(GetHeadingIdChainForId(u"O-ORPHAN"_s)) + u';' + chain(GetHeadingIdChainForId(u"S-ORPHAN"_s)) + u';'
               + chain(GetHeadingIdChainForId(u"N-ORPHAN"_s)) + u';' + QString::number(GetLevelForId(u"O-ORPHAN-KID"_s))
               + u';' + GetNumberStringForId(t.other, u"O-ORPHAN"_s);
    }
    if (command == u"delete")
        return QString::number(DeleteStandardWithChildren(u"GHOST-SCN"_s)) + u','
               + QString::number(DeleteStandardWithChildren(u"GHOST-OTH"_s));
    if (command == u"delete and renumber")
        return QString::number(DeleteStandardAndRenumberSet(n, u"GHOST-OTH"_s));
    if (command == u"delete of the shown set") {
        qint32 deleted = 0;
        const WriteOutcome o = DeleteStandardOfSet(n, u"GHOST-SCN"_s, true, deleted);
        return outcome(o) + u',' + QString::number(deleted);
    }
    if (command == u"delete of another set's standard") {
        qint32 deleted = 0;
        const WriteOutcome o = DeleteStandardOfSet(n, u"O1"_s, false, deleted);
        return outcome(o) + u',' + QString::number(deleted);
    }
    if (command == u"renumber")
        return RenumberAllStandardsForSet(n) ? u"true"_s : u"false"_s;
    if (command == u"renumber below a parent") {
        db.BeginTransaction();
        const bool ok = RenumberAllStandardsForSet(n, u"GHOST-OTH"_s) && RenumberAllStandardsForSet(n, u"O1"_s);
        db.Commit();
        return ok ? u"true"_s : u"false"_s;
    }
    if (command == u"close gaps")
        return RepairHeadingIDsForParent(n, u"GHOST-OTH"_s, true) ? u"true"_s : u"false"_s;
    if (command == u"move down and renumber") {
        const MovedStandard moved = MoveStandardAndRenumberSet(n, u"GHOST-OTH"_s, 1);
        return outcome(moved.outcome) + u',' + moved.neighbourId;
    }
    if (command == u"move the only child") {
        const MovedStandard moved = MoveStandardAndRenumberSet(n, u"N1a"_s, 1);
        const MovedStandard typed = MoveStandardOneStep(n, u"N1a"_s, -1);
        return outcome(moved.outcome) + u',' + moved.neighbourId + u';' + outcome(typed.outcome) + u','
               + typed.neighbourId;
    }
    if (command == u"move under a parent")
        return UpdateParentAndPosition(n, u"N3a"_s, u"GHOST-OTH"_s, u"N1a"_s) ? u"true"_s : u"false"_s;
    if (command == u"move another set's standard")
        return QStringList{UpdateParentAndPosition(n, u"O-ORPHAN"_s, QString(), u"GHOST-OTH"_s) ? u"true"_s
                                                                                                : u"false"_s,
                           UpdateParentAndPosition(n, u"N3a"_s, u"O1"_s, u"O1"_s) ? u"true"_s : u"false"_s}
            .join(u',');
    if (command == u"add under another set's standard") {
        const AddedStandard added = AddStandard(n, u"O1"_s, QString(), std::nullopt, u"new"_s);
        return outcome(added.outcome);
    }
    return u"<no such command>"_s;
}

} // namespace

class TstSetTree : public QObject {
    Q_OBJECT
private slots:
    void commandsStayInTheirSet_data();
    void commandsStayInTheirSet();
};

void TstSetTree::commandsStayInTheirSet_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");
    // N's rows afterwards ("ID|parent|HeadingID|Number"); empty: as they were.
    QTest::addColumn<QStringList>("setRows");

    // Reads: a standard another set's orphan names has no children but its own set's.
    QTest::newRow("child count") << u"child count"_s << u"1,0,0"_s << QStringList();
    QTest::newRow("the list's children") << u"listed children"_s << u"N1a;;"_s << QStringList();
    QTest::newRow("the list's folders") << u"listed folders"_s << u"GHOST-OTH+,GHOST-SCN-,O1-,N3+"_s << QStringList();
    QTest::newRow("walks up to the top") << u"walks up"_s << u"0,5;0,1;0,1;3;0.5."_s << QStringList();

    // Deleting: the standard and its own set's rows below it, nothing else.
    QTest::newRow("delete") << u"delete"_s << u"1,2"_s
                            << QStringList{u"N-ORPHAN|O1|1|old"_s, u"N3||1|old"_s, u"N3a|N3|1|old"_s};
    QTest::newRow("delete and renumber") << u"delete and renumber"_s << u"2"_s
                                         << QStringList{u"GHOST-SCN||1|1."_s, u"N-ORPHAN|O1|1|old"_s, u"N3||2|2."_s,
                                                        u"N3a|N3|1|2.A."_s};
    QTest::newRow("the list's Delete") << u"delete of the shown set"_s << u"done,1"_s
                                       << QStringList{u"GHOST-OTH||1|1."_s, u"N-ORPHAN|O1|1|old"_s,
                                                      u"N1a|GHOST-OTH|1|1.A."_s, u"N3||2|2."_s, u"N3a|N3|1|2.A."_s};
    QTest::newRow("the list's Delete of another set's standard")
        << u"delete of another set's standard"_s << u"gone,0"_s << QStringList();

    // Numbering and closing gaps: the set's own rows only.
    QTest::newRow("renumber") << u"renumber"_s << u"true"_s
                              << QStringList{u"GHOST-OTH||1|1."_s,      u"GHOST-SCN||2|2."_s, u"N-ORPHAN|O1|1|old"_s,
                                             u"N1a|GHOST-OTH|1|1.A."_s, u"N3||3|3."_s,        u"N3a|N3|1|3.A."_s};
    QTest::newRow("renumber below a parent")
        << u"renumber below a parent"_s << u"true"_s
        << QStringList{u"GHOST-OTH||1|old"_s,     u"GHOST-SCN||2|old"_s, u"N-ORPHAN|O1|1|old"_s,
                       u"N1a|GHOST-OTH|1|1.A."_s, u"N3||3|old"_s,        u"N3a|N3|1|old"_s};
    QTest::newRow("close gaps") << u"close gaps"_s << u"true"_s << QStringList();

    // Moving.
    QTest::newRow("move down and renumber")
        << u"move down and renumber"_s << u"done,GHOST-SCN"_s
        << QStringList{u"GHOST-OTH||2|2."_s,      u"GHOST-SCN||1|1."_s, u"N-ORPHAN|O1|1|old"_s,
                       u"N1a|GHOST-OTH|1|2.A."_s, u"N3||3|3."_s,        u"N3a|N3|1|3.A."_s};
    QTest::newRow("move the only child") << u"move the only child"_s << u"done,;done,"_s << QStringList();
    QTest::newRow("move under a parent") << u"move under a parent"_s << u"true"_s
                                         << QStringList{u"GHOST-OTH||1|old"_s,  u"GHOST-SCN||2|old"_s,
                                                        u"N-ORPHAN|O1|1|old"_s, u"N1a|GHOST-OTH|1|old"_s,
                                                        u"N3||3|old"_s,         u"N3a|GHOST-OTH|2|old"_s};
    QTest::newRow("move another set's standard")
        << u"move another set's standard"_s << u"false,false"_s << QStringList();

    // Adding.
    QTest::newRow("add under another set's standard")
        << u"add under another set's standard"_s << u"gone"_s << QStringList();
}

void TstSetTree::commandsStayInTheirSet()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    QFETCH(QStringList, setRows);
    ThreeSets t;
    const QStringList othersBefore = t.othersRows();
    const QStringList setBefore = t.setRows();

    QCOMPARE(run(command, t), answer);

    QCOMPARE(t.othersRows(), othersBefore);
    QCOMPARE(t.setRows(), setRows.isEmpty() ? setBefore : setRows);
    QVERIFY(!t.s.db().InTransaction());
}

QTEST_GUILESS_MAIN(TstSetTree)
#include "tst_settree.moc"
