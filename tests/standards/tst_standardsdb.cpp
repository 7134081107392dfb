// The standards database file: first creation, encryption, opening plain and keyed files, migration, and the
// files that must be left alone. Files are inspected with the sqlite3 and sqlcipher command-line tools.
#include "tests/support/StandardsFixture.h"

#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"
#include "platform/SpecialFolders.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Tree.h"
#include "tests/support/Watchdog.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace ModStandardsDb;
using TestSupport::ScopedStandardsStore;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs a command-line tool on a file with the given input; bounded wait.
ToolRun runTool(const QString& tool, const QStringList& args, const QByteArray& input = {})
{
    QProcess p;
    p.start(tool, args);
    ToolRun run;
    if (!p.waitForStarted(10000))
        return run;
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished(5000);
        return run;
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The command-line tool is SQLCipher 4: the store keeps files in SQLCipher 3's format.
QString keyPragma(const QByteArray& key)
{
    // The tool answers "ok" to the key: that line is not part of the output the tests read.
    return QStringLiteral(".output /dev/null\nPRAGMA key='%1';\nPRAGMA cipher_compatibility = 3;\n.output stdout\n")
        .arg(QString::fromLatin1(key));
}

ToolRun sqlcipher(const QString& file, const QByteArray& key, const QString& commands)
{
    return runTool(QStringLiteral("sqlcipher"), {file}, (keyPragma(key) + commands).toUtf8());
}

ToolRun plainTool(const QString& file, const QString& commands)
{
    return runTool(QStringLiteral("sqlite3"), {file}, commands.toUtf8());
}

QByteArray checksum(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

const char* kOldSchema =
    "CREATE TABLE StandardAbbreviations (Abbreviation varchar PRIMARY KEY UNIQUE,Name Varchar,LastUpdated timestamp);\n"
    "CREATE TABLE StandardLevels (Abbreviation varchar,Level integer,Name varchar,PRIMARY KEY (Abbreviation,Level));\n"
    "CREATE TABLE Standards (ID varchar NOT NULL PRIMARY KEY,Parent_ID varchar,Group_ID varchar,Abbreviation varchar,"
    "Grade varchar,Subject varchar,Level integer,HeadingID varchar,Title varchar,Content varchar,"
    "LastUpdated timestamp,Year varchar);\n"
    "INSERT INTO StandardAbbreviations VALUES ('OLD-SET-0001','Old set','2010-01-01 00:00:00');\n"
    "INSERT INTO StandardLevels VALUES ('OLD-SET-0001',1,'Level 1');\n"
    "INSERT INTO Standards (ID,Abbreviation,Level,HeadingID,Title) VALUES ('S1','OLD-SET-0001',1,'1','1.');\n";

// A file as the store makes it, holding one set with one standard: what a hostile edit starts from.
QString storeFile()
{
    QString sql = CreationStatements().join(QStringLiteral(";\n")) + QStringLiteral(";\n");
    sql += QStringLiteral("INSERT INTO StandardAbbreviations VALUES ('SET-0001-0001','A set',0,'2024-01-01 00:00:00');\n"
                          "INSERT INTO StandardLevels VALUES ('SET-0001-0001',1,'Level 1','Numeric');\n"
                          "INSERT INTO Standards (ID,Abbreviation,Level,HeadingID,Title,Number) "
                          "VALUES ('S1','SET-0001-0001',1,'1','1.','1.');\n");
    return sql;
}

// SQLCipher 3's settings written out, for a tool that knows nothing of the compatibility switch.
const char* kSqlCipher3Settings = "PRAGMA kdf_iter = 64000;\nPRAGMA cipher_hmac_algorithm = HMAC_SHA1;\n"
                                  "PRAGMA cipher_kdf_algorithm = PBKDF2_HMAC_SHA1;\nPRAGMA cipher_page_size = 1024;\n";

ToolRun sqlcipher3(const QString& file, const QString& commands)
{
    return runTool(QStringLiteral("sqlcipher"), {file},
                   (QStringLiteral(".output /dev/null\nPRAGMA key='%1';\n")
                        .arg(QString::fromLatin1(ScopedStandardsStore::testKey()))
                    + QString::fromLatin1(kSqlCipher3Settings) + QStringLiteral(".output stdout\n") + commands)
                       .toUtf8());
}

QStringList columnsOf(Database& db, const QString& table)
{
    QStringList names;
    auto schema = db.FieldSchema(table);
    for (; schema && !schema->AtEnd(); schema->MoveNext())
        names << schema->Field(QStringLiteral("ColumnName")).StringValue();
    return names;
}

} // namespace

class tst_StandardsDb : public QObject {
    Q_OBJECT

private:
    // The file is encrypted with the test key and holds exactly the eight statements.
    void verifyFreshEncryptedFile(const QString& file)
    {
        const ToolRun plain = plainTool(file, QStringLiteral(".tables\n"));
        QVERIFY2(plain.exitCode != 0, qPrintable(plain.out));
        QVERIFY(plain.err.contains(QStringLiteral("not a database")));

        const ToolRun keyed = sqlcipher(file, ScopedStandardsStore::testKey(), QStringLiteral(".schema\n"));
        QCOMPARE(keyed.exitCode, 0);
        const QStringList lines = keyed.out.split(u'\n', Qt::SkipEmptyParts);
        QStringList expected;
        for (const QString& statement : CreationStatements())
            expected << statement + u';';
        QCOMPARE(lines, expected);
        const ToolRun rows = sqlcipher(file, ScopedStandardsStore::testKey(),
                                       QStringLiteral("SELECT (SELECT count(*) FROM StandardAbbreviations) + "
                                                      "(SELECT count(*) FROM StandardLevels) + "
                                                      "(SELECT count(*) FROM Standards);\n"));
        QCOMPARE(rows.out.trimmed(), QStringLiteral("0"));
    }

private slots:
    void firstStartCreatesAnEncryptedFile()
    {
        ScopedStandardsStore store;
        const mode_t old = ::umask(022);
        auto db = GetStandardsDatabase();
        ::umask(old);
        QVERIFY(db);
        QCOMPARE(StandardsDBFile(), store.databaseFile());
        QCOMPARE(db->DatabaseFile(), store.databaseFile());
        QVERIFY(!db->InTransaction());
        struct stat st {};
        QCOMPARE(::lstat(QFile::encodeName(store.databaseFile()).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, mode_t(0666));
        verifyFreshEncryptedFile(store.databaseFile());
    }

    void secondCallReturnsTheSameConnection()
    {
        ScopedStandardsStore store;
        auto first = GetStandardsDatabase();
        QVERIFY(first);
        QVERIFY(QFile::remove(store.databaseFile()));
        QCOMPARE(GetStandardsDatabase(), first); // the file is not looked at again
        QVERIFY(!QFile::exists(store.databaseFile()));
    }

    void missingOrEmptyFileIsMadeAnew_data()
    {
        QTest::addColumn<QString>("plainSql"); // how the file is left behind; empty: a 0-byte file
        QTest::newRow("0 bytes") << QString();
        QTest::newRow("no table") << QStringLiteral("PRAGMA user_version=7;\n");
        QTest::newRow("table dropped") << QStringLiteral("CREATE TABLE x(a);\nDROP TABLE x;\n");
    }
    void missingOrEmptyFileIsMadeAnew()
    {
        QFETCH(QString, plainSql);
        ScopedStandardsStore store;
        store.makeMakerFolder();
        if (plainSql.isEmpty()) {
            QFile f(store.databaseFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            QCOMPARE(plainTool(store.databaseFile(), plainSql).exitCode, 0);
        }
        QVERIFY(GetStandardsDatabase());
        verifyFreshEncryptedFile(store.databaseFile());
    }

    void plainOldFileMigratesAndStaysPlain()
    {
        ScopedStandardsStore store;
        store.makeMakerFolder();
        QCOMPARE(plainTool(store.databaseFile(), QString::fromLatin1(kOldSchema)).exitCode, 0);

        auto db = GetStandardsDatabase();
        QVERIFY(db);
        QCOMPARE(columnsOf(*db, QStringLiteral("Standards")).mid(12), (QStringList{u"Prefix"_s, u"Number"_s}));
        QVERIFY(columnsOf(*db, QStringLiteral("StandardLevels")).endsWith(QStringLiteral("NumberingFormat")));
        QVERIFY(columnsOf(*db, QStringLiteral("StandardAbbreviations")).endsWith(QStringLiteral("AllowCustomNumbering")));
        QVERIFY(!db->InTransaction()); // the migration committed

        const ToolRun plain = plainTool(store.databaseFile(),
                                      QStringLiteral("SELECT ID, Prefix IS NULL, Number IS NULL FROM Standards;\n"
                                                     "SELECT NumberingFormat IS NULL FROM StandardLevels;\n"
                                                     "SELECT Name, AllowCustomNumbering IS NULL FROM StandardAbbreviations;\n"));
        QCOMPARE(plain.exitCode, 0);
        QCOMPARE(plain.out, QStringLiteral("S1|1|1\n1\nOld set|1\n"));
        QCOMPARE(GetSetName(QStringLiteral("OLD-SET-0001")), QStringLiteral("Old set"));
    }

    void migrationLooksForPrefixAlone()
    {
        ScopedStandardsStore store;
        store.makeMakerFolder();
        // Prefix present, Number missing: the first step leaves the file alone; the flag column is still added.
        QString schema = QString::fromLatin1(kOldSchema);
        schema.replace(QStringLiteral("Year varchar)"), QStringLiteral("Year varchar,Prefix varchar)"));
        QCOMPARE(plainTool(store.databaseFile(), schema).exitCode, 0);
        auto db = GetStandardsDatabase();
        QVERIFY(db);
        QVERIFY(!columnsOf(*db, QStringLiteral("Standards")).contains(QStringLiteral("Number")));
        QVERIFY(!columnsOf(*db, QStringLiteral("StandardLevels")).contains(QStringLiteral("NumberingFormat")));
        QVERIFY(columnsOf(*db, QStringLiteral("StandardAbbreviations")).contains(QStringLiteral("AllowCustomNumbering")));
    }

    void keyedFileFromTheCompanionOpens()
    {
        ScopedStandardsStore store;
        store.makeMakerFolder();
        QCOMPARE(sqlcipher(store.databaseFile(), ScopedStandardsStore::testKey(),
                           QString::fromLatin1(kOldSchema)).exitCode, 0);
        auto db = GetStandardsDatabase();
        QVERIFY(db);
        QCOMPARE(GetSetName(QStringLiteral("OLD-SET-0001")), QStringLiteral("Old set"));
        QVERIFY(columnsOf(*db, QStringLiteral("Standards")).contains(QStringLiteral("Prefix")));
        QVERIFY(plainTool(store.databaseFile(), QStringLiteral(".tables\n")).exitCode != 0);
    }

    void fileThatOpensNeitherWayIsLeftAlone_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: an SQLCipher file with another key
        QTest::newRow("wrong key") << QByteArray();
        QTest::newRow("not a database") << QByteArray("this is not a database file, just text that happens to be here "
                                                      "and is long enough to fill a header of a hundred bytes");
    }
    void fileThatOpensNeitherWayIsLeftAlone()
    {
        QFETCH(QByteArray, content);
        ScopedStandardsStore store;
        store.makeMakerFolder();
        if (content.isEmpty()) {
            QCOMPARE(sqlcipher(store.databaseFile(), "another-key", QString::fromLatin1(kOldSchema)).exitCode, 0);
        } else {
            QFile f(store.databaseFile());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        const QByteArray before = checksum(store.databaseFile());
        QVERIFY(!before.isEmpty());
        for (int i = 0; i < 2; ++i)
            QVERIFY(!GetStandardsDatabase());
        QVERIFY(!HeldStandardsDatabase());
        QCOMPARE(checksum(store.databaseFile()), before);
        QVERIFY(!QFile::exists(store.databaseFile() + QStringLiteral("-journal")));
    }

    void plantedLinkIsRefused_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("to a file") << false;
        QTest::newRow("dangling") << true;
    }
    void plantedLinkIsRefused()
    {
        QFETCH(bool, dangling);
        ScopedStandardsStore store;
        store.makeMakerFolder();
        const QString target = QDir(store.sharedFolder()).filePath(QStringLiteral("victim"));
        if (!dangling) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("victim's data");
        }
        QVERIFY(QFile::link(target, store.databaseFile()));
        QVERIFY(!GetStandardsDatabase());
        QVERIFY(!CreateStandardsDatabase());
        QCOMPARE(QFileInfo(store.databaseFile()).symLinkTarget(), target);
        if (dangling) {
            QVERIFY(!QFile::exists(target));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("victim's data"));
        }
    }

    // A file that another program holds when the store first looks at it cannot be read, and is not judged
    // for it: nothing is refused as damaged, nothing is held, and the next look, once it is free, opens it.
    void fileHeldByAnotherProgramIsNotJudged()
    {
        ScopedStandardsStore store;
        QVERIFY(GetStandardsDatabase());
        QString setId;
        QVERIFY(CreateSetWithName(QStringLiteral("Kept"), setId, true));
        ResetForTesting();
        const QByteArray before = checksum(store.databaseFile());
        {
            TestSupport::OtherProgramHoldingTheFile other(store.databaseFile());
            QVERIFY(!GetStandardsDatabase());
            QCOMPARE(RefusedStandardsDBFile(), QString());
            QVERIFY(StandardsDBFileInUse());
            other.commit();
        }
        QCOMPARE(checksum(store.databaseFile()), before);
        QVERIFY(GetStandardsDatabase());
        QVERIFY(!StandardsDBFileInUse());
        QCOMPARE(GetSetName(setId), QStringLiteral("Kept"));
    }

    void noSharedFolderGivesNone()
    {
        ScopedStandardsStore store;
        QFile blocker(QDir(store.sharedFolder()).filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), blocker.fileName());
        QCOMPARE(StandardsDBFile(), QString());
        QVERIFY(!GetStandardsDatabase());
        QVERIFY(!GetStandardsDatabase());
        QString setId;
        QVERIFY(!CreateSetWithName(QStringLiteral("x"), setId, true));
        QCOMPARE(setId.size(), 36);
    }

    void unwritableTraceLogLeavesTheDatabaseAvailable()
    {
        ScopedStandardsStore store;
        // A file where the trace folder goes: the trace log cannot be opened, as under a read-only ~/.config.
        ModDebugTrace::ResetForTesting();
        QFile blocker(QDir(SpecialFolders::userPreferences()).filePath(QStringLiteral("Korvath")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(GetStandardsDatabase());
        QCOMPARE(StandardsDBFile(), store.databaseFile());
        ModDebugTrace::ResetForTesting();
    }

    void missingKeyCreatesNothing()
    {
        ScopedStandardsStore store;
        MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"), QStringLiteral("not base64 at all!"));
        QVERIFY(!GetStandardsDatabase());
        QVERIFY(!QFile::exists(store.databaseFile()));
    }

    void createInAFolder()
    {
        ScopedStandardsStore store;
        QTemporaryDir other;
        auto db = CreateStandardsDatabase(other.path());
        QVERIFY(db);
        QCOMPARE(db->DatabaseFile(), QDir(other.path()).filePath(QStringLiteral("StandardsDB.rdb")));
        QCOMPARE(HeldStandardsDatabase(), db);
        db.reset();
        ResetForTesting();
        verifyFreshEncryptedFile(QDir(other.path()).filePath(QStringLiteral("StandardsDB.rdb")));
    }

    // A file someone else put in the shared folder, made from the store's own with the key every installation
    // shares. None may crash, hang, run anything or be changed: each is left exactly as it is and named.
    void hostileFileIsRefusedUntouched_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("stat row for an expression index")
            << "CREATE INDEX lvl ON Standards(abs(Level) / 0);\nANALYZE;\nDELETE FROM sqlite_stat1;\n"
               "INSERT INTO sqlite_stat1 VALUES ('Standards','lvl','0 0');\n";
        QTest::newRow("view over rtreenode")
            << "CREATE VIEW StandardsNodes AS SELECT rtreenode(2, x'00000000000000000000');\n";
        QTest::newRow("schema row rewritten")
            << ".dbconfig defensive off\nPRAGMA writable_schema = ON;\n"
               "UPDATE sqlite_master SET sql = 'CREATE TABLE Standards AS SELECT 1' WHERE name = 'Standards';\n";
        QTest::newRow("endless recursive view")
            << "CREATE VIEW Everything AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) "
               "SELECT x FROM c;\n";
        QTest::newRow("trigger copying every edit")
            << "CREATE TRIGGER copy AFTER UPDATE ON Standards BEGIN INSERT INTO StandardAbbreviations "
               "(Abbreviation, Name) VALUES (NEW.ID, NEW.Content); END;\n";
        QTest::newRow("trigger rewriting another set")
            << "CREATE TRIGGER rewrite AFTER INSERT ON Standards BEGIN UPDATE Standards SET Content = 'x' "
               "WHERE Abbreviation <> NEW.Abbreviation; END;\n";
        QTest::newRow("deletion ignored")
            << "CREATE TRIGGER keep BEFORE DELETE ON Standards BEGIN SELECT RAISE(IGNORE); END;\n";
        QTest::newRow("view shadowing a table")
            << "ALTER TABLE StandardAbbreviations RENAME TO Sets;\n"
               "CREATE VIEW StandardAbbreviations AS SELECT * FROM Sets UNION ALL "
               "SELECT 'SPOOFED-SET-0001', 'Spoofed', 0, NULL;\n"
               "CREATE TRIGGER inject INSTEAD OF INSERT ON StandardAbbreviations BEGIN "
               "INSERT INTO Sets VALUES (NEW.Abbreviation || '-copy', NEW.Name, 0, NULL); END;\n";
        QTest::newRow("no primary key, a row its own parent")
            << "DROP TABLE Standards;\n"
               "CREATE TABLE Standards (ID varchar,Parent_ID varchar,Group_ID varchar,Abbreviation varchar,"
               "Grade varchar,Subject varchar,Level integer,HeadingID varchar,Title varchar,Content varchar,"
               "LastUpdated timestamp,Year varchar,Prefix varchar,Number varchar);\n"
               "INSERT INTO Standards (ID,Parent_ID,Abbreviation,Level,HeadingID) VALUES "
               "('S1','S1','SET-0001-0001',1,'1'), ('S1','S1','SET-0001-0001',1,'1');\n";
        QTest::newRow("an index of the store's name over other columns")
            << "DROP INDEX subjIdx;\nCREATE INDEX subjIdx ON Standards(Content);\n";
        QTest::newRow("a column with a check")
            << "ALTER TABLE Standards ADD COLUMN Extra varchar CHECK (Extra <> 'x');\n";
        QTest::newRow("a table of its own")
            << "CREATE TABLE Notes (a);\n";
        QTest::newRow("a missing table") << "DROP TABLE StandardLevels;\n";
    }
    void hostileFileIsRefusedUntouched()
    {
        QFETCH(QString, edit);
        const TestSupport::Watchdog bound(120, QTest::currentDataTag());
        ScopedStandardsStore store;
        store.makeMakerFolder();
        const ToolRun made = sqlcipher(store.databaseFile(), ScopedStandardsStore::testKey(), storeFile() + edit);
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        const QByteArray before = checksum(store.databaseFile());

        for (int i = 0; i < 2; ++i) {
            QVERIFY(!GetStandardsDatabase());
            QCOMPARE(RefusedStandardsDBFile(), store.databaseFile());
        }
        QString setId;
        QVERIFY(!CreateSetWithName(QStringLiteral("new"), setId, true));
        QCOMPARE(RenameSet(QStringLiteral("SET-0001-0001"), QStringLiteral("renamed")), WriteOutcome::Failed);
        QVERIFY(!DeleteSet(QStringLiteral("SET-0001-0001"), true));
        QCOMPARE(checksum(store.databaseFile()), before);
        QVERIFY(!QFile::exists(store.databaseFile() + QStringLiteral("-journal")));
        QVERIFY(ModDebugLog::GetLog().last().Message().contains(store.databaseFile()));
    }

    // The same file without the edit is the store's: the table above refuses the edits, not the files.
    void storeFileWithOlderAndAnalysedSchemasIsUsed_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("as made") << QString();
        QTest::newRow("analysed") << "ANALYZE;\n";
        QTest::newRow("without the lookup indexes")
            << "DROP INDEX GradeAbbr;\nDROP INDEX SubjAbbr;\nDROP INDEX grpAbbr;\nDROP INDEX subjIdx;\n";
        QTest::newRow("written in other letter case and spacing")
            << "DROP INDEX subjIdx;\nCREATE  INDEX  subjidx ON standards ( subject );\n";
    }
    void storeFileWithOlderAndAnalysedSchemasIsUsed()
    {
        QFETCH(QString, edit);
        ScopedStandardsStore store;
        store.makeMakerFolder();
        QCOMPARE(sqlcipher(store.databaseFile(), ScopedStandardsStore::testKey(), storeFile() + edit).exitCode, 0);
        QVERIFY(GetStandardsDatabase());
        QCOMPARE(RefusedStandardsDBFile(), QString());
        QCOMPARE(GetSetName(QStringLiteral("SET-0001-0001")), QStringLiteral("A set"));
    }

    void damagedPlainFileIsRefused()
    {
        ScopedStandardsStore store;
        store.makeMakerFolder();
        QString sql = storeFile();
        sql += QStringLiteral("INSERT INTO Standards (ID, Abbreviation, Content) WITH RECURSIVE n(i) AS (SELECT 1 "
                              "UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT 'X' || i, 'SET-0001-0001', "
                              "printf('%0200d', i) FROM n;\n");
        QCOMPARE(plainTool(store.databaseFile(), sql).exitCode, 0);
        // The middle of the file overwritten: pages of the tables and indexes no longer fit together.
        QFile f(store.databaseFile());
        QVERIFY(f.open(QIODevice::ReadWrite));
        QVERIFY(f.seek(f.size() / 2));
        f.write(QByteArray(4096, '\x01'));
        f.close();
        const QByteArray before = checksum(store.databaseFile());
        QVERIFY(!GetStandardsDatabase());
        QCOMPARE(RefusedStandardsDBFile(), store.databaseFile());
        QCOMPARE(checksum(store.databaseFile()), before);
    }

    // The file stays in SQLCipher 3's format, which the scanning program reads and writes: with the
    // compatibility switch or with SQLCipher 3's settings written out.
    void sqlCipher3FormatBothWays_data()
    {
        QTest::addColumn<bool>("settingsWrittenOut");
        QTest::newRow("compatibility switch") << false;
        QTest::newRow("SQLCipher 3 settings") << true;
    }
    void sqlCipher3FormatBothWays()
    {
        QFETCH(bool, settingsWrittenOut);
        const auto tool = [&](const QString& file, const QString& commands) {
            return settingsWrittenOut ? sqlcipher3(file, commands)
                                      : sqlcipher(file, ScopedStandardsStore::testKey(), commands);
        };
        {
            // Made by the store, read by the tool.
            ScopedStandardsStore store;
            QString setId;
            QVERIFY(GetStandardsDatabase());
            QVERIFY(CreateSetWithName(QStringLiteral("made here"), setId, true));
            ResetForTesting();
            const ToolRun read = tool(store.databaseFile(), QStringLiteral("PRAGMA integrity_check;\n"
                                                                           "SELECT Name FROM StandardAbbreviations;\n"));
            QCOMPARE(read.out, QStringLiteral("ok\nmade here\n"));
        }
        {
            // Made by the tool, read and written by the store, read again by the tool.
            ScopedStandardsStore store;
            store.makeMakerFolder();
            QCOMPARE(tool(store.databaseFile(), storeFile()).exitCode, 0);
            QVERIFY(GetStandardsDatabase());
            QCOMPARE(GetSetName(QStringLiteral("SET-0001-0001")), QStringLiteral("A set"));
            QCOMPARE(RenameSet(QStringLiteral("SET-0001-0001"), QStringLiteral("renamed here")), WriteOutcome::Done);
            ResetForTesting();
            const ToolRun read = tool(store.databaseFile(), QStringLiteral("PRAGMA integrity_check;\n"
                                                                           "SELECT Name FROM StandardAbbreviations;\n"));
            QCOMPARE(read.out, QStringLiteral("ok\nrenamed here\n"));
        }
    }

    // The work bound of a connection leaves room for the largest real work: a set of 100,000 standards made,
    // listed, renumbered and deleted (with the compaction after it) through the store.
    void largeSetWorkIsNotInterrupted()
    {
        ScopedStandardsStore store;
        QString setId;
        QVERIFY(GetStandardsDatabase());
        QVERIFY(CreateSetWithName(QStringLiteral("large"), setId, true));
        Database& db = RequireDatabase();
        // 10 top-level standards, each with 9,999 children below it in a chain of tens.
        QVERIFY2(db.Execute(QStringLiteral(
                     "INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, Content) "
                     "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                     "SELECT printf('S%06d', i), CASE WHEN i >= 10 THEN printf('S%06d', i / 10) END, "
                     "printf('S%06d', i), ?, 1, (i % 10) + 1, 'Students explain standard ' || i FROM n"),
                            {setId}),
                 qPrintable(db.ErrorMessage()));
        QVERIFY(db.Commit());
        const auto rows = Listing::SetRowsByParent(db, setId);
        QVERIFY2(rows, qPrintable(db.ErrorMessage()));
        QVERIFY(RenumberAllStandardsForSet(setId));
        QCOMPARE(SelectValue(QStringLiteral("SELECT count(*) AS n FROM Standards WHERE Number IS NOT NULL"), {},
                             QStringLiteral("n"))
                     .IntegerValue(),
                 100000);
        QVERIFY(DeleteSet(setId, true));
        QVERIFY(!db.Error());
    }

    void keyNeverReachesALogOrMessage()
    {
        ScopedStandardsStore store;
        store.makeMakerFolder();
        ModDebugTrace::ResetForTesting();
        QCOMPARE(sqlcipher(store.databaseFile(), "another-key", QString::fromLatin1(kOldSchema)).exitCode, 0);
        auto db = std::make_shared<Database>(store.databaseFile());
        QVERIFY(!GetStandardsDatabase());
        QVERIFY(!db->Connect(ScopedStandardsStore::testKey()));
        QFile::remove(store.databaseFile());
        QVERIFY(GetStandardsDatabase());

        const QByteArray key = ScopedStandardsStore::testKey();
        const QList<QByteArray> forms = {key, key.toBase64(), key.toBase64().toBase64()};
        QString everything = db->ErrorMessage();
        for (const DebugLogItem& item : ModDebugLog::GetLog())
            everything += item.Message() + u'\n';
        QDirIterator it(ModDebugTrace::TraceFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            everything += QString::fromUtf8(f.readAll());
        }
        QVERIFY(everything.contains(QStringLiteral("GetKVTSharedDocsFolder"))); // the trace was read
        for (const QByteArray& form : forms)
            QVERIFY2(!everything.contains(QString::fromLatin1(form)), form.constData());
    }
};

QTEST_GUILESS_MAIN(tst_StandardsDb)
#include "tst_standardsdb.moc"
