#pragma once
// A private store with one set, and helpers that plant Standards rows exactly as a test needs them (Positions with
// gaps, repeats or leading zeros, loops of Parent_ID links) and read the tree back.
#include "tests/support/StandardsFixture.h"

#include "standards/ModStandardsDb_Tree.h"
#include "tests/standards/tst_tree_perrow.h"

#include <QStringList>
#include <QTest>

namespace TreeFixture {

using ModStandardsDb::Database;
using ModStandardsDb::SqlValue;

class Store {
public:
    Store()
    {
        auto shared = ModStandardsDb::GetStandardsDatabase();
        if (!shared)
            qFatal("the test store cannot be opened");
        mDb = shared;
        if (!ModStandardsDb::CreateSetWithName(QStringLiteral("Tree"), mSetId, true))
            qFatal("the test set cannot be made");
    }

    Database& db() { return *mDb; }
    QString setId() const { return mSetId; }

    // Plants one committed row. parent empty: top level (NULL). setId empty: the store's set.
    void row(const QString& id, const QString& parent, const SqlValue& heading, const SqlValue& prefix = SqlValue(),
             const QString& setId = QString(), const QString& lastUpdated = QStringLiteral("2020-01-01 00:00:00"))
    {
        const bool ok = mDb->Execute(
            QStringLiteral("INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, Title, "
                           "Content, LastUpdated, Prefix, Number) VALUES (?, ?, ?, ?, ?, ?, 'old', 'c', ?, ?, 'old')"),
            {id, parent.isEmpty() ? SqlValue() : SqlValue(parent), id, setId.isEmpty() ? mSetId : setId, 0, heading,
             lastUpdated, prefix});
        if (!ok || !mDb->Commit())
            qFatal("cannot plant row: %s", qPrintable(mDb->ErrorMessage()));
    }

    // The IDs of a sibling group in integer Position order.
    QStringList group(const QString& parent, const QString& setId = QString())
    {
        const auto rs = parent.isEmpty()
                            ? mDb->Select(QStringLiteral("SELECT ID FROM Standards WHERE Parent_ID IS NULL AND "
                                                         "Abbreviation=? ORDER BY CAST(HeadingID AS INTEGER), ID"),
                                          {setId.isEmpty() ? mSetId : setId})
                            : mDb->Select(QStringLiteral("SELECT ID FROM Standards WHERE Parent_ID=? "
                                                         "ORDER BY CAST(HeadingID AS INTEGER), ID"),
                                          {parent});
        QStringList ids;
        for (auto r = *rs; !r.AtEnd(); r.MoveNext())
            ids << r.Field(QStringLiteral("ID")).StringValue();
        return ids;
    }

    // The HeadingID texts of a sibling group, in integer order.
    QStringList headings(const QString& parent)
    {
        QStringList out;
        for (const QString& id : group(parent))
            out << column(id, QStringLiteral("HeadingID"));
        return out;
    }

    QString column(const QString& id, const QString& name)
    {
        const auto rs = mDb->Select(QStringLiteral("SELECT * FROM Standards WHERE ID=?"), {id});
        return rs ? rs->Field(name).StringValue() : QStringLiteral("<failed>");
    }
    bool isNull(const QString& id, const QString& name)
    {
        const auto rs = mDb->Select(QStringLiteral("SELECT * FROM Standards WHERE ID=?"), {id});
        return rs && !rs->AtEnd() && rs->Field(name).IsNull();
    }

    // Every row and column of Standards, in ID order, with NULL told apart from ''.
    QStringList snapshot()
    {
        QStringList out;
        auto rs = mDb->Select(QStringLiteral("SELECT * FROM Standards ORDER BY ID"));
        if (!rs)
            return {QStringLiteral("<failed>")};
        for (; !rs->AtEnd(); rs->MoveNext()) {
            QStringList cells;
            for (int c = 0; c < rs->ColumnCount(); ++c)
                cells << rs->IdxField(c).Literal();
            out << cells.join(u'|');
        }
        return out;
    }

    int count()
    {
        const auto rs = mDb->Select(QStringLiteral("SELECT COUNT(*) AS n FROM Standards"));
        return rs ? rs->Field(QStringLiteral("n")).IntegerValue() : -1;
    }

    // A committed trigger that makes every statement touching a matching row fail.
    void failWhen(const QString& event, const QString& condition)
    {
        dropTrigger();
        const QString sql = QStringLiteral("CREATE TEMP TRIGGER injected_failure BEFORE %1 ON Standards WHEN %2 "
                                           "BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
                                .arg(event, condition);
        if (!mDb->Execute(sql) || !mDb->Commit())
            qFatal("cannot make trigger: %s", qPrintable(mDb->ErrorMessage()));
    }
    void dropTrigger()
    {
        mDb->Execute(QStringLiteral("DROP TRIGGER IF EXISTS injected_failure"));
        mDb->Commit();
    }

    void setFormats(const QStringList& formats)
    {
        for (int i = 0; i < formats.size(); ++i)
            ModStandardsDb::UpdateNumberFormatForSet(mSetId, i + 1, formats.at(i));
    }

private:
    TestSupport::ScopedStandardsStore mStore;
    std::shared_ptr<Database> mDb;
    QString mSetId;
};

// Under the top-level standard G the group A, B, C, D at Positions 1 to 4; under the top-level standard P the
// group Y0, X, Y. The move examples work on them.
inline void plantMoveGroups(Store& s)
{
    s.row(QStringLiteral("G"), QString(), QStringLiteral("1"));
    s.row(QStringLiteral("P"), QString(), QStringLiteral("2"));
    s.row(QStringLiteral("A"), QStringLiteral("G"), QStringLiteral("1"));
    s.row(QStringLiteral("B"), QStringLiteral("G"), QStringLiteral("2"));
    s.row(QStringLiteral("C"), QStringLiteral("G"), QStringLiteral("3"));
    s.row(QStringLiteral("D"), QStringLiteral("G"), QStringLiteral("4"));
    s.row(QStringLiteral("Y0"), QStringLiteral("P"), QStringLiteral("1"));
    s.row(QStringLiteral("X"), QStringLiteral("P"), QStringLiteral("2"));
    s.row(QStringLiteral("Y"), QStringLiteral("P"), QStringLiteral("3"));
}

} // namespace TreeFixture
