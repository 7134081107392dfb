// A standard as large as the store's own limit for a row allows, not lowered: another program stored it (with
// SQLite's own limit of a gigabyte for a row, so it may take more than this program's store keeps), and the export
// writes it only where the import stores it back whole. At the bound of a set file's row (the store's limit less the
// room the row's numbers and header need) it is written and read back; one byte past it the export is refused,
// naming the bound, and a file it was to replace is kept. Each case moves 64 MiB through the store, the export and
// the import, so this test stands on its own with a time bound of its own.
#include "tests/support/StandardsFixture.h"

#include "platform/RuntimeException.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

namespace {

const QString kSetId = QStringLiteral("0A0A0A0A-1111-2222-3333-444444444444");

} // namespace

class TestSetFileRowLimit : public QObject {
    Q_OBJECT

private slots:
    void standardAtTheBoundOfARow_data();
    void standardAtTheBoundOfARow();
};

void TestSetFileRowLimit::standardAtTheBoundOfARow_data()
{
    // What a standard's ID and texts take together, in UTF-8; what the export does with it.
    QTest::addColumn<qint64>("idAndTexts");
    QTest::addColumn<bool>("written");
    // The bound counts the set's ID, which its row holds too.
    const qint64 bound = MaxSetRowBytes() - kSetId.size();
    QTest::newRow("at the bound") << bound << true;
    QTest::newRow("one byte past") << bound + 1 << false;
}

void TestSetFileRowLimit::standardAtTheBoundOfARow()
{
    QFETCH(qint64, idAndTexts);
    QFETCH(bool, written);
    const ScopedStandardsStore store;
    QTemporaryDir files;
    QVERIFY(files.isValid());
    QString setId;
    QVERIFY(LoadStandardsFromXmlString(
        QStringLiteral("<customStandards name=\"S\" setId=\"%1\"><levels/><standards/></customStandards>").arg(kSetId),
        setId));
    // ID "BIG-1", title "1.", number "1." and position "1": the content takes the rest.
    const QString content(idAndTexts - 5 - 2 - 2 - 1, u'c');
    {
        Database other(store.databaseFile());
        QVERIFY(other.Connect(ScopedStandardsStore::testKey()));
        sqlite3_limit(other.handle(), SQLITE_LIMIT_LENGTH, 1000000000);
        QVERIFY2(other.Execute(QStringLiteral("INSERT INTO Standards (ID, Abbreviation, Level, HeadingID, Title, "
                                              "Content, LastUpdated, Prefix, Number) "
                                              "VALUES ('BIG-1', ?, 1, '1', '1.', ?, '', '', '1.')"),
                               {kSetId, content}),
                 qPrintable(other.ErrorMessage()));
        QVERIFY(other.Commit());
    }
    const QString path = files.filePath(QStringLiteral("big.kvcs"));
    SetFile::WriteSetFile(path, QStringLiteral("the old file"));
    try {
        SetFile::Writer file(path);
        QCOMPARE(ExportCustomSet(kSetId, [&file](QByteArrayView utf8) { file.Write(utf8); }), ExportOutcome::Written);
        file.Commit();
        QVERIFY2(written, "a file was written");
    } catch (const UnsupportedFormatException& e) {
        QVERIFY2(!written, qPrintable(e.Message()));
        QVERIFY2(e.Message().contains(QStringLiteral("its ID and texts may take at most 64 MiB together")),
                 qPrintable(e.Message()));
        QCOMPARE(SetFile::ReadSetFileText(path), QStringLiteral("the old file"));
        return;
    }
    // Read back as the window reads a file, in place of the set.
    QVERIFY(DeleteSet(kSetId, true));
    SetFile::Reader file(path);
    QCOMPARE(LoadStandardsFromXml([&file] { return file.ReadPiece(); }, [](const QString&) { return true; }, setId),
             LoadOutcome::Stored);
    QCOMPARE(SelectValue(QStringLiteral("SELECT Content = ? AS v FROM Standards WHERE ID='BIG-1'"), {content},
                         QStringLiteral("v"))
                 .Int64Value(),
             1);
}

QTEST_GUILESS_MAIN(TestSetFileRowLimit)
#include "tst_setfile_rowlimit.moc"
