// Reading and writing the gzip set file.
#include "standards/SetFile.h"

#include "platform/RuntimeException.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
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

QTEST_GUILESS_MAIN(TestSetFile)
#include "tst_setfile.moc"
