// One set's tree, as a user meets it in the window. The store holds a listed set "Other" one of whose standards
// lost its parent to another program (its Parent_ID, GHOST-OTH, names no stored standard), and a set of the
// scanning program with such a standard too (under GHOST-SCN). A set file whose standards take those IDs is
// imported through the window's Import; then the case's steps give the window's commands to the new set, and the
// other sets' rows are compared before and after, every column. The same table holds files the import refuses (a
// standard inside a standard) and exports of the new set whose IDs or size a set file cannot carry as they are:
// an export writes only what the import reads back whole, and a file it was to replace stays as it was.
#include "tests/ui/tst_window_fixture.h"

#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using WindowTest::documentXml;
using WindowTest::Fixture;

namespace {

const QString kScannerSet = u"SCN1"_s;
const QString kArriving = u"A1B2C3D4-0000-4000-8000-00000000000A"_s;
// What one row of the store may take, lowered so a standard at it stays small.
constexpr qint64 kRowLimit = 2048;

// The new set's file: GHOST-OTH, GHOST-SCN and N3 at the top level, N3a below N3.
QString arrivingXml()
{
    return documentXml(kArriving, {u"GHOST-OTH||1|1.|Takes Other's free ID"_s, u"GHOST-SCN||2|2.|Takes the scanner's"_s,
                                   u"N3||3|3.|Three"_s, u"N3a|N3|1|3.a.|Three a"_s});
}

// Every row of every table but the new set's, every column, NULL told apart from ''.
QStringList othersRows()
{
    QStringList out;
    for (const char* sql : {"SELECT * FROM StandardAbbreviations WHERE Abbreviation<>? ORDER BY Abbreviation",
                            "SELECT * FROM StandardLevels WHERE Abbreviation<>? ORDER BY Abbreviation, Level",
                            "SELECT * FROM Standards WHERE Abbreviation<>? ORDER BY ID"})
        out << TestSupport::QueriedRows(ModStandardsDb::RequireDatabase(), QLatin1StringView(sql), {kArriving});
    return out;
}

// The new set's standards, every column, in ID order.
QStringList arrivingRows()
{
    return TestSupport::QueriedRows(ModStandardsDb::RequireDatabase(),
                                    u"SELECT * FROM Standards WHERE Abbreviation=? ORDER BY ID"_s, {kArriving});
}

// UTF-8 bytes of a standard's ID and texts, as the store holds them.
qint64 idAndTexts(const QString& id)
{
    return ModStandardsDb::SelectValue(
               u"SELECT octet_length(ID) + IFNULL(octet_length(Parent_ID), 0) + IFNULL(octet_length(Group_ID), 0) "
               "+ IFNULL(octet_length(HeadingID), 0) + IFNULL(octet_length(Title), 0) "
               "+ IFNULL(octet_length(Content), 0) + IFNULL(octet_length(LastUpdated), 0) "
               "+ IFNULL(octet_length(Prefix), 0) + IFNULL(octet_length(Number), 0) AS v FROM Standards WHERE ID=?"_s,
               {id}, u"v"_s)
        .Int64Value();
}

} // namespace

class TestWindowSetTree : public QObject {
    Q_OBJECT
private slots:
    void setTreeStaysInItsSet_data();
    void setTreeStaysInItsSet();

private:
    // Runs one step as a user (or another program) would; said receives what the window said.
    void step(Fixture& f, const QString& step, const QString& file, QStringList& said);

    QTemporaryDir mDir;
};

void TestWindowSetTree::setTreeStaysInItsSet_data()
{
    QTest::addColumn<QString>("file");      // the set file imported first
    QTest::addColumn<QStringList>("steps"); // see step()
    QTest::addColumn<QStringList>("tree");  // the new set in the window at the end, every row open; empty: not stored
    QTest::addColumn<QStringList>("told");  // what the window said: title, message, explanation of each box

    const QStringList imported = {u"1. - Takes Other's free ID"_s, u"2. - Takes the scanner's"_s, u"3. - Three"_s,
                                  u"  3.a. - Three a"_s};

    // The tree and its commands.
    QTest::newRow("the import") << arrivingXml() << QStringList() << imported << QStringList();
    QTest::newRow("the context menu of a standard another set's orphan names")
        << arrivingXml() << QStringList{u"select GHOST-SCN"_s, u"menu"_s} << imported
        << QStringList{u"menu"_s, u"Edit"_s};
    QTest::newRow("Delete of a standard the scanning program's orphan names")
        << arrivingXml() << QStringList{u"select GHOST-SCN"_s, u"delete"_s}
        << QStringList{u"1. - Takes Other's free ID"_s, u"2. - Three"_s, u"  2.a. - Three a"_s} << QStringList();
    QTest::newRow("Delete with typed numbers")
        << arrivingXml() << QStringList{u"typed"_s, u"select GHOST-OTH"_s, u"delete"_s}
        << QStringList{u"2. - Takes the scanner's"_s, u"3. - Three"_s, u"  3.a. - Three a"_s} << QStringList();
    QTest::newRow("Move Down") << arrivingXml() << QStringList{u"select GHOST-OTH"_s, u"down"_s}
                               << QStringList{u"1. - Takes the scanner's"_s, u"2. - Takes Other's free ID"_s,
                                              u"3. - Three"_s, u"  3.a. - Three a"_s}
                               << QStringList();
    QTest::newRow("Move Up with typed numbers")
        << arrivingXml() << QStringList{u"typed"_s, u"select GHOST-SCN"_s, u"up"_s}
        << QStringList{u"2. - Takes the scanner's"_s, u"1. - Takes Other's free ID"_s, u"3. - Three"_s,
                       u"  3.a. - Three a"_s}
        << QStringList();
    QTest::newRow("renumbering") << arrivingXml() << QStringList{u"renumber"_s} << imported << QStringList();
    QTest::newRow("Expand All") << arrivingXml() << QStringList{u"expand all"_s} << imported << QStringList();

    // A file whose standard holds another standard: nothing of it is stored, and a file of that shape is refused for
    // what it is every time.
    const QString nested = arrivingXml().replace(
        u"<lastUpdated/><prefix/><number>2.</number></standard>"_s,
        u"<lastUpdated/><prefix/><number>2.</number>"_s
            + WindowTest::standardXml(WindowTest::Spec(u"IN||1|9.|In"_s), kArriving) + u"</standard>"_s);
    const QStringList nestedTold = {
        u"File Error"_s, u"There was an error loading your custom standards set."_s,
        u"The custom standards set in this file is damaged: a \"standard\" element stands inside a \"standard\" "
        "element (line 1), where a set file has none. Nothing of the file was stored.\n\nThe file was \"%FILE%\"."_s};
    QTest::newRow("a standard inside a standard")
        << nested << QStringList{u"import again"_s} << QStringList() << nestedTold + nestedTold;

    // Exports: IDs that would come back otherwise stop the export, naming the standard.
    const QString saveError = u"There was an error saving your custom standards set to '%EXPORT%'."_s;
    const auto idRefused = [&](const QString& named, const QString& which, const QString& id) {
        return QStringList{u"File Error"_s, saveError,
                           u"The standard \"%1\" cannot be written to a set file as it is: %2 \"%3\" holds characters "
                           "a set file cannot carry, so the file would not read back as the set is. Nothing was "
                           "written."_s.arg(named, which, id)};
    };
    QTest::newRow("IDs that differ only in a control character")
        << arrivingXml() << QStringList{u"id N3a N3\u0001"_s, u"export"_s} << imported
        << idRefused(u"3.a. - Three a"_s, u"its ID"_s, u"N3<U+0001>"_s);
    QTest::newRow("an ID of control characters only")
        << arrivingXml() << QStringList{u"id N3 \u0001\u0002"_s, u"export"_s} << imported
        << idRefused(u"3. - Three"_s, u"its ID"_s, u"<U+0001><U+0002>"_s);
    QTest::newRow("a parent's ID that differs from a standard's only in a control character")
        << arrivingXml() << QStringList{u"parent N3a GHOST-OTH\u007F"_s, u"export"_s}
        << QStringList{u"1. - Takes Other's free ID"_s, u"2. - Takes the scanner's"_s, u"3. - Three"_s}
        << idRefused(u"3.a. - Three a"_s, u"the ID of its parent"_s, u"GHOST-OTH<U+007F>"_s);
    QTest::newRow("IDs a set file carries as they are")
        << arrivingXml() << QStringList{u"id N3 N3\t\r\n &<>\"'\u0085\u2028\U0001F600 "_s, u"export"_s} << imported
        << QStringList();

    // Exports at the bound of one row and past it: the standard's ID and texts with its set's ID.
    const QString rowRefused = u"A standard of this standards set holds more than a set file may carry for one "
                               "standard and still be read back: its ID and texts may take at most %1 together."_s;
    QTest::newRow("a standard at the bound of a row")
        << arrivingXml() << QStringList{u"fill GHOST-OTH 0"_s, u"export"_s} << imported << QStringList();
    QTest::newRow("a standard one byte past the bound of a row")
        << arrivingXml() << QStringList{u"fill GHOST-OTH 1"_s, u"export"_s} << imported
        << QStringList{u"File Error"_s, saveError, rowRefused.arg(u"2 KiB"_s)};
    QTest::newRow("a standard whose ID and texts alone come to the bound")
        << arrivingXml() << QStringList{u"fill GHOST-OTH 36"_s, u"export"_s} << imported
        << QStringList{u"File Error"_s, saveError, rowRefused.arg(u"2 KiB"_s)};
}

void TestWindowSetTree::step(Fixture& f, const QString& step, const QString& file, QStringList& said)
{
    const QString verb = step.section(u' ', 0, 0);
    const QString arg = step.section(u' ', 1, 1);
    const QString rest = step.section(u' ', 2);
    if (verb == u"select") {
        f.openedRows();
        WindowTest::Row row = f.rowFor(arg);
        QVERIFY2(row, qPrintable(arg));
        row.setCurrent();
    } else if (verb == u"menu") {
        QMenu menu;
        QVERIFY(f.window().lbStandards_ConstructContextualMenu(menu));
        said << u"menu"_s << menu.actions().value(0)->text().remove(u'&');
    } else if (verb == u"delete") {
        f.dialogs().setNextAnswer(Dialogs::Choice::Action);
        f.button("btnDeleteStandard")->click();
    } else if (verb == u"typed") {
        ModStandardsDb::SetAllowCustomNumbering(kArriving, true);
        f.displayPreferences().SetBoolean(u"AllowCustomNumbering"_s, true);
    } else if (verb == u"down" || verb == u"up") {
        f.button(verb == u"down" ? "btnMoveDown" : "btnMoveUp")->click();
    } else if (verb == u"renumber") {
        f.window().RenumberList();
    } else if (verb == u"expand") {
        f.window().ExpandAll();
    } else if (verb == u"import") {
        f.dialogs().setNextFile(file);
        Fixture::toolbarButton("ImportToolbarButton")->Action();
    } else if (verb == u"id") {
        // Another program gives the standard another ID, its children following it.
        Fixture::execute(u"UPDATE Standards SET Parent_ID=? WHERE Parent_ID=?"_s, {rest, arg});
        Fixture::execute(u"UPDATE Standards SET ID=? WHERE ID=?"_s, {rest, arg});
    } else if (verb == u"parent") {
        Fixture::execute(u"UPDATE Standards SET Parent_ID=? WHERE ID=?"_s, {rest, arg});
    } else if (verb == u"fill") {
        // Another program makes the standard's group ID so long that its ID and texts and its set's ID come to the
        // row's bound and the number of bytes past it; a value read before the standard's date and not shown.
        const qint64 others = idAndTexts(arg) - Fixture::column(arg, u"Group_ID"_s).toUtf8().size();
        const qint64 group = kRowLimit + rest.toLongLong() - others - kArriving.size();
        Fixture::execute(u"UPDATE Standards SET Group_ID=? WHERE ID=?"_s, {QString(group, u'g'), arg});
        QCOMPARE(idAndTexts(arg) + kArriving.size(), kRowLimit + rest.toLongLong());
    } else if (verb == u"export") {
        // Over a file of the user's: refused, it stays as it was; written, it is read back in place of the set.
        const QString path = mDir.filePath(u"Arriving.kvcs"_s);
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate) && old.write("the old file") == 12);
        old.close();
        const QStringList before = arrivingRows();
        const qsizetype shown = f.messages().size();
        f.dialogs().setNextFile(path);
        Fixture::toolbarButton("ExportToolbarButton")->Action();
        if (f.messages().size() > shown) {
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("the old file"));
            // Nor is a temporary file left beside it.
            QCOMPARE(QDir(mDir.path()).entryList({u".*"_s}, QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        QVERIFY(ModStandardsDb::DeleteSet(kArriving, true));
        f.window().OpenFile(path);
        QCOMPARE(arrivingRows(), before);
    } else {
        QFAIL(qPrintable(u"no step "_s + step));
    }
}

void TestWindowSetTree::setTreeStaysInItsSet()
{
    QFETCH(QString, file);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, told);
    Fixture f;
    const ModStandardsDb::ScopedMaxSetRowBytes rowLimit(kRowLimit);

    // Other's standard lost its parent GHOST-OTH; so did the scanning program's under GHOST-SCN.
    const QString other = Fixture::makeSet(u"Other"_s);
    Fixture::plant(other, {{u"O1"_s, {}, 1, u"1."_s, u"Other's root"_s},
                           {u"O-ORPHAN"_s, u"GHOST-OTH"_s, 1, u"9.Z."_s, u"Other's orphan"_s},
                           {u"O-ORPHAN-KID"_s, u"O-ORPHAN"_s, 1, u"9.Z.1."_s, u"Below it"_s}});
    Fixture::execute(u"INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering) "
                     "VALUES (?, 'Scanner', 0)"_s,
                     {kScannerSet});
    Fixture::plant(kScannerSet, {{u"S1"_s, {}, 1, u"1."_s, u"Scanned"_s},
                                 {u"S-ORPHAN"_s, u"GHOST-SCN"_s, 1, u"1.1."_s, u"Scanned orphan"_s}});
    const QStringList othersBefore = othersRows();
    Fixture::storeLastSelectedSet(other);
    f.open();
    QCOMPARE(f.openedRows(), QStringList{u"1. - Other's root"_s});

    const QString path = mDir.filePath(u"arriving.kvcs"_s);
    SetFile::WriteSetFile(path, file);
    QStringList said;
    for (const QString& s : QStringList{u"import"_s} + steps) {
        step(f, s == u"import again" ? u"import"_s : s, path, said);
        if (QTest::currentTestFailed())
            return;
    }
    // What the window said, the deletion question left out.
    for (const Dialogs::MessageBox& box : f.messages()) {
        if (box.title != TessalineWindow::kConfirmDeletion())
            said << box.title << box.message << box.explanation;
    }
    QCOMPARE(said,
             told.replaceInStrings(u"%FILE%"_s, QFileInfo(path).absoluteFilePath())
                 .replaceInStrings(u"%EXPORT%"_s, QFileInfo(mDir.filePath(u"Arriving.kvcs"_s)).absoluteFilePath()));

    QCOMPARE(ModStandardsDb::HasSetForId(kArriving), !tree.isEmpty());
    if (!tree.isEmpty()) {
        // Shown afresh: another program's changes of a case are not followed by the list until it is rebuilt.
        f.choose(kArriving);
        f.window().UpdateSelectedSet();
        QCOMPARE(f.openedRows(), tree);
    }
    // Nothing of another set was listed, counted, numbered, moved or deleted.
    QCOMPARE(othersRows(), othersBefore);
    f.choose(other);
    QCOMPARE(f.openedRows(), QStringList{u"1. - Other's root"_s});
}

QTEST_MAIN(TestWindowSetTree)
#include "tst_window_settree.moc"
