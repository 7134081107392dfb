// Statement building: INSERT and UPDATE texts with `?` placeholders and their values in order.
#include "standards/ModStandardsDb.h"

namespace ModStandardsDb {

// Builds INSERT and UPDATE statements whose values are bound to placeholders, and doubles
// apostrophes for text placed inside a quoted SQL literal (O'Brien becomes O''Brien). Bound values
// need no such doubling. Table and column names go into the statement as given, because a
// placeholder can only stand for a value.
QString Sanitize(const QString& text, bool trim)
{
    QString out = text;
    out.replace(u'\'', QStringLiteral("''"));
    return trim ? out.trimmed() : out;
}

SqlStatement CreateInsertQuery(const QString& table, const ColumnValues& pairs)
{
    SqlStatement st;
    QString names;
    QString marks;
    st.values.reserve(pairs.size());
    for (const ColumnValue& pair : pairs) {
        // The values collected so far tell whether a separator is due: two pairs A and B give "(A,
        // B) VALUES (?, ?)".
        if (!st.values.isEmpty()) {
            names += QStringLiteral(", ");
            marks += QStringLiteral(", ");
        }
        names += pair.column;
        marks += u'?';
        st.values.append(pair.value);
    }
    st.sql = QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + names + QStringLiteral(") VALUES (")
             + marks + u')';
    return st;
}

SqlStatement CreateUpdateQuery(const QString& table, const ColumnValues& setPairs, const ColumnValues& wherePairs)
{
    SqlStatement st;
    auto items = [&st](const ColumnValues& pairs, const QString& joiner) {
        QString out;
        for (const ColumnValue& pair : pairs) {
            if (!out.isEmpty())
                out += joiner;
            // The same form serves WHERE, where a comparison with NULL never holds, so a NULL
            // value there matches no row.
            out += pair.column + QStringLiteral("=?");
            st.values.append(pair.value);
        }
        return out;
    };
    // SET must be built before WHERE: both append to the same values, which are bound by position.
    st.sql = QStringLiteral("UPDATE ") + table + QStringLiteral(" SET ") + items(setPairs, QStringLiteral(", "));
    // Without conditions the statement updates every row of the table.
    if (!wherePairs.isEmpty())
        st.sql += QStringLiteral(" WHERE ") + items(wherePairs, QStringLiteral(" AND "));
    return st;
}

} // namespace ModStandardsDb
