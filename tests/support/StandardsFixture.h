#pragma once
// A private standards store for one test: the shared documents folder and the user preferences folder point at
// fresh temporary folders, the database key is a known test key, and the store's held connection is dropped on
// the way in and out. Header-only: link tessaline_standards to use it.
#include "tests/support/TestSupport.h"

#include "base/MachineSettings.h"
#include "standards/ModStandardsDb.h"

#include <sqlcipher/sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace TestSupport {

class ScopedStandardsStore {
public:
    // The key bytes every test database is encrypted with.
    static QByteArray testKey() { return QByteArrayLiteral("TslTestKey#1"); }
    // The setting's form of a key: Base64 of its Base64 text.
    static QString encodedKey(const QByteArray& key) { return QString::fromLatin1(key.toBase64().toBase64()); }

    ScopedStandardsStore()
        : mOldFolder(MachineSettings::SharedDocumentsFolder()), mOldKey(MachineSettings::StandardsDatabaseKey())
    {
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mShared.path());
        MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"), encodedKey(testKey()));
        ModStandardsDb::ResetForTesting();
    }
    ~ScopedStandardsStore()
    {
        ModStandardsDb::ResetForTesting();
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), mOldFolder);
        MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"), mOldKey);
    }
    ScopedStandardsStore(const ScopedStandardsStore&) = delete;
    ScopedStandardsStore& operator=(const ScopedStandardsStore&) = delete;

    QString sharedFolder() const { return mShared.path(); }
    // Where the store keeps its file (the folder exists once the store has looked for it).
    QString makerFolder() const { return QDir(mShared.path()).filePath(QStringLiteral("Korvath")); }
    QString databaseFile() const { return QDir(makerFolder()).filePath(QStringLiteral("StandardsDB.rdb")); }
    // Makes the maker's folder now, for tests that place a file before the store looks.
    void makeMakerFolder() const { QDir().mkpath(makerFolder()); }

private:
    ScopedConfigHome mConfigHome; // the trace log of the folder lookups goes here
    QTemporaryDir mShared;
    QString mOldFolder;
    QString mOldKey;
};

// The rows a query gives, each as its cells joined by '|': as SQL literals (NULL told apart from ''), or as texts
// (NULL and '' alike). "unreadable: " and the database's message when the query fails.
inline QStringList QueriedRows(ModStandardsDb::Database& db, const QString& sql,
                               const QList<ModStandardsDb::SqlValue>& values = {}, bool literals = true)
{
    auto rs = db.Select(sql, values);
    if (!rs)
        return {QStringLiteral("unreadable: ") + db.ErrorMessage()};
    QStringList out;
    for (; !rs->AtEnd(); rs->MoveNext()) {
        QStringList cells;
        for (int c = 0; c < rs->ColumnCount(); ++c)
            cells << (literals ? rs->IdxField(c).Literal() : rs->IdxField(c).StringValue());
        out << cells.join(u'|');
    }
    return out;
}

// Every row of the store's three tables as text, in a fixed order: what "nothing was stored" compares.
inline QStringList StoredRows(ModStandardsDb::Database& db)
{
    QStringList out;
    for (const char* sql :
         {"SELECT * FROM StandardAbbreviations ORDER BY Abbreviation",
          "SELECT * FROM StandardLevels ORDER BY Abbreviation, Level", "SELECT * FROM Standards ORDER BY ID"}) {
        const QStringList rows = QueriedRows(db, QLatin1String(sql), {}, false);
        if (!rows.isEmpty() && rows.first().startsWith(QStringLiteral("unreadable: ")))
            return rows;
        out << rows;
    }
    return out;
}

// Another program on the machine (a backup or sync tool, the scanning program): a connection of its own on the
// store's file that holds it exclusively (BEGIN EXCLUSIVE) until it commits or goes.
class OtherProgramHoldingTheFile {
public:
    explicit OtherProgramHoldingTheFile(const QString& file, const QByteArray& key = ScopedStandardsStore::testKey())
        : mDb(file)
    {
        if (!mDb.Connect(key))
            qFatal("the other program cannot open the file: %s", qPrintable(mDb.ErrorMessage()));
        if (sqlite3_exec(mDb.handle(), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr) != SQLITE_OK)
            qFatal("the other program cannot lock the file: %s", sqlite3_errmsg(mDb.handle()));
    }
    void commit()
    {
        if (!mDb.Commit())
            qFatal("the other program cannot commit: %s", qPrintable(mDb.ErrorMessage()));
    }

private:
    ModStandardsDb::Database mDb;
};

// Another program on the machine (the scanning program, a second user's copy of this one) changing the store's
// file between a window's read and the user's click: a connection of its own runs the statements and commits.
// Answers every row the file then holds (StoredRows), to compare with what the window's command left.
inline QStringList ChangeElsewhere(const QString& file, const QList<ModStandardsDb::SqlStatement>& statements)
{
    ModStandardsDb::Database other(file);
    if (!other.Connect(ScopedStandardsStore::testKey()))
        qFatal("the other program cannot open the file: %s", qPrintable(other.ErrorMessage()));
    for (const ModStandardsDb::SqlStatement& statement : statements) {
        if (!other.Execute(statement))
            qFatal("the other program's change failed: %s", qPrintable(other.ErrorMessage()));
    }
    if (!other.Commit())
        qFatal("the other program cannot commit: %s", qPrintable(other.ErrorMessage()));
    return StoredRows(other);
}

// The set deleted by another program as this program deletes one: its row, its levels and its standards.
inline QStringList DeleteSetElsewhere(const QString& file, const QString& setId)
{
    QList<ModStandardsDb::SqlStatement> statements;
    for (const char* table : {"StandardAbbreviations", "StandardLevels", "Standards"})
        statements.append({QStringLiteral("DELETE FROM %1 WHERE Abbreviation=?").arg(QLatin1String(table)), {setId}});
    return ChangeElsewhere(file, statements);
}

// A store file as another program writes it: the store's tables and one set with one level, made at path (which
// must not exist) and closed.
inline void WriteStoreFile(const QString& path, const QString& setId, const QString& name)
{
    ModStandardsDb::Database db(path);
    if (!db.CreateDatabaseFile(ScopedStandardsStore::testKey()))
        qFatal("the other program cannot make its file: %s", qPrintable(db.ErrorMessage()));
    for (const QString& statement : ModStandardsDb::CreationStatements())
        db.Execute(statement);
    if (!db.Execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name, AllowCustomNumbering, "
                                   "LastUpdated) VALUES (?, ?, 0, '2024-01-01 00:00:00')"),
                    {setId, name})
        || !db.Execute(QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) "
                                      "VALUES (?, 1, 'Level 1', 'Numeric')"),
                       {setId})
        || !db.Commit())
        qFatal("the other program cannot fill its file: %s", qPrintable(db.ErrorMessage()));
}

// Every row the file at path holds (StoredRows), read through a connection of its own; "missing" when there is no
// file there.
inline QStringList StoredRowsOf(const QString& path)
{
    if (!QFileInfo::exists(path))
        return {QStringLiteral("missing")};
    ModStandardsDb::Database db(path);
    if (!db.Connect(ScopedStandardsStore::testKey()))
        return {QStringLiteral("unopened: ") + db.ErrorMessage()};
    return StoredRows(db);
}

// What a sync or backup tool does to the store's file while this program holds it open: renames a fresh copy over
// it, deletes it, moves its folder away (to MovedMakerFolder()), or moves its folder away and puts a new one with a
// fresh copy in its place.
enum class FileChange { RenamedOver, Deleted, FolderMoved, FolderReplaced };

inline QString MovedMakerFolder(const ScopedStandardsStore& store)
{
    return store.makerFolder() + QStringLiteral(".moved");
}

// Does the change; fresh is a store file on the same file system (WriteStoreFile), moved into place where the
// change puts one.
inline void ChangeStoreFile(const ScopedStandardsStore& store, FileChange how, const QString& fresh)
{
    const QByteArray target = QFile::encodeName(store.databaseFile());
    const auto move = [](const QString& from, const QByteArray& to) {
        if (::rename(QFile::encodeName(from).constData(), to.constData()) != 0)
            qFatal("the other program cannot rename %s", qPrintable(from));
    };
    switch (how) {
    case FileChange::RenamedOver: move(fresh, target); break;
    case FileChange::Deleted:
        if (::unlink(target.constData()) != 0)
            qFatal("the other program cannot delete the file");
        break;
    case FileChange::FolderMoved:
    case FileChange::FolderReplaced:
        move(store.makerFolder(), QFile::encodeName(MovedMakerFolder(store)));
        if (how == FileChange::FolderReplaced) {
            QDir().mkpath(store.makerFolder());
            move(fresh, target);
        }
        break;
    }
}

} // namespace TestSupport
