#pragma once
// The plain per-row form of renumbering, kept beside the tests and the benchmark as the reference that the store's
// in-memory renumbering must equal and beat.
#include "standards/ModStandardsDb.h"

namespace TreeFixture {

using ModStandardsDb::Database;

// Visit the top-level rows, then each row's children in the set, looking each full number up from the database
// (GetNumberStringForId) and storing it with its own UPDATE, all in one transaction.
inline bool perRowRenumber(Database& db, const QString& setId, const QString& parentId)
{
    const bool top = parentId.isEmpty();
    if (top)
        db.BeginTransaction();
    auto rs = top ? db.Select(QStringLiteral("SELECT ID, Level, Prefix FROM Standards WHERE Abbreviation=? AND "
                                             "Parent_ID IS NULL"),
                              {setId})
                  : db.Select(QStringLiteral("SELECT ID, Level, Prefix FROM Standards WHERE Parent_ID=? AND "
                                             "Abbreviation=?"),
                              {parentId, setId});
    bool ok = true;
    for (; ok && rs && !rs->AtEnd(); rs->MoveNext()) {
        const QString id = rs->Field(QStringLiteral("ID")).StringValue();
        const QString number = ModStandardsDb::GetNumberStringForId(setId, id);
        ok = db.Execute(QStringLiteral("UPDATE Standards SET Number=?, Title=? WHERE ID=?"),
                        {number, rs->Field(QStringLiteral("Prefix")).StringValue() + number, id})
             && perRowRenumber(db, setId, id);
    }
    if (top) {
        if (ok)
            db.Commit();
        else
            db.Rollback();
    }
    return ok;
}

} // namespace TreeFixture
