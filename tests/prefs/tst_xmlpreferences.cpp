/*
 * Tests the typed preference store against real files in a temporary folder: values and their
 * types, damaged or unreadable files, failed writes, threads, and stores shared by all users. Each
 * test and data row starts from init(), with a fresh folder and recorded dialogs, and ends in
 * cleanup(), which runs the property lists left in the user folder through an XML check. Most
 * tests save with one store and read with a second, since a store keeps its own copy of the values
 * in memory. Environment variables, process limits and class-wide state are changed in places, and
 * are put back before the checks that could end the test early wherever a later test would suffer.
 */
#include "base/MachineSettings.h"
#include "base/ModDebugTrace.h"
#include "platform/Dialogs.h"
#include "prefs/XMLPreferences.h"
#include "tests/support/HostileXml.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xmllint.h"
#include "xmldict/XMLDictionary.h"

#include <QtTest>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Typed preference files in a temporary user preferences folder, with the dialog seam recording.
class TestXMLPreferences : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void firstUseCreatesFolderAndFile();
    void missingPreferencesFolderIsCreated();
    void valuesSurviveSaveAndReload();
    void emptyNameIsNeverSetUp();
    void unreadableFileIsDeleted_data();
    void unreadableFileIsDeleted();
    void fileThatCannotBeOpenedIsKept_data();
    void fileThatCannotBeOpenedIsKept();
    void kindMismatch_data();
    void kindMismatch();
    void kindCodes_data();
    void kindCodes();
    void dirtyFlagAndDestruction();
    void deleteAndClear();
    void failedWriteKeepsOldFileAndStaysDirty();
    void folderFailureShownOnceAndSilencesSaves();
    void colourInPropertyListForm();
    void folderItemInPropertyListForm();
    void dateWithoutDefaultDate();
    void noDateSurvivesReload();
    void datesAreWrittenInUtcAndReadInLocalTime();
    void windowGeometry();
    void storesOfOneNameAreIndependent();
    void numbersIgnoreLocale();
    void workerThreads();
    void storeForAllUsers();
    void storeForAllUsersFollowsNoPlantedLink();
    void fileOverTheLimit_data();
    void fileOverTheLimit();

private:
    QString prefsFolder() const { return QDir(mHome->path()).filePath(QStringLiteral("com.TSL")); }
    QString fileOf(const QString& name) const { return QDir(prefsFolder()).filePath(name + QStringLiteral(".plist")); }
    QByteArray contentOf(const QString& path) const;
    QStringList messages() const;

    std::unique_ptr<TestSupport::ScopedConfigHome> mHome;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
};

// A file that is missing or cannot be opened gives empty content, the same as an empty file, so
// tests that compare contents first check that the earlier one was not empty.
QByteArray TestXMLPreferences::contentOf(const QString& path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList TestXMLPreferences::messages() const
{
    QStringList texts;
    // The texts come in the order shown, so comparing the whole list checks their number as well.
    for (const Dialogs::Shown& s : (*mDialogs)->shown)
        texts << s.message.message;
    return texts;
}

void TestXMLPreferences::init()
{
    mHome = std::make_unique<TestSupport::ScopedConfigHome>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    XMLPreferences::ResetFailedForTesting();
}

void TestXMLPreferences::cleanup()
{
    // Every file the store wrote must be well-formed XML.
    const QDir written(QDir(mHome->path()).filePath(QStringLiteral("com.TSL")));
    for (const QString& name : written.entryList({QStringLiteral("*.plist")}, QDir::Files))
        QVERIFY2(xmllintAccepts(written.filePath(name)), qPrintable(name));
    // Some tests leave the class-wide failure state set on purpose, and it would silence the saves
    // of later tests.
    XMLPreferences::ResetFailedForTesting();
    mDialogs.reset();
    mHome.reset();
}

void TestXMLPreferences::firstUseCreatesFolderAndFile()
{
    XMLPreferences p(QStringLiteral("TSL"), false, true, false);
    QVERIFY(QFileInfo(prefsFolder()).isDir());
    QCOMPARE(p.PrefFilePath(), fileOf(QStringLiteral("TSL")));
    // Creating the store makes the folder but not the file.
    QVERIFY(!QFile::exists(fileOf(QStringLiteral("TSL"))));
    QCOMPARE(p.GetInteger(QStringLiteral("WindowLeft"), 22), 22);
    QCOMPARE(p.GetString(QStringLiteral("LastSelectedSet"), QStringLiteral("none")), QStringLiteral("none"));
    // Asking with a default does not store the default: the key still has type 0, which means
    // absent.
    QCOMPARE(p.GetType(QStringLiteral("WindowLeft")), 0);
    // An explicit save writes a file even though no value was set.
    p.Save();
    QVERIFY(QFile::exists(fileOf(QStringLiteral("TSL"))));
    QVERIFY(xmllintAccepts(fileOf(QStringLiteral("TSL"))));
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::missingPreferencesFolderIsCreated()
{
    // A fresh account whose XDG_CONFIG_HOME does not exist yet.
    const QString missing = QDir(mHome->path()).filePath(QStringLiteral("new-account/.config"));
    // Changed by hand beneath the scoped home, so it is set back by hand below, after the store
    // has gone.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(missing));
    {
        XMLPreferences p(QStringLiteral("TSL"), false, true, false);
        p.SetInteger(QStringLiteral("WindowLeft"), 5);
        p.Save();
        QVERIFY(QFile::exists(QDir(missing).filePath(QStringLiteral("com.TSL/TSL.plist"))));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(mHome->path()));
    QVERIFY(!XMLPreferences::HasFailed());
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::valuesSurviveSaveAndReload()
{
    // Whole seconds, as the file's date form has no smaller part.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The control character U+0007 is not allowed in XML 1.0. The carriage return is, but a parser
    // turns a raw CR LF into LF, so it survives only if it is written in escaped form.
    const QString text = QStringLiteral("tab\there\r\nCR LF, caf\u00e9 \u4e2d\u0007");
    {
        XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
        p.SetBoolean(QStringLiteral("b"), true);
        p.SetInteger(QStringLiteral("i"), -17);
        p.SetDouble(QStringLiteral("d"), 2.5);
        p.SetString(QStringLiteral("s"), text);
        p.SetDate(QStringLiteral("t"), when);
        p.SetColor(QStringLiteral("c"), XMLPreferences::Color::fromRgb(1, 2, 3));
        p.SetFolderItem(QStringLiteral("f"), mHome->path());
        p.Save();
        QVERIFY(!p.IsDirty());
    }
    QVERIFY(xmllintAccepts(fileOf(QStringLiteral("updatePrefs"))));
    XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
    QCOMPARE(p.GetBoolean(QStringLiteral("b"), false), true);
    QCOMPARE(p.GetInteger(QStringLiteral("i"), 0), -17);
    QCOMPARE(p.GetDouble(QStringLiteral("d"), 0), 2.5);
    // The forbidden character is dropped on the way to the file; the rest comes back unchanged, CR
    // LF included.
    QCOMPARE(p.GetString(QStringLiteral("s"), QString()), QString(text).remove(QChar(7)));
    QCOMPARE(p.GetDate(QStringLiteral("t"), QDateTime()), when);
    QCOMPARE(p.GetColor(QStringLiteral("c"), {}), XMLPreferences::Color::fromRgb(1, 2, 3));
    // The path comes back because the folder exists; folderItemInPropertyListForm() shows what
    // happens when it does not.
    QCOMPARE(p.GetFolderItem(QStringLiteral("f"), QString()), mHome->path());
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::emptyNameIsNeverSetUp()
{
    XMLPreferences p(QString(), false, true, false);
    p.SetInteger(QStringLiteral("a"), 1);
    // The value set above was not kept, even in memory, so the default 9 comes back.
    QCOMPARE(p.GetInteger(QStringLiteral("a"), 9), 9);
    p.Save();
    QVERIFY(p.PrefFilePath().isEmpty());
    QVERIFY(!QFileInfo::exists(prefsFolder()));
    QVERIFY(messages().isEmpty());
    QVERIFY(!XMLPreferences::HasFailed());

    // This constructor leaves the store without a file path although a name is given.
    XMLPreferences z(XMLPreferences::ConstructorZTag{}, QStringLiteral("TSL"), false, true);
    QVERIFY(z.PrefFilePath().isEmpty());
}

void TestXMLPreferences::unreadableFileIsDeleted_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not XML") << QByteArray("garbage \x01\x02");
    QTest::newRow("truncated") << QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key>");
    // Well-formed, and its entry could be read; the version alone makes it unacceptable.
    QTest::newRow("newer property list") << QByteArray("<plist version=\"2.0\"><dict><key>a</key><integer>1</integer></dict></plist>");
    QTest::newRow("array instead of dict") << QByteArray("<plist><array/></plist>");
    // Entity b expands to 8 times 10 letters, and the text to three times that, 240 in all:
    // refused for declaring entities, not for its size.
    QTest::newRow("entities declared")
        << QByteArray("<!DOCTYPE plist [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                      "<plist version=\"1.0\"><dict><key>a</key><string>&b;&b;&b;</string></dict></plist>");
    // The names a0 to a32767 differ, so the tag is well-formed XML and is refused for the number
    // of its attributes.
    QByteArray crowded = "<plist version=\"1.0\"><dict><key>a</key><integer";
    for (int i = 0; i < 32768; ++i)
        crowded += " a" + QByteArray::number(i) + "=''";
    QTest::newRow("32,768 attributes on one tag") << (crowded + ">1</integer></dict></plist>");
    // The parser decodes the declared encoding: markup hidden from a reader of ASCII bytes would pass every bound.
    const QByteArray entry = "<plist version=\"1.0\"><dict><key>a</key><integer>1</integer></dict></plist>";
    QTest::newRow("UTF-7, 100 attributes hidden from a byte reader")
        << HostileXml::utf7(QByteArray(entry).replace("<integer>", "<integer" + HostileXml::attributes(100) + ">"));
    // The entry is plain ASCII and would read the same in UTF-8, so the declared encoding is what
    // gets it refused.
    QTest::newRow("Latin-1") << HostileXml::declaration("ISO-8859-1") + entry;
    // A document type with an internal subset, even one that declares nothing harmful, is not read.
    QTest::newRow("document type with an internal subset")
        << "<!DOCTYPE plist [<!ELEMENT plist ANY><!-- ]> -->]>" + entry;
}

void TestXMLPreferences::unreadableFileIsDeleted()
{
    QFETCH(QByteArray, content);
    // Must succeed, which also shows that the folder did not exist before.
    QVERIFY(QDir(mHome->path()).mkdir(QStringLiteral("com.TSL")));
    {
        QFile f(fileOf(QStringLiteral("CrashCount")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    XMLPreferences p(QStringLiteral("CrashCount"), false, true, false);
    // The constructor already deletes the file; no read or save is needed first.
    QVERIFY(!QFile::exists(fileOf(QStringLiteral("CrashCount"))));
    // Several of the contents hold the value 1 for this key, so 3 shows that nothing was taken
    // from them.
    QCOMPARE(p.GetInteger(QStringLiteral("a"), 3), 3);
    p.SetInteger(QStringLiteral("a"), 4);
    // The name is usable again at once: a new file takes the place of the deleted one, and the
    // user is told nothing.
    p.Save();
    QVERIFY(xmllintAccepts(fileOf(QStringLiteral("CrashCount"))));
    XMLPreferences again(QStringLiteral("CrashCount"), false, false, false);
    QCOMPARE(again.GetInteger(QStringLiteral("a"), 0), 4);
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::fileThatCannotBeOpenedIsKept_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<bool>("onWorker"); // the saves run on a worker thread, as the update check's do
    QTest::newRow("no descriptor left") << "descriptors" << false;
    QTest::newRow("no descriptor left, saved on a worker") << "descriptors" << true;
    QTest::newRow("no permission") << "permission" << false;
}

// A file that is there but cannot be opened now says nothing about its content: it is neither deleted nor
// written over, and the store works in memory. Since what is changed then cannot be kept, the first save that is
// dropped tells the user which file could not be read, once for that file in the run. Root opens every file, so
// as root the permission case runs in a child as the unprivileged user nobody, otherwise the file is made unreadable
// to the test's own user; the descriptor case lowers the descriptor limit around the store's creation.
namespace {

// What a store over the unreadable file does; an empty text when all went as it should, else what did not.
QString useUnreadableStore(const QString& file, const std::function<std::unique_ptr<XMLPreferences>()>& open,
                           const std::function<QStringList()>& messages, bool onWorker)
{
    // A worker's save never shows anything itself: the message reaches the event loop's thread.
    const auto save = [onWorker](XMLPreferences& store) {
        // The thread is joined at once, so the saves still follow one another; what changes is the
        // thread they run on.
        if (onWorker)
            std::thread([&store] { store.Save(); }).join();
        else
            store.Save();
    };
    auto p = open();
    if (p->GetInteger(QStringLiteral("a"), 0) != 0)
        return QStringLiteral("the old value was read");
    save(*p); // nothing changed, nothing lost
    // Lets a message waiting for this thread appear, so that the check below cannot pass just
    // because it came too early.
    QCoreApplication::processEvents();
    if (!messages().isEmpty())
        return QStringLiteral("told before anything was lost");
    p->SetInteger(QStringLiteral("b"), 1);
    save(*p);
    // No events have been processed since the worker's save, so a message here would have been
    // shown from the worker itself.
    if (onWorker && !messages().isEmpty())
        return QStringLiteral("told from the worker thread");
    p->SetInteger(QStringLiteral("b"), 2);
    save(*p);
    p.reset(); // saves on destruction too, when it may
    // A second store over the same file: being told once goes by the file, not by the store.
    auto again = open();
    again->SetInteger(QStringLiteral("c"), 3);
    save(*again);
    again.reset();
    QCoreApplication::processEvents();
    const QStringList told = messages();
    // Up to five saves were dropped, three explicit ones and two on destruction, and they must
    // give one message between them.
    if (told.size() != 1)
        return QStringLiteral("told %1 times: %2").arg(told.size()).arg(told.join(QStringLiteral(" | ")));
    if (!told.first().contains(file))
        return QStringLiteral("the message does not name the file: ") + told.first();
    return QString();
}

} // namespace

void TestXMLPreferences::fileThatCannotBeOpenedIsKept()
{
    QFETCH(QString, cause);
    QFETCH(bool, onWorker);
    {
        XMLPreferences p(QStringLiteral("CrashCount"), false, false, false);
        p.SetInteger(QStringLiteral("a"), 7);
        p.Save();
    }
    const QString file = fileOf(QStringLiteral("CrashCount"));
    const QByteArray before = contentOf(file);
    // Makes sure that there is an old value to lose before the file is made unreadable.
    QVERIFY(before.contains("<integer>7</integer>"));
    const auto messagesNow = [this] { return messages(); };

    if (cause == u"descriptors") {
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &old), 0);
        // The system hands out the lowest free number, so all below it are taken. With 0 to 9 in
        // use this gives 10, and a limit of 10 allows just 0 to 9: the next open fails.
        const int lowestFree = ::dup(0);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit capped = old;
        capped.rlim_cur = rlim_t(lowestFree);
        const auto open = [&] {
            // Lowered for the constructor alone. By the time of the saves descriptors can be had
            // again, so the store must remember that it could not read the file and still not
            // write over it.
            setrlimit(RLIMIT_NOFILE, &capped);
            auto p = std::make_unique<XMLPreferences>(QStringLiteral("CrashCount"), false, true, false);
            setrlimit(RLIMIT_NOFILE, &old);
            return p;
        };
        const QString failure = useUnreadableStore(file, open, messagesNow, onWorker);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } else if (::geteuid() != 0) {
        // Without root the test's own user is the one that cannot read the file.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0), 0);
        const QString failure = useUnreadableStore(
            file, [] { return std::make_unique<XMLPreferences>(QStringLiteral("CrashCount"), false, true, false); },
            messagesNow, false);
        // Put back before the result is checked, since a failed check returns at once and the
        // content must be readable for the last comparison.
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    } else {
        // Everyone may change the folder (so a deletion would succeed), only root may read the file.
        for (const QString& folder : {mHome->path(), prefsFolder()})
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0600), 0);
        // The child cannot report through Qt Test, so it sends its failure text through this pipe
        // and its result as the exit code.
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        // The child works on its own copy of the recorded dialogs. It leaves by _exit(), which
        // skips destructors; otherwise it would delete the temporary folder that the parent still
        // uses.
        if (child == 0) {
            // The group goes first: once the user is no longer root, changing the group is
            // refused.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const QString failure = useUnreadableStore(
                file, [] { return std::make_unique<XMLPreferences>(QStringLiteral("CrashCount"), false, true, false); },
                messagesNow, false);
            // Short enough for the pipe to take it whole, so the child does not block although the
            // parent waits for its end before reading, and for the parent's 4096-byte buffer.
            const QByteArray text = failure.toUtf8().left(4000);
            ::close(report[0]);
            // An empty failure writes zero bytes, which is no error. The exit code is 0 for
            // success, 1 for a failure with text, 2 when root could not be given up and 3 when the
            // pipe failed.
            if (::write(report[1], text.constData(), size_t(text.size())) < 0)
                ::_exit(3);
            ::_exit(failure.isEmpty() ? 0 : 1);
        }
        ::close(report[1]);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // Filled with zeros and read one byte short, so the text ends in a zero at any length.
        char text[4096] = {};
        const ssize_t length = ::read(report[0], text, sizeof text - 1);
        ::close(report[0]);
        QVERIFY(WIFEXITED(status));
        QVERIFY2(WEXITSTATUS(status) == 0, length > 0 ? text : "the child reported nothing");
    }
    QVERIFY(QFile::exists(file));
    // Covers every cause: after all the dropped saves the file is the same, byte for byte.
    QCOMPARE(contentOf(file), before);
}

void TestXMLPreferences::kindMismatch_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("GetInteger") << "get";
    QTest::newRow("SetInteger") << "set";
    QTest::newRow("GetWindow") << "window";
}

void TestXMLPreferences::kindMismatch()
{
    QFETCH(QString, operation);
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    p.SetString(QStringLiteral("Key1"), QStringLiteral("text"));
    // Saved so that the store is clean; a refused call that still changed something would then
    // show in IsDirty().
    p.Save();
    QVERIFY(!p.IsDirty());
    if (operation == QLatin1String("get")) {
        QCOMPARE(p.GetInteger(QStringLiteral("Key1"), 5), 5);
    } else if (operation == QLatin1String("set")) {
        p.SetInteger(QStringLiteral("Key1"), 6);
    } else {
        WindowGeometry w{1, 2, 3, 4};
        p.GetWindow(QStringLiteral("Key1"), &w);
        // The geometry passed in keeps its values when the key holds another type.
        QCOMPARE(w.top, 1);
    }
    // Reading and writing give the same message, once for each refused call.
    QCOMPARE(messages(), QStringList{QStringLiteral("Preferences Error!\n\nThis Key does not match the assigned Type!\nKey: Key1")});
    QCOMPARE(p.GetString(QStringLiteral("Key1"), QString()), QStringLiteral("text"));
    QVERIFY(!p.IsDirty());
}

void TestXMLPreferences::kindCodes_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("code");
    QTest::newRow("integer") << 0 << 2;
    QTest::newRow("double") << 1 << 5;
    QTest::newRow("date") << 2 << 7;
    QTest::newRow("text") << 3 << 8;
    QTest::newRow("window geometry") << 4 << 9;
    QTest::newRow("Boolean") << 5 << 11;
    // A colour has no type of its own in this form, so it shares code 8 with text.
    QTest::newRow("colour in property-list form is text") << 6 << 8;
}

void TestXMLPreferences::kindCodes()
{
    QFETCH(int, which);
    QFETCH(int, code);
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    const QString k = QStringLiteral("k");
    const WindowGeometry w;
    switch (which) {
    case 0: p.SetInteger(k, 1); break;
    case 1: p.SetDouble(k, 1); break;
    case 2: p.SetDate(k, QDateTime::currentDateTimeUtc()); break;
    case 3: p.SetString(k, QStringLiteral("x")); break;
    case 4: p.SetWindow(k, &w); break;
    case 5: p.SetBoolean(k, false); break;
    case 6: p.SetColor(k, {}); break;
    }
    // The codes are compared as plain numbers, so renumbering the types fails here even if the
    // names stay.
    QCOMPARE(p.GetType(k), code);
}

void TestXMLPreferences::dirtyFlagAndDestruction()
{
    {
        XMLPreferences p(QStringLiteral("UserKey"), false, true, false);
        p.SetBoolean(QStringLiteral("b"), false);
        p.Save();
    }
    const QByteArray saved = contentOf(fileOf(QStringLiteral("UserKey")));
    QVERIFY(!saved.isEmpty());
    {
        // Storing the value already there still marks the store dirty; without save on destruction it is lost.
        XMLPreferences p(QStringLiteral("UserKey"), false, false, false);
        // The third constructor argument is false here, so the change ends with the store; the
        // last block passes true and gets its file from the destructor.
        p.SetString(QStringLiteral("s"), QStringLiteral("unsaved"));
        QVERIFY(p.IsDirty());
    }
    QCOMPARE(contentOf(fileOf(QStringLiteral("UserKey"))), saved);
    QVERIFY(QFile::remove(fileOf(QStringLiteral("UserKey"))));
    {
        XMLPreferences p(QStringLiteral("UserKey"), false, true, false);
        p.SetBoolean(QStringLiteral("b"), false);
        QVERIFY(p.IsDirty());
    }
    // The same single value must give the same bytes, whether it was saved by a call or by the
    // destructor.
    QCOMPARE(contentOf(fileOf(QStringLiteral("UserKey"))), saved);
}

void TestXMLPreferences::deleteAndClear()
{
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    QVERIFY(!p.DeletePref(QStringLiteral("absent")));
    // Deleting a key that is not there returns false and gives no reason to save.
    QVERIFY(!p.IsDirty());
    p.SetInteger(QStringLiteral("a"), 1);
    p.SetInteger(QStringLiteral("b"), 2);
    p.Save();
    // Deleting a present key returns true and marks the store dirty; its type falls back to 0.
    QVERIFY(p.DeletePref(QStringLiteral("a")));
    QVERIFY(p.IsDirty());
    QCOMPARE(p.GetType(QStringLiteral("a")), 0);
    p.Save();
    p.Clear();
    QVERIFY(p.IsDirty());
    // Gone from memory at once, before any save, although the file still holds it.
    QCOMPARE(p.GetInteger(QStringLiteral("b"), 0), 0);
}

void TestXMLPreferences::failedWriteKeepsOldFileAndStaysDirty()
{
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    p.SetString(QStringLiteral("a"), QStringLiteral("old"));
    p.Save();
    const QByteArray old = contentOf(p.PrefFilePath());
    QVERIFY(!old.isEmpty());

    p.SetString(QStringLiteral("a"), QString(4000, QLatin1Char('n')));
    // A file-size limit makes the write fail part-way, for root as well.
    rlimit saved {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going past the limit raises a signal that ends the process by default; when it is ignored,
    // the write returns an error instead, which is the case to test.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The new text is 4000 characters and 1024 bytes are allowed, so the write starts and then
    // fails.
    small.rlim_cur = 1024;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    p.Save();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The old content must survive whole, so the new one cannot have been written straight into
    // the file.
    QCOMPARE(contentOf(p.PrefFilePath()), old);
    QVERIFY(p.IsDirty());
    // Hidden files are listed too, so a half-written temporary file left behind would be found.
    QCOMPARE(QDir(prefsFolder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("TSL.plist")});
    // The store stayed dirty, so once the limit is lifted a plain save succeeds without setting
    // the value again.
    p.Save();
    QVERIFY(!p.IsDirty());
    XMLPreferences reread(QStringLiteral("TSL"), false, false, false);
    QCOMPARE(reread.GetString(QStringLiteral("a"), QString()).size(), 4000);
}

void TestXMLPreferences::folderFailureShownOnceAndSilencesSaves()
{
    // Made while the folder is still good, so this store has a valid path of its own.
    XMLPreferences early(QStringLiteral("TSL"), false, false, false);
    early.SetInteger(QStringLiteral("a"), 1);

    // A user preferences folder that is a file: no folder can be made in it.
    QTemporaryDir other;
    const QString blocker = QDir(other.path()).filePath(QStringLiteral("file"));
    {
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker));
    XMLPreferences first(QStringLiteral("DisplayPreferences1.3"), false, true, false);
    // A second failure in the same run must add no message.
    XMLPreferences second(QStringLiteral("updatePrefs"), false, true, false);
    // Put back before the checks, since early and cleanup() need the real folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(mHome->path()));

    QVERIFY(XMLPreferences::HasFailed());
    QVERIFY(first.PrefFilePath().isEmpty());
    QCOMPARE(messages(), QStringList{QStringLiteral(
        "Could not create a folder for preference files.  Attempted to write to: \n\n%1\n\n"
        "You must have read and write permissions on at least one of these directories.  Please contact your "
        "system administrator to resolve this problem.  The application will not be able to save any preferences.")
        .arg(QDir(blocker).filePath(QStringLiteral("com.TSL")))});
    // The failure counts for every store: this save is dropped although the store's own folder
    // could be written, and no file appears.
    early.Save();
    QVERIFY(!QFile::exists(early.PrefFilePath()));
}

void TestXMLPreferences::colourInPropertyListForm()
{
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    p.SetColor(QStringLiteral("c"), XMLPreferences::Color::fromRgb(255, 128, 0));
    // 255, 128 and 0 become FF, 80 and 00. Just the end is compared, as other characters may come
    // before the colour.
    QVERIFY(p.GetString(QStringLiteral("c"), QString()).endsWith(QLatin1String("FF8000")));
    QCOMPARE(p.GetColor(QStringLiteral("c"), XMLPreferences::Color::fromRgb(9, 9, 9)), XMLPreferences::Color::fromRgb(255, 128, 0));
    // No type check in property-list form: a key holding text takes a colour without a message.
    p.SetString(QStringLiteral("t"), QStringLiteral("xx00FF00"));
    // The last six digits count and the "xx" before them does not: 00, FF and 00 give pure green.
    QCOMPARE(p.GetColor(QStringLiteral("t"), {}), XMLPreferences::Color::fromRgb(0, 255, 0));
    p.SetColor(QStringLiteral("t"), {});
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::folderItemInPropertyListForm()
{
    QTemporaryDir dir;
    const QString item = QDir(dir.path()).filePath(QStringLiteral("sub/file.kvcs"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    p.SetFolderItem(QStringLiteral("f"), item);
    QCOMPARE(p.GetString(QStringLiteral("f"), QString()), item);
    // The file itself does not exist, but its folder does, and that is enough for the path to be
    // returned.
    QCOMPARE(p.GetFolderItem(QStringLiteral("f"), QStringLiteral("/default")), item);
    QVERIFY(QDir(QDir(dir.path()).filePath(QStringLiteral("sub"))).removeRecursively());
    // With its folder gone the stored path gives an empty text, not the caller's default: the
    // default is for a missing key.
    QCOMPARE(p.GetFolderItem(QStringLiteral("f"), QStringLiteral("/default")), QString());

    p.Save();
    // An empty path is not stored: the key stays absent and the store, just saved, stays clean.
    p.SetFolderItem(QStringLiteral("g"), QString());
    QCOMPARE(p.GetType(QStringLiteral("g")), 0);
    QVERIFY(!p.IsDirty());
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::dateWithoutDefaultDate()
{
    XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
    const QDateTime when(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC);
    p.SetDate(QStringLiteral("LastCheck"), when);
    QCOMPARE(p.GetDate(QStringLiteral("LastCheck"), QDateTime()), when);
    p.SetDate(QStringLiteral("LastCheck"), QDateTime());
    // "No date" is a stored value of its own, so the valid default passed here must not come back
    // in its place.
    QVERIFY(!p.GetDate(QStringLiteral("LastCheck"), when).isValid());
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::noDateSurvivesReload()
{
    const QDateTime when(QDate(2026, 5, 6), QTime(7, 8, 9), Qt::UTC);
    {
        XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
        p.SetDate(QStringLiteral("LastCheck"), QDateTime());
        p.Save();
    }
    // A date that is not set must not be written as a Boolean, which would come back as another
    // type.
    QVERIFY(!contentOf(fileOf(QStringLiteral("updatePrefs"))).contains("<false"));
    XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
    QCOMPARE(p.GetType(QStringLiteral("LastCheck")), 7);
    QVERIFY(!p.GetDate(QStringLiteral("LastCheck"), when).isValid());
    // After a reload the key still has the date type, so a real date is accepted without a type
    // message.
    p.SetDate(QStringLiteral("LastCheck"), when);
    QCOMPARE(p.GetDate(QStringLiteral("LastCheck"), QDateTime()), when);
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::datesAreWrittenInUtcAndReadInLocalTime()
{
    // Nine hours east of UTC (POSIX form, no time zone database needed): 01:30 local is 16:30 UTC the day before.
    const QByteArray oldTz = qgetenv("TZ");
    // qgetenv() gives an empty value both for an unset variable and for an empty one, so this
    // tells whether to set it again or to remove it.
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "JST-9");
    ::tzset();
    // Built after the zone change, so that 01:30 is local time nine hours ahead of UTC.
    const QDateTime local(QDate(2026, 3, 5), QTime(1, 30, 0), Qt::LocalTime);
    {
        XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
        p.SetDate(QStringLiteral("LastCheck"), local);
        p.Save();
    }
    const QByteArray content = contentOf(fileOf(QStringLiteral("updatePrefs")));
    XMLPreferences p(QStringLiteral("updatePrefs"), false, false, false);
    const QDateTime back = p.GetDate(QStringLiteral("LastCheck"), QDateTime());
    // Date and time are taken while the zone is in force. It is restored before the checks, as a
    // failed one would return and leave later tests in the wrong zone.
    const QDate backDate = back.date();
    const QTime backTime = back.time();
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    ::tzset();
    QVERIFY2(content.contains("<date>2026-03-04T16:30:00Z</date>"), content.constData());
    // The file holds UTC but the value comes back as local time, so 16:30 on the 4th is again
    // 01:30 on the 5th.
    QCOMPARE(back.timeSpec(), Qt::LocalTime);
    QCOMPARE(backDate, QDate(2026, 3, 5)); // the user's calendar day, which the update check goes by
    QCOMPARE(backTime, QTime(1, 30, 0));
}

void TestXMLPreferences::windowGeometry()
{
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    // The order of the fields is top, left, width, height, as the checks below show.
    const WindowGeometry stored{10, 20, 300, 400};
    p.SetWindow(QStringLiteral("Main"), &stored);
    p.SetWindow(QStringLiteral("Main"), &stored); // a geometry is replaced, not refused
    WindowGeometry read;
    p.GetWindow(QStringLiteral("Main"), &read);
    QCOMPARE(read.top, 10);
    QCOMPARE(read.left, 20);
    QCOMPARE(read.width, 300);
    QCOMPARE(read.height, 400);
    p.Save();
    const QString file = QString::fromUtf8(contentOf(p.PrefFilePath()));
    // A geometry is not one entry in the file: each part has its own key, made from the window's
    // key and a suffix.
    QVERIFY(file.contains(QLatin1String("<key>Main_WindowTop</key>")));

    p.SetInteger(QStringLiteral("n"), 1);
    p.Save();
    // The key holds an integer, type 2, so the geometry is refused, the type is named in the
    // message and nothing changes.
    p.SetWindow(QStringLiteral("n"), &stored);
    QCOMPARE(messages(), QStringList{QStringLiteral("Error!\n\nThis Key is not a Window!VarType: 2")});
    QVERIFY(!p.IsDirty());
}

void TestXMLPreferences::storesOfOneNameAreIndependent()
{
    XMLPreferences a(QStringLiteral("ErrorReportingPrefs"), false, false, false);
    XMLPreferences b(QStringLiteral("ErrorReportingPrefs"), false, false, false);
    a.SetString(QStringLiteral("EmailAddress"), QStringLiteral("a@example.org"));
    // Each store holds its own values, so b does not see what a has set.
    QCOMPARE(b.GetString(QStringLiteral("EmailAddress"), QString()), QString());
    a.Save();
    b.SetInteger(QStringLiteral("other"), 1);
    // A save writes the store's whole content and does not merge: b never knew the address, so a's
    // entry is lost from the file.
    b.Save();
    XMLPreferences c(QStringLiteral("ErrorReportingPrefs"), false, false, false);
    QCOMPARE(c.GetType(QStringLiteral("EmailAddress")), 0);
    QCOMPARE(c.GetInteger(QStringLiteral("other"), 0), 1);
}

void TestXMLPreferences::numbersIgnoreLocale()
{
    const QLocale old;
    // French writes a decimal comma, so a number formatted by the default locale would come out as
    // "1,5".
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    {
        XMLPreferences p(QStringLiteral("TSL"), false, false, false);
        p.SetDouble(QStringLiteral("d"), 1.5);
        p.Save();
    }
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    const double read = p.GetDouble(QStringLiteral("d"), 0);
    // The locale is global to the process, so it is put back before a check can end the test.
    QLocale::setDefault(old);
    QVERIFY(contentOf(fileOf(QStringLiteral("TSL"))).contains("<real>1.5</real>"));
    QCOMPARE(read, 1.5);
}

void TestXMLPreferences::workerThreads()
{
    XMLPreferences p(QStringLiteral("TSL"), false, false, false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&p, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread has its own keys, from t0_0 to t3_199, so no value is overwritten
                // and a missing one means a lost update.
                p.SetInteger(QStringLiteral("t%1_%2").arg(t).arg(i), i);
                (void)p.GetInteger(QStringLiteral("t%1_%2").arg(t).arg(i / 2), 0);
                // True at 0, 50, 100 and 150: 16 saves in all, running while other threads change
                // the values.
                if (i % 50 == 0)
                    p.Save();
            }
        });
    for (auto& th : threads)
        th.join();
    // The last save inside a thread comes at 150, so later values may not be on disk yet.
    p.Save();
    XMLPreferences reread(QStringLiteral("TSL"), false, false, false);
    for (int t = 0; t < 4; ++t)
        QCOMPARE(reread.GetInteger(QStringLiteral("t%1_199").arg(t), -1), 199);
    QVERIFY(messages().isEmpty());
}

void TestXMLPreferences::storeForAllUsers()
{
    QTemporaryDir shared;
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), shared.path());
    ModDebugTrace::ResetForTesting();
    // This mask takes write permission from group and others on anything created, so the open
    // permissions checked below must have been set explicitly.
    const mode_t oldMask = ::umask(022);
    QString path;
    {
        XMLPreferences p(QStringLiteral("Shared"), false, true, true);
        path = p.PrefFilePath();
        // Written by the destructor at the end of the scope, while the override and the mask still
        // apply.
        p.SetInteger(QStringLiteral("a"), 1);
    }
    ::umask(oldMask);
    MachineSettings::clearOverrides();
    ModDebugTrace::ResetForTesting();

    QCOMPARE(path, QDir(shared.path()).filePath(QStringLiteral("Korvath/com.TSL/Shared.plist")));
    // Qt's permission bits use one hexadecimal digit each for owner, user, group and others, so
    // 0x7777 is full access to the folder for everyone.
    QCOMPARE(int(QFileInfo(QFileInfo(path).path()).permissions() & 0x7777), 0x7777);
    // The file can be written by everyone but is not executable.
    QCOMPARE(QFileInfo(path).permissions() & QFile::ExeOwner, QFileDevice::Permissions());
    QVERIFY(QFileInfo(path).permissions() & QFile::WriteOther);
    QVERIFY(xmllintAccepts(path));
    // A shared store must not create the user's own folder on the side.
    QVERIFY(!QFileInfo::exists(prefsFolder()));
}

// The shared folder is writable by every user: a link planted in place of a store's file must neither be read
// through nor have the store's content written over its target.
void TestXMLPreferences::storeForAllUsersFollowsNoPlantedLink()
{
    QTemporaryDir shared, elsewhere;
    const QString victim = QDir(elsewhere.path()).filePath(QStringLiteral("victim.plist"));
    {
        const auto d = XMLDictionary::Dictionary::create();
        // The target is a valid preference file, so if the link were followed this key would turn
        // up in the store.
        d->setValue("secret", XMLDictionary::Value::string(QStringLiteral("s")));
        QVERIFY(XMLDictionary::SaveXML(d, victim, true));
        QVERIFY(xmllintAccepts(victim));
    }
    const QByteArray victimContent = contentOf(victim);
    const QString path = QDir(shared.path()).filePath(QStringLiteral("Korvath/com.TSL/Shared.plist"));
    QVERIFY(QDir(shared.path()).mkpath(QStringLiteral("Korvath/com.TSL")));
    QVERIFY(QFile::link(victim, path));
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), shared.path());
    ModDebugTrace::ResetForTesting();
    {
        XMLPreferences p(QStringLiteral("Shared"), false, false, true);
        QCOMPARE(p.PrefFilePath(), path);
        QCOMPARE(p.GetType(QStringLiteral("secret")), 0);
        // The link is already gone after construction, and no file stands in its place yet.
        QVERIFY(!QFileInfo(path).isSymLink());

        // Planted again after the store was made.
        QVERIFY(QFile::link(victim, path));
        p.SetInteger(QStringLiteral("a"), 1);
        p.Save();
        // The save succeeds in spite of the link, by replacing it instead of writing through it.
        QVERIFY(!p.IsDirty());
    }
    MachineSettings::clearOverrides();
    ModDebugTrace::ResetForTesting();

    QCOMPARE(contentOf(victim), victimContent);
    QVERIFY(!QFileInfo(path).isSymLink());
    QVERIFY(xmllintAccepts(path));
    const auto back = XMLDictionary::Dictionary::create();
    QVERIFY(XMLDictionary::LoadXML(back, path));
    QCOMPARE(back->value("a").toInteger(), 1);
    // One entry, the value set here: nothing from the target has crept in.
    QCOMPARE(back->count(), 1);
}

void TestXMLPreferences::fileOverTheLimit_data()
{
    QTest::addColumn<bool>("machineWide"); // else the user's own preference file
    QTest::addColumn<int>("pastTheLimit"); // bytes the file holds past the limit
    QTest::newRow("user file over the limit") << false << 1;
    QTest::newRow("user file at the limit") << false << 0;
    QTest::newRow("machine-wide file over the limit") << true << 1;
    QTest::newRow("machine-wide file at the limit") << true << 0;
}

// A preference file larger than any the program writes is not read (the tree built while reading is many times the
// file): the user's own is left as it is, like a file that cannot be read now; a machine-wide one is skipped for the
// next folder's, like a damaged one. The trace log says why. The limit is lowered to keep the files small.
void TestXMLPreferences::fileOverTheLimit()
{
    QFETCH(bool, machineWide);
    QFETCH(int, pastTheLimit);
    constexpr qint64 kLimit = 4096;
    XMLDictionary::SetMaxFileBytesForTesting(kLimit);
    ModDebugTrace::ResetForTesting();
    // A guard, because a failed check returns from the middle of the test and the lowered limit
    // would then reach the tests after it.
    const auto restore = qScopeGuard([] {
        XMLDictionary::SetMaxFileBytesForTesting(0);
        ModDebugTrace::ResetForTesting();
    });
    const auto padded = [&](const QByteArray& entries) {
        QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + entries
            + "<key>pad</key><string></string></dict></plist>\n";
        // Fills the empty text up to the exact size. If the document has n bytes without padding,
        // 4096 + pastTheLimit - n letters are added, which makes 4096 or 4097 in total.
        text.insert(text.indexOf("</string></dict>"), QByteArray(kLimit + pastTheLimit - text.size(), 'p'));
        return text;
    };
    const auto write = [](const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
    };
    const bool over = pastTheLimit > 0;
    QString file;
    if (machineWide) {
        QTemporaryDir first, second;
        const QByteArray oldDirs = qgetenv("XDG_CONFIG_DIRS");
        // The first folder takes precedence, so its file decides the host unless it is skipped.
        qputenv("XDG_CONFIG_DIRS", QFile::encodeName(first.path() + QLatin1Char(':') + second.path()));
        file = QDir(first.path()).filePath(QStringLiteral("Korvath/Tessaline.plist"));
        QVERIFY(write(file, padded("<key>HelpHost</key><string>first.example</string>")));
        QVERIFY(write(QDir(second.path()).filePath(QStringLiteral("Korvath/Tessaline.plist")),
                      "<plist version=\"1.0\"><dict><key>HelpHost</key><string>second.example</string></dict></plist>"));
        MachineSettings::reload();
        const QString host = MachineSettings::HelpHost();
        qputenv("XDG_CONFIG_DIRS", oldDirs);
        // Reads the settings again under the old folders, so that the test's host does not stay in
        // force.
        MachineSettings::reload();
        QCOMPARE(host, over ? QStringLiteral("second.example") : QStringLiteral("first.example"));
    } else {
        file = fileOf(QStringLiteral("TSL"));
        const QByteArray content = padded("<key>a</key><integer>7</integer>");
        QVERIFY(write(file, content));
        {
            XMLPreferences p(QStringLiteral("TSL"), false, true, false);
            // Over the limit the value 7 in the file is not seen and the default comes back; a
            // file of exactly 4096 bytes is still read.
            QCOMPARE(p.GetInteger(QStringLiteral("a"), 3), over ? 3 : 7);
            p.SetInteger(QStringLiteral("b"), 1);
            p.Save();
        }
        if (over) {
            QCOMPARE(contentOf(file), content);
            // Both the explicit save and the one on destruction may be dropped, but the user is
            // told once, with the name of the file.
            QCOMPARE(messages().size(), 1);
            QVERIFY2(messages().first().contains(file), qPrintable(messages().first()));
        } else {
            QVERIFY(messages().isEmpty());
        }
    }
    const QString traced = TestSupport::fileHolding(ModDebugTrace::TraceFolder(), QFile::encodeName(file));
    // Works both ways: a trace that names the file must exist when it is over the limit and must
    // not when it is at the limit.
    QCOMPARE(!traced.isEmpty(), over);
    if (over)
        QVERIFY(contentOf(traced).contains("larger than 4096 bytes"));
}

QTEST_GUILESS_MAIN(TestXMLPreferences)
#include "tst_xmlpreferences.moc"
