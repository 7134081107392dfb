// What an import of a set file stores when the file's set or standards are not as the window can show them: a Set
// ID the window does not list, a standard whose parent is not a standard of the set, a standard without an ID.
// Each file goes through the window's Import into a real store beside two sets that must not change (a listed
// one and one of the scanning program); the stored rows, the window's tree and what the window said are compared.
#include "tests/ui/tst_window_fixture.h"

#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QRegularExpression>
#include <QTemporaryDir>

using WindowTest::documentXml;
using WindowTest::Fixture;
using WindowTest::Spec;

namespace {

const QString kFileError = QStringLiteral("File Error");
const QString kLoadingError = QStringLiteral("There was an error loading your custom standards set.");
// A set of the scanning program: its ID is shorter than the window lists.
const QString kScannerSet = QStringLiteral("SK1");

// The file as the program itself writes it: the standards planted in a set of that ID, exported, and the set deleted.
QString exportedXml(const QString& setId, const QStringList& standards)
{
    Fixture::execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering, "
                                    "LastUpdated) VALUES (?, 'Arriving', 0, '2024-01-01 00:00:00')"),
                     {setId});
    QList<Fixture::Planted> planted;
    for (const QString& text : standards) {
        const Spec s(text);
        planted.append({s.id, s.parent.isEmpty() ? QString() : s.parent, s.position.toInt(), s.title, s.content});
    }
    Fixture::plant(setId, planted);
    const QString xml = ModStandardsDb::ExportCustomSet(setId);
    if (xml.isEmpty() || !ModStandardsDb::DeleteSet(setId, true))
        qFatal("the set was not exported");
    return xml;
}

// The set's stored standards in the order they were stored, as "id|parent|position|title"; an ID the store made
// (a GUID that no case writes) reads "new".
QStringList storedRows(const QString& setId)
{
    static const QRegularExpression guid(QStringLiteral("^[0-9A-Fa-f]{8}(-[0-9A-Fa-f]{4}){3}-[0-9A-Fa-f]{12}$"));
    auto rs = ModStandardsDb::RequireDatabase().Select(
        QStringLiteral("SELECT ID, Parent_ID, HeadingID, Title FROM Standards WHERE Abbreviation=? ORDER BY rowid"),
        {setId});
    QStringList rows;
    for (; rs && !rs->AtEnd(); rs->MoveNext()) {
        QString id = rs->IdxField(0).StringValue();
        if (guid.match(id).hasMatch())
            id = QStringLiteral("new");
        rows << QStringList{id, rs->IdxField(1).StringValue(), rs->IdxField(2).StringValue(),
                            rs->IdxField(3).StringValue()}
                    .join(QLatin1Char('|'));
    }
    return rows;
}

// What the window says about standards it placed at the top level; the list names each as its row does.
QStringList placedAtTop(const QStringList& named)
{
    return {QStringLiteral("Tessaline"),
            QStringLiteral("Some standards of the set in \"%FILE%\" were placed at the top level of the set."),
            QStringLiteral("Their parent is not one of the set's standards (it is a standard of another set, it is "
                           "missing, or it is one of their own descendants), so they were stored as top-level "
                           "standards, after the set's other top-level standards:\n\n")
                + named.join(QLatin1Char('\n'))};
}

QStringList setIdNotKept(const QString& setId)
{
    return {kFileError, kLoadingError,
            QStringLiteral("The standards set in \"%FILE%\" has the set ID \"%1\", which is not one this program keeps "
                           "(its sets have IDs of at least 10 characters; shorter ones belong to other programs), so "
                           "nothing of the file was stored.")
                .arg(setId)};
}

} // namespace

class TestWindowImportRules : public QObject {
    Q_OBJECT
private slots:
    void fileIsStoredWhereTheWindowShowsIt_data();
    void fileIsStoredWhereTheWindowShowsIt();
};

void TestWindowImportRules::fileIsStoredWhereTheWindowShowsIt_data()
{
    QTest::addColumn<bool>("ownExport");        // the file is the program's export of a set holding the standards
    QTest::addColumn<QString>("setId");         // the file's Set ID
    QTest::addColumn<QStringList>("standards"); // see Spec
    QTest::addColumn<QStringList>("stored");    // the set's rows afterwards (see storedRows)
    QTest::addColumn<QStringList>("tree");      // the imported set in the window, every row open
    QTest::addColumn<QStringList>("told");      // title, message, explanation; empty: nothing said
    const QString guid = QStringLiteral("A1B2C3D4-0000-4000-8000-00000000000A");
    const QStringList rootAndChild = {QStringLiteral("N1||1|1.|One"), QStringLiteral("N2|N1|1|1.a.|Two")};

    // What must keep working.
    QTest::newRow("own export read back")
        << true << guid << rootAndChild << QStringList{QStringLiteral("N1||1|1."), QStringLiteral("N2|N1|1|1.a.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("  1.a. - Two")} << QStringList();
    QTest::newRow("a child before its parent")
        << false << guid << QStringList{QStringLiteral("N2|N1|1|1.a.|Two"), QStringLiteral("N1||1|1.|One")}
        << QStringList{QStringLiteral("N2|N1|1|1.a."), QStringLiteral("N1||1|1.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("  1.a. - Two")} << QStringList();
    QTest::newRow("Set ID of ten characters")
        << false << QStringLiteral("ABCDEFGHIJ") << QStringList{QStringLiteral("N1||1|1.|One")}
        << QStringList{QStringLiteral("N1||1|1.")} << QStringList{QStringLiteral("1. - One")} << QStringList();

    // Set IDs the window does not list: refused before anything is written.
    QTest::newRow("short Set ID") << false << QStringLiteral("SHORT1") << rootAndChild << QStringList() << QStringList()
                                  << setIdNotKept(QStringLiteral("SHORT1"));
    QTest::newRow("Set ID of the scanning program's set")
        << false << kScannerSet << rootAndChild << QStringList{QStringLiteral("SK-1||1|1.")} << QStringList()
        << setIdNotKept(kScannerSet);
    QTest::newRow("Set ID of five emoji (ten UTF-16 units)")
        << false << QStringLiteral("\U0001F600").repeated(5) << rootAndChild << QStringList() << QStringList()
        << setIdNotKept(QStringLiteral("\U0001F600").repeated(5));

    // Standards whose parent is not a standard of the set: stored at the top level, after the set's own.
    QTest::newRow("parent in another set")
        << false << guid << QStringList{QStringLiteral("N1||1|1.|One"), QStringLiteral("N3|D05|2|II.b.2.|Lost")}
        << QStringList{QStringLiteral("N1||1|1."), QStringLiteral("N3||2|II.b.2.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("II.b.2. - Lost")}
        << placedAtTop({QStringLiteral("II.b.2. - Lost")});
    QTest::newRow("parent nowhere, with a child of its own")
        << false << guid
        << QStringList{QStringLiteral("N3|GONE|1|1.a.|Lost"), QStringLiteral("N1||1|1.|One"),
                       QStringLiteral("N4|N3|1|1.a.i.|Below")}
        << QStringList{QStringLiteral("N3||2|1.a."), QStringLiteral("N1||1|1."), QStringLiteral("N4|N3|1|1.a.i.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("1.a. - Lost"), QStringLiteral("  1.a.i. - Below")}
        << placedAtTop({QStringLiteral("1.a. - Lost")});
    QTest::newRow("own export of a set with a standard whose parent was deleted")
        << true << guid
        << QStringList{QStringLiteral("N1||1|1.|One"), QStringLiteral("N2||2|2.|Two"),
                       QStringLiteral("N3|GONE|1|1.a.|Left behind")}
        << QStringList{QStringLiteral("N1||1|1."), QStringLiteral("N2||2|2."), QStringLiteral("N3||3|1.a.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("2. - Two"), QStringLiteral("1.a. - Left behind")}
        << placedAtTop({QStringLiteral("1.a. - Left behind")});
    QTest::newRow("two standards that are each other's parent")
        << false << guid
        << QStringList{QStringLiteral("N1||1|1.|One"), QStringLiteral("N5|N6|1|x.|Five"),
                       QStringLiteral("N6|N5|1|y.|Six")}
        << QStringList{QStringLiteral("N1||1|1."), QStringLiteral("N5||2|x."), QStringLiteral("N6|N5|1|y.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("x. - Five"), QStringLiteral("  y. - Six")}
        << placedAtTop({QStringLiteral("x. - Five")});
    QTest::newRow("a standard that is its own parent")
        << false << guid << QStringList{QStringLiteral("N5|N5|1|x.|Five")} << QStringList{QStringLiteral("N5||1|x.")}
        << QStringList{QStringLiteral("x. - Five")} << placedAtTop({QStringLiteral("x. - Five")});

    QStringList lost, lostStored, lostTree, lostNamed;
    for (int n = 1; n <= 12; ++n) {
        lost << QStringLiteral("L%1|GONE|1|%1.|Lost").arg(n);
        lostStored << QStringLiteral("L%1||%1|%1.").arg(n);
        lostTree << QStringLiteral("%1. - Lost").arg(n);
        if (n <= 10)
            lostNamed << QStringLiteral("%1. - Lost").arg(n);
    }
    QTest::newRow("twelve standards whose parent is nowhere")
        << false << guid << lost << lostStored << lostTree << placedAtTop(lostNamed << QStringLiteral("and 2 more"));

    // Standards without an ID get a new one each, as a set without one does.
    QTest::newRow("two standards without an ID")
        << false << guid << QStringList{QStringLiteral("||1|1.|One"), QStringLiteral("||2|2.|Two")}
        << QStringList{QStringLiteral("new||1|1."), QStringLiteral("new||2|2.")}
        << QStringList{QStringLiteral("1. - One"), QStringLiteral("2. - Two")} << QStringList();
}

void TestWindowImportRules::fileIsStoredWhereTheWindowShowsIt()
{
    QFETCH(bool, ownExport);
    QFETCH(QString, setId);
    QFETCH(QStringList, standards);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, tree);
    QFETCH(QStringList, told);
    Fixture f;
    QTemporaryDir dir;

    // The sets that must come out unchanged: a listed one whose standard D05 a file names as a parent, and one of
    // the scanning program.
    const QString deep = Fixture::makeSet(QStringLiteral("Deep"));
    Fixture::plant(deep, {{QStringLiteral("D01"), {}, 1, QStringLiteral("I."), QStringLiteral("Deep root")},
                          {QStringLiteral("D05"), QStringLiteral("D01"), 1, QStringLiteral("I.a."),
                           QStringLiteral("Deep child")}});
    Fixture::execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering) "
                                    "VALUES (?, 'Scanner', 0)"),
                     {kScannerSet});
    Fixture::plant(kScannerSet, {{QStringLiteral("SK-1"), {}, 1, QStringLiteral("1."), QStringLiteral("Scanned")}});
    const QString deepBefore = ModStandardsDb::ExportCustomSet(deep);
    const QString scannerBefore = ModStandardsDb::ExportCustomSet(kScannerSet);
    const QStringList deepTree = {QStringLiteral("I. - Deep root"), QStringLiteral("  I.a. - Deep child")};

    const QString xml = ownExport ? exportedXml(setId, standards) : documentXml(setId, standards);
    const QString path = dir.filePath(QStringLiteral("arriving.kvcs"));
    SetFile::WriteSetFile(path, xml);
    Fixture::storeLastSelectedSet(deep);
    f.open();
    QCOMPARE(f.openedRows(), deepTree);

    f.dialogs().setNextFile(path);
    Fixture::toolbarButton("ImportToolbarButton")->Action();

    const bool refused = !told.isEmpty() && told.first() == kFileError;
    QCOMPARE(storedRows(setId), stored);
    QCOMPARE(ModStandardsDb::HasSetForId(setId), setId == kScannerSet || !refused);
    const QList<Dialogs::MessageBox> shown = f.messages();
    QStringList said;
    for (const Dialogs::MessageBox& box : shown)
        said << box.title << box.message << box.explanation;
    QCOMPARE(said, told.replaceInStrings(QStringLiteral("%FILE%"), path));
    if (!refused) {
        QCOMPARE(f.window().SelectedSet(), setId);
        QCOMPARE(f.openedRows(), tree);
    }

    // Nothing of the file joined another set, in the store or in the window.
    QCOMPARE(ModStandardsDb::ExportCustomSet(deep), deepBefore);
    QCOMPARE(ModStandardsDb::ExportCustomSet(kScannerSet), scannerBefore);
    QCOMPARE(storedRows(QString()), QStringList());
    f.choose(deep);
    QCOMPARE(f.openedRows(), deepTree);
}

QTEST_MAIN(TestWindowImportRules)
#include "tst_window_importrules.moc"
