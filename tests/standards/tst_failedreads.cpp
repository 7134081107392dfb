// The store's writes that read before they write stop when one of those reads fails, instead of taking the
// failure for "nothing there" (no siblings, no set, a flag that is off): they answer their neutral result, store
// nothing and leave no transaction open. A read is made to fail by an authorizer that refuses one column to the
// SELECT statements of the store's connection; writes still go through, as they would when only a read meets
// trouble.
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb_Tree.h"
#include "standards/ModStandardsDb_Xml.h"

#include <QtTest>

using namespace ModStandardsDb;

namespace {

// Refuses reading table.column in SELECT statements on the connection while it lives. Installing (and removing)
// an authorizer expires the prepared statements, so cached ones are checked again too.
class RefusedRead {
public:
    RefusedRead(Database& db, const QString& table, const QString& column)
        : mHandle(db.handle()), mTable(table.toUtf8()), mColumn(column.toUtf8())
    {
        sqlite3_set_authorizer(mHandle, &RefusedRead::authorize, this);
    }
    ~RefusedRead() { sqlite3_set_authorizer(mHandle, nullptr, nullptr); }
    RefusedRead(const RefusedRead&) = delete;
    RefusedRead& operator=(const RefusedRead&) = delete;

private:
    static int authorize(void* self, int action, const char* first, const char* second, const char*, const char*)
    {
        auto* refused = static_cast<RefusedRead*>(self);
        if (action == SQLITE_SELECT)
            refused->mInSelect = true;
        else if (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)
            refused->mInSelect = false;
        else if (action == SQLITE_READ && refused->mInSelect && refused->mTable == first && refused->mColumn == second)
            return SQLITE_DENY;
        return SQLITE_OK;
    }

    sqlite3* mHandle;
    QByteArray mTable;
    QByteArray mColumn;
    bool mInSelect = false;
};

} // namespace

class TstFailedReads : public QObject {
    Q_OBJECT
private slots:
    void writesStopWhenTheirReadsFail_data();
    void writesStopWhenTheirReadsFail();
};

void TstFailedReads::writesStopWhenTheirReadsFail_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    // The highest Position cannot be read: the new standard would land at Position 1, in front of the others.
    QTest::newRow("add top-level") << QStringLiteral("add top-level") << QStringLiteral("Standards")
                                   << QStringLiteral("HeadingID");
    QTest::newRow("add child") << QStringLiteral("add child") << QStringLiteral("Standards")
                               << QStringLiteral("HeadingID");
    // The standard's set cannot be read: it would be deleted and the set left unnumbered.
    QTest::newRow("delete and renumber") << QStringLiteral("delete and renumber") << QStringLiteral("Standards")
                                         << QStringLiteral("Abbreviation");
    // The set's flag cannot be read: the file would say that the set's numbers are not typed.
    QTest::newRow("export") << QStringLiteral("export") << QStringLiteral("StandardAbbreviations")
                            << QStringLiteral("AllowCustomNumbering");
}

void TstFailedReads::writesStopWhenTheirReadsFail()
{
    QFETCH(QString, operation);
    QFETCH(QString, table);
    QFETCH(QString, column);
    TestSupport::ScopedStandardsStore store;
    const auto db = GetStandardsDatabase();
    QVERIFY(db);
    QString set;
    QVERIFY(CreateSetWithName(QStringLiteral("Science"), set, true));
    SetAllowCustomNumbering(set, true);
    const QString a = AddRoot(set, QStringLiteral("RL"), QStringLiteral("1."), QStringLiteral("A"));
    const QString b = AddRoot(set, QStringLiteral("RL"), QStringLiteral("2."), QStringLiteral("B"));
    const QString b1 = AddChild(set, b, QStringLiteral("K"), QStringLiteral("2.1."), QStringLiteral("B1"));
    AddChild(set, b, QStringLiteral("K"), QStringLiteral("2.2."), QStringLiteral("B2"));
    QVERIFY(!a.isEmpty() && !b1.isEmpty());
    const QStringList before = TestSupport::StoredRows(*db);

    {
        const RefusedRead refused(*db, table, column);
        if (operation == u"add top-level")
            QCOMPARE(AddRoot(set, QStringLiteral("RL"), QStringLiteral("3."), QStringLiteral("new")), QString());
        else if (operation == u"add child")
            QCOMPARE(AddChild(set, b, QStringLiteral("K"), QStringLiteral("2.3."), QStringLiteral("new")), QString());
        else if (operation == u"delete and renumber")
            QCOMPARE(DeleteStandardAndRenumberSet(set, b1), 0);
        else
            QCOMPARE(ExportCustomSet(set), QString());
        QVERIFY(!db->InTransaction());
    }
    QCOMPARE(TestSupport::StoredRows(*db), before);
}

QTEST_GUILESS_MAIN(TstFailedReads)
#include "tst_failedreads.moc"
