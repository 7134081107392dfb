// The two file types, and the desktop entry and MIME type installed for the set files.
#include "tests/support/TestSupport.h"

#include "standards/StandardsFileTypes.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace StandardsFileTypes;

namespace {

// Points into the source tree, so the desktop entry and the MIME package are checked as they stand
// there and need no installation first.
QString resource(const QString& name) { return QDir(TestSupport::sourceDir()).filePath(QStringLiteral("resources/") + name); }

// Gives the tool's exit code, or -1 when it cannot start within 10 s, does not finish within 30 s
// or crashes. The callers compare with 0, so a tool that is not installed fails the test instead
// of skipping it.
int runTool(const QString& tool, const QStringList& args, QString* output = nullptr)
{
    QProcess p;
    // Puts standard error into the same text, so the caller's search for "error" sees what the
    // tool writes to either channel.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(30000)) {
        p.kill();
        // Waits for the killed process to go, as destroying a QProcess that still runs prints a
        // warning.
        p.waitForFinished(5000);
        return -1;
    }
    // Reached only once the tool has ended; after a failed start or a timeout the caller's string
    // stays as it was.
    if (output)
        *output = QString::fromUtf8(p.readAll());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

// QtTest runs the slots in the order of their declaration. The MIME test changes the environment
// of the whole process and comes last.
class tst_FileTypes : public QObject {
    Q_OBJECT

private slots:
    void types_data()
    {
        QTest::addColumn<bool>("setFile");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("filter");
        QTest::newRow("set file") << true << "Korvath Custom Standards Set" << ".kvcs" << "KVCS"
                                  << "Korvath Custom Standards Set (*.kvcs)";
        QTest::newRow("master list") << false << "Skelda 3 Master Standards List" << ".bin" << "KVMSL"
                                     << "Skelda 3 Master Standards List (*.bin)";
    }
    void types()
    {
        QFETCH(bool, setFile);
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(QString, code);
        QFETCH(QString, filter);
        Initialize();
        const FileType& type = setFile ? KorvathCustomStandardsSet() : Skelda3MasterStandardsList();
        // Compares addresses: repeated calls must hand out one and the same object, not an equal
        // one.
        QCOMPARE(&type, setFile ? &KorvathCustomStandardsSet() : &Skelda3MasterStandardsList());
        QCOMPARE(type.Name, name);
        QCOMPARE(type.Extension, extension);
        QCOMPARE(type.MacType, code);
        QCOMPARE(type.MacCreator, code);
        QCOMPARE(type.NameFilter(), filter);
        QCOMPARE(type.WithExtension(QStringLiteral("Grade 3")), QStringLiteral("Grade 3") + extension);
        // An extension already there is recognised in either letter case and left alone: "a.KVCS"
        // stays "a.KVCS" and does not become "a.KVCS.kvcs".
        QCOMPARE(type.WithExtension(QStringLiteral("a") + extension.toUpper()), QStringLiteral("a") + extension.toUpper());
        QVERIFY(type.Matches(QStringLiteral("/x/y") + extension));
        QVERIFY(!type.Matches(QStringLiteral("/x/y") + extension + QStringLiteral(".gz")));
    }

    void desktopEntryOpensSetFiles()
    {
        QString output;
        QCOMPARE(runTool(QStringLiteral("desktop-file-validate"), {resource(QStringLiteral("tessaline.desktop"))}, &output), 0);
        QVERIFY2(!output.contains(QStringLiteral("error")), qPrintable(output));
        QFile file(resource(QStringLiteral("tessaline.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // The list is searched for whole lines, so an added argument or a trailing blank fails
        // too. %F stands for a list of files, so one launch can take several.
        QVERIFY(lines.contains(QStringLiteral("Exec=tessaline %F")));
        // The icon theme name the build installs the application icon under.
        QVERIFY(lines.contains(QStringLiteral("Icon=tessaline")));
        // Ties the entry to the type's own MimeType: a change to either must be made in both.
        QVERIFY(lines.contains(QStringLiteral("MimeType=") + KorvathCustomStandardsSet().MimeType + u';'));
    }

    // The package installed into a private data folder makes *.kvcs a gzip sub-type for the desktop and for Qt.
    void mimeTypeIsAGzipSubclass()
    {
        QTemporaryDir data;
        const QString mime = QDir(data.path()).filePath(QStringLiteral("mime"));
        // update-mime-database reads the packages subfolder of the folder it is given, so that
        // layout has to exist before the copy.
        QVERIFY(QDir().mkpath(mime + QStringLiteral("/packages")));
        QVERIFY(QFile::copy(resource(QStringLiteral("tessaline-kvcs.xml")), mime + QStringLiteral("/packages/tessaline-kvcs.xml")));
        QString output;
        QCOMPARE(runTool(QStringLiteral("update-mime-database"), {mime}, &output), 0);

        QFile subclasses(mime + QStringLiteral("/subclasses"));
        QVERIFY(subclasses.open(QIODevice::ReadOnly));
        QVERIFY(subclasses.readAll().contains("application/x-korvath-kvcs application/gzip"));

        // Before the first use of the MIME database in this process.
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
        QMimeDatabase db;
        // MatchExtension goes by the name alone, so the file need not exist.
        const QMimeType type = db.mimeTypeForFile(QStringLiteral("/nowhere/Grade 3.kvcs"), QMimeDatabase::MatchExtension);
        QCOMPARE(type.name(), KorvathCustomStandardsSet().MimeType);
        QVERIFY(type.inherits(QStringLiteral("application/gzip")));
        // The description in the XML package must be the same words as Name.
        QCOMPARE(type.comment(), KorvathCustomStandardsSet().Name);
    }
};

QTEST_GUILESS_MAIN(tst_FileTypes)
#include "tst_filetypes.moc"
