// Reading and writing the gzip set file.
#include "standards/SetFile.h"

#include "platform/RuntimeException.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

QByteArray gzip(const QByteArray& data)
{
    z_stream stream{};
    // 16 + window bits: a gzip header and trailer around the deflate stream.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A text whose UTF-8 form puts the three bytes of a euro sign across the first chunk boundary.
QString textAcrossChunkBoundary()
{
    const qsizetype before = SetFile::kReadChunkSize - 1;
    QString text = QStringLiteral("<t>");
    text += QString(before - 3, u'x');
    text += QChar(0x20AC);
    text += QString(200000, u'y');
    text += QString::fromUtf16(u"\U0001F600</t>");
    return text;
}

// A set file's content that gzip cannot make much smaller: about a mebibyte of hexadecimal digits.
QString incompressibleText()
{
    QRandomGenerator random(36);
    QByteArray bytes(512 * 1024, Qt::Uninitialized);
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QStringLiteral("<customStandards name=\"%1\"/>").arg(QString::fromLatin1(bytes.toHex()));
}

// The helper run of this program: replaces the set file at argv[2] with incompressibleText(), as the user nobody
// when argv[3] is "nobody" and the program runs as root, and prints what happened: "written", or the class and
// message of the failure.
int replaceHelper(char** argv)
{
    if (qstrcmp(argv[3], "nobody") == 0 && ::geteuid() == 0) {
        const gid_t nobodyGroup = 65534;
        if (::setgroups(1, &nobodyGroup) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            std::perror("dropping to nobody");
            return 2;
        }
    }
    QTextStream out(stdout);
    try {
        SetFile::WriteSetFile(QString::fromLocal8Bit(argv[2]), incompressibleText());
        out << "written\n";
    } catch (const RuntimeException& e) {
        out << "refused " << e.className() << ": " << e.Message() << '\n';
    }
    return 0;
}

} // namespace

class TestSetFile : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(mDir.isValid()); }
    void writeThenRead();
    void multibyteCharacterAcrossChunkBoundary();
    void emptyFileReadsEmpty();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void missingFileIsAnIoError();
    void contentOverTheLimitIsRefused();
    void writeReplacesWholeFileOrNothing();
    void failedReplaceKeepsTheOldFile_data();
    void failedReplaceKeepsTheOldFile();
    void namedPipeIsNotReplaced();
    void writerStopsWhereTheReaderStops_data();
    void writerStopsWhereTheReaderStops();

private:
    QString path(const char* name) const { return mDir.filePath(QString::fromLatin1(name)); }
    void writeRaw(const QString& file, const QByteArray& bytes)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }
    QByteArray readRaw(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir mDir;
};

void TestSetFile::writeThenRead()
{
    const QString xml = QString::fromUtf16(u"<customStandards name=\"Größe &amp; €\"/>");
    const QString file = path("set.kvcs");
    SetFile::WriteSetFile(file, xml);

    const QByteArray raw = readRaw(file);
    QVERIFY(raw.startsWith("\x1f\x8b"));
    QCOMPARE(SetFile::ReadSetFile(file), xml.toUtf8());
    QCOMPARE(SetFile::ReadSetFileText(file), xml);
    // Compressed with the default level: the header's extra-flags byte is 0 for levels 2 to 8.
    QCOMPARE(raw.at(8), '\0');
}

void TestSetFile::multibyteCharacterAcrossChunkBoundary()
{
    const QString text = textAcrossChunkBoundary();
    const QByteArray utf8 = text.toUtf8();
    QCOMPARE(utf8.mid(SetFile::kReadChunkSize - 1, 3), QString(QChar(0x20AC)).toUtf8());
    const QString file = path("big.kvcs");
    SetFile::WriteSetFile(file, text);

    QCOMPARE(SetFile::ReadSetFile(file), utf8);
    QCOMPARE(SetFile::ReadSetFileText(file), text);
}

void TestSetFile::emptyFileReadsEmpty()
{
    const QString file = path("empty.kvcs");
    writeRaw(file, {});
    QVERIFY(SetFile::ReadSetFile(file).isEmpty());
}

void TestSetFile::damagedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = gzip(QByteArray("<customStandards>").repeated(5000));
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 6] = char(badCrc.at(badCrc.size() - 6) ^ 0x55);
    QByteArray badData = good;
    for (int i = 20; i < 40; ++i)
        badData[i] = char(0xff);

    QTest::newRow("plain XML") << QByteArray("<customStandards setId=\"S1\"/>");
    QTest::newRow("one byte") << QByteArray("\x1f");
    QTest::newRow("header only") << good.left(10);
    QTest::newRow("truncated stream") << good.left(good.size() / 2);
    QTest::newRow("trailer missing") << good.left(good.size() - 8);
    QTest::newRow("wrong checksum") << badCrc;
    QTest::newRow("damaged deflate data") << badData;
}

void TestSetFile::damagedFilesAreRefused()
{
    QFETCH(QByteArray, bytes);
    const QString file = path("damaged.kvcs");
    writeRaw(file, bytes);
    try {
        SetFile::ReadSetFile(file);
        QFAIL("no exception");
    } catch (const UnsupportedFormatException& e) {
        QVERIFY(e.Message().contains(file));
    }
}

void TestSetFile::missingFileIsAnIoError()
{
    try {
        SetFile::ReadSetFile(path("missing.kvcs"));
        QFAIL("no exception");
    } catch (const IOException& e) {
        QCOMPARE(e.ErrorNumber(), ENOENT);
    }
    QVERIFY_THROWS_EXCEPTION(IOException, SetFile::ReadSetFile(mDir.path()));
    // A FIFO is refused at once instead of waiting for a writer.
    const QString fifo = path("fifo.kvcs");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QVERIFY_THROWS_EXCEPTION(IOException, SetFile::ReadSetFile(fifo));
}

void TestSetFile::contentOverTheLimitIsRefused()
{
    const QByteArray content(3 * SetFile::kReadChunkSize + 5, 'x');
    const QString file = path("large.kvcs");
    writeRaw(file, gzip(content));
    QCOMPARE(SetFile::ReadSetFile(file, content.size()).size(), content.size());
    QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, SetFile::ReadSetFile(file, content.size() - 1));
    QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, SetFile::ReadSetFile(file, 2 * SetFile::kReadChunkSize));

    // The message names the file as it is, also when its name holds a placeholder-like "%1".
    const QString odd = path("50%1 off.kvcs");
    writeRaw(odd, gzip(content));
    try {
        SetFile::ReadSetFile(odd, SetFile::kReadChunkSize);
        QFAIL("no exception");
    } catch (const UnsupportedFormatException& e) {
        QVERIFY2(e.Message().contains(odd), qPrintable(e.Message()));
        // In plain words, not as a count of bytes.
        QVERIFY2(e.Message().contains(QStringLiteral("larger than 1 MiB once unpacked")), qPrintable(e.Message()));
        QVERIFY2(!e.Message().contains(QString::number(SetFile::kReadChunkSize)), qPrintable(e.Message()));
    }
}

void TestSetFile::writeReplacesWholeFileOrNothing()
{
    QVERIFY(QDir(mDir.path()).mkdir(QStringLiteral("replace")));
    const QString file = path("replace/set.kvcs");
    writeRaw(file, "old");
    SetFile::WriteSetFile(file, QStringLiteral("<new/>"));
    QCOMPARE(SetFile::ReadSetFileText(file), QStringLiteral("<new/>"));
    // No temporary file is left beside it.
    QCOMPARE(QDir(path("replace")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("set.kvcs")});

    QVERIFY_THROWS_EXCEPTION(IOException, SetFile::WriteSetFile(path("no-such-folder/x.kvcs"), QStringLiteral("<a/>")));
    QVERIFY_THROWS_EXCEPTION(IOException, SetFile::WriteSetFile(mDir.path(), QStringLiteral("<a/>")));
    QVERIFY(QFileInfo(mDir.path()).isDir());
}

void TestSetFile::failedReplaceKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("closedFolder"); // the user may write the file but not create files beside it
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("why"); // what the refusal says

    QTest::newRow("folder the user may not create files in")
        << true << false << QStringLiteral("no temporary file can be made in its folder");
    QTest::newRow("that folder on a full disk")
        << true << true << QStringLiteral("no temporary file can be made in its folder");
    QTest::newRow("writable folder on a full disk") << false << true << QStringLiteral("No space left on device");
}

// The replace runs in a helper process: as the user nobody where the test runs as root (permission bits do not
// stop root), and inside a private mount namespace on a small tmpfs for a full disk. What it left is copied out
// of the namespace and compared with the old file.
void TestSetFile::failedReplaceKeepsTheOldFile()
{
    QFETCH(bool, closedFolder);
    QFETCH(bool, fullDisk);
    QFETCH(QString, why);
    const bool root = ::geteuid() == 0;
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (fullDisk && (!root || unshare.isEmpty()))
        QSKIP("a full disk needs a private mount namespace: root and unshare(1)");
    QTemporaryDir row(mDir.filePath(QStringLiteral("row-XXXXXX")));
    // The helper, running as nobody, must reach the folder.
    for (const QString& folder : {mDir.path(), row.path()})
        QVERIFY(QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeOther | QFile::ReadOther));

    const QString old = row.filePath(QStringLiteral("old.kvcs"));
    SetFile::WriteSetFile(old, QStringLiteral("<customStandards name=\"old\"/>").repeated(1000));
    const QByteArray oldBytes = readRaw(old);
    const QString disk = row.filePath(QStringLiteral("disk"));
    const QString after = row.filePath(QStringLiteral("after.kvcs"));
    QVERIFY(QDir().mkpath(disk));
    const QString user = closedFolder && root ? QStringLiteral("nobody") : QStringLiteral("same");
    // The folder: writable by everyone, or by its owner only (root: nobody may not create files in it; another
    // user: not even the owner may).
    const QString folderMode = !closedFolder ? QStringLiteral("1777")
                               : root        ? QStringLiteral("0755")
                                             : QStringLiteral("0555");
    const QString script = QStringLiteral(
        "set -e\n"
        "disk=\"$1\"; old=\"$2\"; after=\"$3\"; helper=\"$4\"; user=\"$5\"; mode=\"$6\"; full=\"$7\"\n"
        "if [ \"$full\" = yes ]; then mount -t tmpfs -o size=256k,mode=0755 tmpfs \"$disk\"; fi\n"
        "mkdir \"$disk/set\"\n"
        "cp \"$old\" \"$disk/set/target.kvcs\"\n"
        "chmod 0666 \"$disk/set/target.kvcs\"\n"
        "if [ \"$full\" = yes ]; then dd if=/dev/zero of=\"$disk/fill\" bs=4096 2>/dev/null || true; fi\n"
        "chmod \"$mode\" \"$disk/set\"\n"
        "\"$helper\" --replace-helper \"$disk/set/target.kvcs\" \"$user\"\n"
        "chmod 0755 \"$disk/set\"\n"
        "cp \"$disk/set/target.kvcs\" \"$after\"\n"
        "ls -A \"$disk/set\"\n");
    QStringList arguments{QStringLiteral("-c"),
                          script,
                          QStringLiteral("replace"),
                          disk,
                          old,
                          after,
                          QCoreApplication::applicationFilePath(),
                          user,
                          folderMode,
                          fullDisk ? QStringLiteral("yes") : QStringLiteral("no")};
    QProcess helper;
    if (fullDisk) {
        arguments.prepend(QStringLiteral("sh"));
        arguments.prepend(QStringLiteral("--propagation=private"));
        arguments.prepend(QStringLiteral("-m"));
        helper.start(unshare, arguments);
    } else {
        helper.start(QStringLiteral("sh"), arguments);
    }
    QVERIFY(helper.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(helper.readAllStandardOutput());
    QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
             qPrintable(output + QString::fromLocal8Bit(helper.readAllStandardError())));

    // The old file as it was, nothing left beside it, and the refusal says why.
    const QByteArray afterBytes = readRaw(after);
    QVERIFY2(afterBytes == oldBytes, qPrintable(QStringLiteral("the old file of %1 bytes is now %2 bytes (%3)")
                                                    .arg(oldBytes.size())
                                                    .arg(afterBytes.size())
                                                    .arg(output.trimmed())));
    const QStringList lines = output.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.last(), QStringLiteral("target.kvcs"));
    QVERIFY2(lines.first().startsWith(QStringLiteral("refused IOException: ")), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(why), qPrintable(lines.first()));
    QVERIFY2(lines.first().contains(QStringLiteral("target.kvcs")), qPrintable(lines.first()));
}

// A named pipe chosen as the file to save to stays a named pipe, and nothing is left beside it.
void TestSetFile::namedPipeIsNotReplaced()
{
    QTemporaryDir folder(mDir.filePath(QStringLiteral("pipe-XXXXXX")));
    const QString pipe = folder.filePath(QStringLiteral("set.kvcs"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0666), 0);
    try {
        SetFile::WriteSetFile(pipe, QStringLiteral("<customStandards/>"));
        QFAIL("a named pipe was replaced");
    } catch (const IOException& e) {
        QVERIFY2(e.Message().contains(QStringLiteral("named pipe")), qPrintable(e.Message()));
    }
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(pipe).constData(), &st), 0);
    QVERIFY(S_ISFIFO(st.st_mode));
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("set.kvcs")});
}

void TestSetFile::writerStopsWhereTheReaderStops_data()
{
    QTest::addColumn<int>("beyond"); // bytes of content past the limit
    QTest::newRow("at the limit") << 0;
    QTest::newRow("one byte past") << 1;
}

// What the writer accepts under a limit, the reader takes back whole under the same limit; one byte more is
// refused part-way with a message that names the limit, and nothing is left: neither a file that was to be
// replaced is touched, nor a new one made.
void TestSetFile::writerStopsWhereTheReaderStops()
{
    QFETCH(int, beyond);
    const QByteArray content = QByteArray("<customStandards/>").repeated(200000); // 3.4 MiB, in pieces
    const qint64 limit = content.size() - beyond;
    const SetFile::ScopedMaxWriteSize lowered(limit);
    QTemporaryDir folder(mDir.filePath(QStringLiteral("limit-XXXXXX")));
    const QString replaced = folder.filePath(QStringLiteral("old.kvcs"));
    const QString created = folder.filePath(QStringLiteral("new.kvcs"));
    writeRaw(replaced, "the old file");

    for (const QString& file : {replaced, created}) {
        try {
            SetFile::Writer writer(file);
            for (qsizetype at = 0; at < content.size(); at += 100000)
                writer.Write(QByteArrayView(content).sliced(at, qMin<qsizetype>(100000, content.size() - at)));
            writer.Commit();
            QVERIFY2(!beyond, "written past the limit");
        } catch (const UnsupportedFormatException& e) {
            QVERIFY2(beyond, qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(QStringLiteral("passes 3 MiB once unpacked")), qPrintable(e.Message()));
            QVERIFY2(e.Message().contains(file), qPrintable(e.Message()));
        }
    }
    if (beyond) {
        QCOMPARE(readRaw(replaced), QByteArray("the old file"));
        QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("old.kvcs")});
        return;
    }
    for (const QString& file : {replaced, created}) {
        QVERIFY(SetFile::ReadSetFile(file, limit) == content);
        QVERIFY_THROWS_EXCEPTION(UnsupportedFormatException, SetFile::ReadSetFile(file, limit - 1));
    }
}

int main(int argc, char** argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--replace-helper") == 0)
        return replaceHelper(argv);
    QCoreApplication app(argc, argv);
    TestSetFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setfile.moc"
