// The listings the main window shows, against a real encrypted store holding texts as another program may have
// stored them: every read of the tree's rows holds at most a bounded start of each text, whatever the text's
// length or bytes, and what it holds is the text's own start as the store reads the whole.
#include "tests/standards/tst_tree_fixture.h"

#include "standards/ModStandardsDb_Listing.h"

#include <QTest>

using namespace ModStandardsDb;
using TreeFixture::Store;

Q_DECLARE_METATYPE(ModStandardsDb::SqlValue)

namespace {

// The whole value of a column as the store reads it.
QString whole(Database& db, const QString& id, const char* column)
{
    const auto rs =
        db.Select(QStringLiteral("SELECT %1 AS v FROM Standards WHERE ID=?").arg(QLatin1StringView(column)), {id});
    return rs ? rs->Field(QStringLiteral("v")).StringValue() : QStringLiteral("<failed>");
}

} // namespace

class TstListing : public QObject {
    Q_OBJECT
private slots:
    void rowsHoldABoundedStartOfEachText_data();
    void rowsHoldABoundedStartOfEachText();
};

void TstListing::rowsHoldABoundedStartOfEachText_data()
{
    QTest::addColumn<SqlValue>("title");
    QTest::addColumn<SqlValue>("content");
    QTest::addColumn<SqlValue>("prefix");

    const SqlValue small(QStringLiteral("1."));
    const SqlValue none{};
    const qsizetype mega = 1 << 20;
    QTest::newRow("short texts") << small << SqlValue(QStringLiteral("A short standard.")) << none;
    QTest::newRow("a content of a million characters") << small << SqlValue(QString(mega, u'x')) << none;
    QTest::newRow("a title of a million characters") << SqlValue(QString(mega, u't')) << small << none;
    QTest::newRow("a prefix of a million characters, the title beginning with it")
        << SqlValue(QString(mega, u'p') + QStringLiteral("1.")) << small << SqlValue(QString(mega, u'p'));
    QTest::newRow("three-byte characters") << small << SqlValue(QString(mega / 2, QChar(0x20AC))) << none;
    QTest::newRow("four-byte characters") << small << SqlValue(QStringLiteral("\U0001F600").repeated(mega / 4)) << none;
    QTest::newRow("CR LF line ends") << small << SqlValue(QStringLiteral("\r\n").repeated(mega / 2)) << none;
    // The engine counts a lead byte and every continuation byte after it as one character.
    QTest::newRow("bytes that are no UTF-8, stored as bytes")
        << small << SqlValue(QByteArray("\xC3") + QByteArray(mega, '\x80')) << none;
    QTest::newRow("a NUL early in a long text")
        << small << SqlValue(QStringLiteral("a") + QChar(0) + QString(mega, u'b')) << none;
    QTest::newRow("numbers") << SqlValue(qint64(12)) << SqlValue(2.5) << SqlValue(qint64(1));
}

void TstListing::rowsHoldABoundedStartOfEachText()
{
    QFETCH(SqlValue, title);
    QFETCH(SqlValue, content);
    QFETCH(SqlValue, prefix);
    Store s;
    Database& db = s.db();
    s.row(QStringLiteral("TOP"), QString(), 1);
    s.row(QStringLiteral("KID"), QStringLiteral("TOP"), 1);
    for (const QString& id : {QStringLiteral("TOP"), QStringLiteral("KID")}) {
        QVERIFY2(db.Execute(QStringLiteral("UPDATE Standards SET Title=?, Content=?, Prefix=? WHERE ID=?"),
                            {title, content, prefix, id}),
                 qPrintable(db.ErrorMessage()));
    }
    QVERIFY(db.Commit());

    QList<Listing::TreeRow> read;
    const auto top = Listing::TopLevelRows(db, s.setId());
    const auto children = Listing::ChildRows(db, QStringLiteral("TOP"));
    const auto byId = Listing::RowsForIds(db, {QStringLiteral("TOP"), QStringLiteral("KID")});
    const auto bySet = Listing::SetRowsByParent(db, s.setId());
    QVERIFY(top && children && byId && bySet);
    read << *top << *children << byId->values() << bySet->topLevel << bySet->children.value(QStringLiteral("TOP"));
    QCOMPARE(read.size(), 6);

    // The rows read by ID are complete: their texts are the start of the whole.
    QCOMPARE(byId->size(), 2);
    for (const Listing::TreeRow& row : *byId)
        QVERIFY(row.complete);
    for (const Listing::TreeRow& row : read) {
        for (const auto& [held, column] :
             {std::pair{&row.title, "Title"}, std::pair{&row.content, "Content"}, std::pair{&row.prefix, "Prefix"}}) {
            const QString all = whole(db, row.id, column);
            QVERIFY2(held->size() <= Listing::kRowTextBytes, qPrintable(QStringLiteral("%1 of %2: %3 units held")
                                                                            .arg(QLatin1StringView(column), row.id)
                                                                            .arg(held->size())));
            QVERIFY2(all.startsWith(*held), column);
            if (row.complete && all.size() <= Listing::kRowTextBytes / 4)
                QCOMPARE(*held, all);
            // Enough of it to show one line: as much as a row shows and more, unless the text is shorter.
            if (row.complete)
                QVERIFY2(held->size() >= std::min(all.size(), Listing::kRowTextBytes / 3 - 1), column);
        }
    }
}

QTEST_GUILESS_MAIN(TstListing)
#include "tst_listing.moc"
