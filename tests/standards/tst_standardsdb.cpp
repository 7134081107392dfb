// The standards database file: first creation, encryption, opening plain and keyed files, migration, and the
// files that must be left alone. Files are inspected with the sqlite3 and sqlcipher command-line tools.
#include "tests/support/StandardsFixture.h"

#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"
#include "standards/ModStandardsDb.h"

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
