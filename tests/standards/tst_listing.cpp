// The listings the main window shows, against real encrypted store files holding texts as another program may
// have stored them, in a file of UTF-8 or UTF-16 texts: every read of the tree's rows holds at most a bounded
// start of each text, whatever the text's length or bytes, and what it holds is the text's own start as the store
// reads the whole.
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb_Listing.h"

#include <QTest>

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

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
    QTest::addColumn<QByteArray>("encoding"); // of the file's texts
    QTest::addColumn<SqlValue>("title");
    QTest::addColumn<SqlValue>("content");
    QTest::addColumn<SqlValue>("prefix");

    const SqlValue small(QStringLiteral("1."));
    const SqlValue none{};
    const qsizetype mega = 1 << 20;
    const struct {
        const char* name;
        SqlValue title, content, prefix;
    } shapes[] = {
        {"short texts", small, SqlValue(QStringLiteral("A short standard.")), none},
        {"a content of a million characters", small, SqlValue(QString(mega, u'x')), none},
        {"a title of a million characters", SqlValue(QString(mega, u't')), small, none},
        {"a prefix of a million characters, the title beginning with it",
         SqlValue(QString(mega, u'p') + QStringLiteral("1.")), small, SqlValue(QString(mega, u'p'))},
        {"three-byte characters", small, SqlValue(QString(mega / 2, QChar(0x20AC))), none},
        {"four-byte characters", small, SqlValue(QStringLiteral("\U0001F600").repeated(mega / 4)), none},
        {"CR LF line ends", small, SqlValue(QStringLiteral("\r\n").repeated(mega / 2)), none},
        {"a character just past the start", small,
         SqlValue(QString(Listing::kRowTextBytes / 3 - 1, QChar(0x20AC)) + QStringLiteral("\U0001F600x")), none},
        // The engine counts a lead byte and every continuation byte after it as one character.
        {"bytes that are no UTF-8, stored as bytes", small, SqlValue(QByteArray("\xC3") + QByteArray(mega, '\x80')),
         none},
        {"a NUL early in a long text", small, SqlValue(QStringLiteral("a") + QChar(0) + QString(mega, u'b')), none},
        {"a byte-order mark first", small, SqlValue(QChar(0xFEFF) + QString(mega, u'b')), none},
        {"numbers", SqlValue(qint64(12)), SqlValue(2.5), SqlValue(qint64(1))},
    };
    for (const QByteArray& encoding : {QByteArray("UTF-8"), QByteArray("UTF-16le"), QByteArray("UTF-16be")}) {
        for (const auto& shape : shapes)
            QTest::addRow("%s, %s", shape.name, encoding.constData())
                << encoding << shape.title << shape.content << shape.prefix;
    }
}

void TstListing::rowsHoldABoundedStartOfEachText()
{
    QFETCH(QByteArray, encoding);
    QFETCH(SqlValue, title);
    QFETCH(SqlValue, content);
    QFETCH(SqlValue, prefix);
    // A file of the store's schema, its texts in the encoding given (which a file takes before its first table).
    ScopedStandardsStore store;
    store.makeMakerFolder();
    Database db(store.databaseFile());
    QVERIFY(db.CreateDatabaseFile(ScopedStandardsStore::testKey()));
    QCOMPARE(sqlite3_exec(db.handle(), QByteArray("PRAGMA encoding = '" + encoding + "'").constData(), nullptr, nullptr,
                          nullptr),
             SQLITE_OK);
    for (const QString& statement : CreationStatements())
        QVERIFY2(db.Execute(statement), qPrintable(db.ErrorMessage()));
    const QString setId = QStringLiteral("SET-0001-0001");
    const QString insert =
        QStringLiteral("INSERT INTO Standards (ID, Parent_ID, Abbreviation, HeadingID, Title, Content, "
                       "Prefix) VALUES (?, ?, ?, '1', ?, ?, ?)");
    QVERIFY(db.Execute(insert, {QStringLiteral("TOP"), SqlValue(), setId, title, content, prefix}));
    QVERIFY(db.Execute(insert, {QStringLiteral("KID"), QStringLiteral("TOP"), setId, title, content, prefix}));
    QVERIFY(db.Commit());
    QCOMPARE(db.Select(QStringLiteral("PRAGMA encoding"))->IdxField(0).StringValue().toLatin1(), encoding);

    QList<Listing::TreeRow> read;
    const auto top = Listing::TopLevelRows(db, setId);
    const auto children = Listing::ChildRows(db, QStringLiteral("TOP"));
    const auto byId = Listing::RowsForIds(db, {QStringLiteral("TOP"), QStringLiteral("KID")});
    const auto bySet = Listing::SetRowsByParent(db, setId);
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
