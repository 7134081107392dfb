// The check a file passes before the store uses it. The file lies in a folder every account can write to, so its
// schema is compared with the store's own, row by row, and SQLite's quick check must find it sound: a planted
// view, trigger or rewritten table never reaches the store's statements.
#include "standards/ModStandardsDb.h"

#include <QSet>

namespace ModStandardsDb {

namespace {

bool isPunctuation(QChar c) { return c == u'(' || c == u')' || c == u','; }

// A statement as SQLite keeps it, reduced to what carries meaning: letter case and the white space around
// punctuation do not matter (ALTER TABLE writes ", Prefix VARCHAR" where the creation wrote ",Prefix varchar").
QString normalised(const QString& sql)
{
    QString out;
    out.reserve(sql.size());
    bool gap = false;
    for (const QChar c : sql) {
        if (c.isSpace()) {
            gap = true;
            continue;
        }
        if (gap && !out.isEmpty() && !isPunctuation(out.back()) && !isPunctuation(c))
            out.append(u' ');
        out.append(c.toLower());
        gap = false;
    }
    return out;
}

// One row of sqlite_master as the store accepts it. An empty sql stands for NULL: the index SQLite makes itself
// for a table's primary key.
struct SchemaRow {
    QString type;
    QString name;
    QString table;
    QSet<QString> sql; // the accepted forms, normalised
    bool required = true;
};

// A table as files made before the migration's columns existed hold it. The migration appends its columns where
// ALTER TABLE puts them: after the last column, before the table's constraints.
struct OlderTable {
    QString name;
    QString columns;
    QStringList added; // in the migration's order; a file may hold any leading part of them
    QString constraints;
};

QSet<QString> tableForms(const OlderTable& older, const QString& creation)
{
    QSet<QString> forms{normalised(creation)};
    QString columns = older.columns;
    for (qsizetype k = 0;; ++k) {
        forms.insert(
            normalised(QStringLiteral("CREATE TABLE %1 (%2%3)").arg(older.name, columns, older.constraints)));
        if (k == older.added.size())
            break;
        columns += u',' + older.added.at(k);
    }
    return forms;
}

const QList<SchemaRow>& acceptedRows()
{
    static const QList<SchemaRow> rows = [] {
        const QStringList& creation = CreationStatements();
        const OlderTable older[] = {
            {QStringLiteral("StandardAbbreviations"),
             QStringLiteral("Abbreviation varchar PRIMARY KEY UNIQUE,Name Varchar,LastUpdated timestamp"),
             {QStringLiteral("AllowCustomNumbering INTEGER")}, QString()},
            {QStringLiteral("StandardLevels"), QStringLiteral("Abbreviation varchar,Level integer,Name varchar"),
             {QStringLiteral("NumberingFormat VARCHAR")}, QStringLiteral(",PRIMARY KEY (Abbreviation,Level)")},
            {QStringLiteral("Standards"),
             QStringLiteral("ID varchar NOT NULL PRIMARY KEY,Parent_ID varchar,Group_ID varchar,Abbreviation varchar,"
                            "Grade varchar,Subject varchar,Level integer,HeadingID varchar,Title varchar,"
                            "Content varchar,LastUpdated timestamp,Year varchar"),
             {QStringLiteral("Prefix VARCHAR"), QStringLiteral("Number VARCHAR")}, QString()},
        };
        QList<SchemaRow> out;
        for (int i = 0; i < 3; ++i) {
            const QString& name = older[i].name;
            out.append({QStringLiteral("table"), name, name, tableForms(older[i], creation.at(i))});
            out.append({QStringLiteral("index"), QStringLiteral("sqlite_autoindex_%1_1").arg(name), name, {QString()}});
        }
        const QStringList indexes = {QStringLiteral("ParentIDIdx"), QStringLiteral("GradeAbbr"),
                                     QStringLiteral("SubjAbbr"), QStringLiteral("grpAbbr"),
                                     QStringLiteral("subjIdx")};
        // Older files were made without them, and only lookups get slower without one.
        for (int i = 0; i < indexes.size(); ++i)
            out.append({QStringLiteral("index"), indexes.at(i), QStringLiteral("Standards"),
                        {normalised(creation.at(3 + i))}, false});
        // What ANALYZE makes, by whichever SQLite last ran it; its rows only steer the planner.
        const QStringList stats = {QStringLiteral("sqlite_stat1(tbl,idx,stat)"),
                                   QStringLiteral("sqlite_stat2(tbl,idx,sampleno,sample)"),
                                   QStringLiteral("sqlite_stat3(tbl,idx,neq,nlt,ndlt,sample)"),
                                   QStringLiteral("sqlite_stat4(tbl,idx,neq,nlt,ndlt,sample)")};
        for (const QString& stat : stats) {
            const QString name = stat.left(stat.indexOf(u'('));
            out.append({QStringLiteral("table"), name, name, {normalised(QStringLiteral("CREATE TABLE ") + stat)},
                        false});
        }
        return out;
    }();
    return rows;
}

QString describe(const RecordSet& rs)
{
    return QStringLiteral("%1 %2").arg(rs.Field(QStringLiteral("type")).StringValue(),
                                       rs.Field(QStringLiteral("name")).StringValue());
}

} // namespace

QString SchemaProblem(Database& db)
{
    auto rs = db.Select(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master"));
    if (!rs)
        return QStringLiteral("The schema cannot be read: %1").arg(db.ErrorMessage());
    const QList<SchemaRow>& accepted = acceptedRows();
    QList<bool> seen(accepted.size(), false);
    for (; !rs->AtEnd(); rs->MoveNext()) {
        const SqlValue sql = rs->Field(QStringLiteral("sql"));
        const QString form = sql.IsNull() ? QString() : normalised(sql.StringValue());
        qsizetype match = -1;
        for (qsizetype i = 0; i < accepted.size() && match < 0; ++i) {
            const SchemaRow& row = accepted.at(i);
            // Names ignore letter case, as SQLite's own lookups do.
            if (row.type == rs->Field(QStringLiteral("type")).StringValue()
                && row.name.compare(rs->Field(QStringLiteral("name")).StringValue(), Qt::CaseInsensitive) == 0
                && row.table.compare(rs->Field(QStringLiteral("tbl_name")).StringValue(), Qt::CaseInsensitive) == 0
                && (sql.IsNull() ? row.sql.contains(QString()) : !form.isEmpty() && row.sql.contains(form)))
                match = i;
        }
        if (match < 0)
            return QStringLiteral("Not part of a standards database: %1.").arg(describe(*rs));
        if (seen.at(match))
            return QStringLiteral("Held twice: %1.").arg(describe(*rs));
        seen[match] = true;
    }
    for (qsizetype i = 0; i < accepted.size(); ++i) {
        if (accepted.at(i).required && !seen.at(i))
            return QStringLiteral("Missing: %1 %2.").arg(accepted.at(i).type, accepted.at(i).name);
    }
    // One error is enough to refuse the file; the check stops there.
    auto check = db.Select(QStringLiteral("PRAGMA quick_check(1)"));
    if (!check)
        return QStringLiteral("The file cannot be checked: %1").arg(db.ErrorMessage());
    const QString verdict = check->IdxField(0).StringValue();
    if (check->RowCount() != 1 || verdict != u"ok")
        return QStringLiteral("The file is damaged: %1").arg(verdict);
    return QString();
}

} // namespace ModStandardsDb
