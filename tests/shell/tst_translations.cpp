// Texts found by their key in the translation files: the user's language, a language asked for by name, a key the
// file lacks, a language without a file; the menu bar built in the user's language; the texts windows build around
// names, versions and places; lookups from several threads.
#include "tests/ui/tst_window_fixture.h"

#include "app/App.h"
#include "base/Exceptions.h"
#include "platform/Loc.h"
#include "platform/gui/GuiDialogs.h"
#include "shell/FileExceptionHandler.h"
#include "shell/MenuBar1.h"
#include "shell/Strings.h"
#include "tests/support/ScopedTranslations.h"
#include "tests/support/TestSupport.h"
#include "ui/main/TessalineWindow.h"
#include "ui/support/ProxyErrorWindow.h"
#include "ui/update/UpdateAvailableWindow.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;
using TestSupport::ScopedTranslations;

namespace {

// A text as a window reads it: its getter, its key and its English default, with what the German and Dutch
// files made below hold for it.
struct Text {
    const char* name;
    // An empty language asks for the user's language.
    QString (*get)(const QString& language);
    // Must equal the key the getter uses; otherwise the files made in initTestCase() hold the text
    // under another key and the getter returns its English default.
    const char* key;
    QString english;
    QString german;
    QString dutch;
};

// The data rows refer to these entries by index, and initTestCase() writes a German and a Dutch
// text for each, so a new entry here is covered without further changes.
const Text kTexts[] = {
    {"menu caption", &Strings::Menus::kAbout, "Menus.kAbout", u"About"_s, u"Über"_s, u"Over"_s},
    {"App text", &App::kCloseSkeldaFirst, "App.kCloseSkeldaFirst",
     u"You must close Skelda prior to launching the Tessaline."_s, u"Schließen Sie zuerst Skelda."_s,
     u"Sluit eerst Skelda."_s},
    {"window text", &TessalineWindow::kAddChild, "TessalineWindow.kAddChild", u"Add Child"_s,
     u"Untergeordneten Standard hinzufügen"_s, u"Kind toevoegen"_s},
};

const QString kPage = u"file:///nowhere/download"_s; // not a web page: never opened

// The update window over a window that does not take the outcome itself, with values that hold placeholders:
// they are shown as they are.
UpdateAvailableWindow* updateWindow(QWidget* parent)
{
    // Were a filled-in value searched for markers again, the %2 in the name or the %1 in the date
    // would be replaced; the expected texts keep both literally.
    return new UpdateAvailableWindow(u"Tess%2"_s, u"1.10"_s, u"%1 2026"_s, u"1.9"_s, kPage, parent);
}

// The text of one of the update window's labels.
QString updateWindowLabel(QLabel* UpdateAvailableWindow::*label)
{
    // Without a parent nothing else deletes the window, so the pointer owns it; the text is copied
    // out before it goes.
    const std::unique_ptr<UpdateAvailableWindow> w(updateWindow(nullptr));
    // unique_ptr has no ->* operator, hence the raw pointer.
    return (w.get()->*label)->text();
}

// The first message the dialog seam was asked to show while run() ran.
QString messageShownBy(const std::function<void()>& run)
{
    // Must exist before run() so that the message is recorded, and ends with this function, so the
    // text is returned as a copy.
    Dialogs::ScopedRecordingDialogs dialogs;
    run();
    // No message gives an empty string, which then fails against the row's expected text instead
    // of reading the first entry of an empty list.
    return dialogs->shown.isEmpty() ? QString() : dialogs->shown.constFirst().message.message;
}

// A text a window builds from a translated text and values of the moment, and the German file's texts for it.
struct Built {
    const char* name;
    ScopedTranslations::Texts german;
    // Run by the test after the German file is in force, not while the list is built; a text read
    // earlier would come from other files.
    std::function<QString()> shown;
    QString expected;
};

// Makes the whole list anew at each call: once for the row names, then once for each row run. That
// is cheap, as no window is built until shown() is called.
QList<Built> builtTexts()
{
    return {
        {"update window title",
         {{"UpdateAvailableWindow.kUpdateIsAvailableFor", u"Neue Version für %1."_s}},
         [] { return updateWindowLabel(&UpdateAvailableWindow::txtTitle); },
         u"Neue Version für Tess%2."_s},
        {"update window new version",
         {{"UpdateAvailableWindow.kReleased", u"%1 (vom %2)"_s}},
         [] { return updateWindowLabel(&UpdateAvailableWindow::txtNewVersion); },
         u"1.10 (vom %1 2026)"_s},
        {"update window notice",
         {{"UpdateAvailableWindow.kDownloadWillClose", u"Die Downloadseite schließt %1."_s}},
         [] { return updateWindowLabel(&UpdateAvailableWindow::txtNotice); },
         u"Die Downloadseite schließt Tess%2."_s},
        {"update window, page not opened",
         {{"UpdateAvailableWindow.kDownloadPageNotOpened", u"Seite nicht geöffnet: %1"_s}},
         [] {
             // Declared before the window, so it is destroyed after it. The other way round, the
             // parent would delete its child and the unique_ptr would delete it a second time.
             QWidget parent;
             std::unique_ptr<UpdateAvailableWindow> w(updateWindow(&parent));
             // kPage is not a web page, so the click ends in the message that names it.
             return messageShownBy([&] { w->btnDownload->click(); });
         },
         u"Seite nicht geöffnet: "_s + kPage},
        {"main window, page not opened",
         {{"TessalineWindow.kDownloadPageNotOpened", u"Seite nicht geöffnet, %1 bleibt offen."_s}},
         [] {
             WindowTest::Fixture f;
             TessalineWindow& w = f.open();
             // Has to be set before UpdateAvailable(), which passes its dialog to the hook. The
             // hook presses the button in place of a user and captures nothing, so it keeps no
             // reference to this row's locals.
             TessalineWindow::sRunDialogHook = [](QDialog& dialog) {
                 dialog.findChild<QPushButton*>(u"btnDownload"_s)->click();
             };
             // Here the main window takes the outcome, so the message comes from its own key and
             // names the program, while the row above gets the update window's message naming the
             // page.
             w.UpdateAvailable(u"Tess%2"_s, u"1.10"_s, u"2026"_s, u"1.9"_s, kPage);
             return f.dialogs().shown.isEmpty() ? QString() : f.dialogs().shown.constFirst().message.message;
         },
         u"Seite nicht geöffnet, Tess%2 bleibt offen."_s},
        {"file error, no file named",
         {{"FileExceptionHandler.kSavingError", u"%FILEDESCRIPTION% nicht in %FILELOCATION% gespeichert."_s},
          {"FileExceptionHandler.kFile", u"Datei"_s},
          {"FileExceptionHandler.kSpecifiedLocation", u"den angegebenen Ort"_s}},
         [] {
             return messageShownBy([] {
                 const RuntimeException failure(u"disk full"_s);
                 // With an empty file name both markers fall back on general words, which are
                 // translated too: kFile for the description, kSpecifiedLocation for the place.
                 ModFS::FileExceptionHandler(nullptr, QString()).HandleSaveException(&failure);
             });
         },
         u"Datei nicht in den angegebenen Ort gespeichert."_s},
        {"main window's set file",
         {{"FileExceptionHandler.kLoadingError", u"%FILEDESCRIPTION% nicht geladen."_s},
          {"TessalineWindow.kCustomStandardsSet", u"Standardsatz"_s}},
         [] {
             WindowTest::Fixture f;
             TessalineWindow& w = f.open();
             QTemporaryDir dir;
             // The folder is new and empty, so the file cannot exist and opening it must fail.
             const QString path = dir.filePath(u"missing.kvcs"_s);
             // The description in the message is the main window's own kCustomStandardsSet, not
             // the general kFile of the row above.
             w.OpenFile(path);
             return f.dialogs().shown.isEmpty() ? QString() : f.dialogs().shown.constFirst().message.message;
         },
         u"Standardsatz nicht geladen."_s},
        {"a message's button when the caller names none",
         {{"Common.kOk", u"Gut"_s}},
         [] {
             const auto box = GuiDialogs::makeMessageBox(nullptr, Dialogs::MessageBox());
             // Any number of buttons other than one gives an empty string, and the row fails.
             return box->buttons().size() == 1 ? box->buttons().constFirst()->text() : QString();
         },
         u"Gut"_s},
        {"proxy error window, secure site",
         {{"ProxyErrorWindow.kErrorConnectingToType", u"Fehler bei der %TYPE% Verbindung"_s},
          {"ProxyErrorWindow.kSecure", u"sicheren"_s}},
         [] { return ProxyErrorWindow(u"secure"_s, u"page"_s).lblErrMsg->text(); },
         u"Fehler bei der sicheren Verbindung:"_s},
        {"proxy error window, regular site",
         {{"ProxyErrorWindow.kErrorConnectingToType", u"Fehler bei der %TYPE% Verbindung"_s},
          {"ProxyErrorWindow.kRegular", u"einfachen"_s}},
         [] { return ProxyErrorWindow(u"regular"_s, u"page"_s).lblErrMsg->text(); },
         u"Fehler bei der einfachen Verbindung:"_s},
    };
}

} // namespace

class TestTranslations : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void textFollowsTheTranslationFiles_data();
    void textFollowsTheTranslationFiles();
    void menuBarInTheUserLanguage();
    void textsBuiltAroundValues_data();
    void textsBuiltAroundValues();
    void lookupsFromSeveralThreads();
    void installedFolderBesideTheSettingsFile();

private:
    // Holds the German, Dutch and French files from initTestCase() to cleanupTestCase().
    // textsBuiltAroundValues() puts a second ScopedTranslations on top of it for each row, and the
    // thread test that runs after it expects these texts to be in force again.
    std::unique_ptr<ScopedTranslations> mFiles;
};

void TestTranslations::initTestCase()
{
    mFiles = std::make_unique<ScopedTranslations>();
    ScopedTranslations::Texts german, dutch, french;
    for (const Text& t : kTexts) {
        german << qMakePair(QByteArray(t.key), t.german);
        dutch << qMakePair(QByteArray(t.key), t.dutch);
        // The French file has other texts only, and one under the key's longer form, which is not its key.
        french << qMakePair(QByteArray("Strings.") + t.key, u"Ailleurs"_s);
    }
    // The one French text under a key that is looked up; menuBarInTheUserLanguage() reads it back.
    french << qMakePair(QByteArray("Menus.kHelp"), u"Aide"_s);
    QVERIFY2(mFiles->add(u"de"_s, german), qPrintable(mFiles->error()));
    QVERIFY2(mFiles->add(u"nl"_s, dutch), qPrintable(mFiles->error()));
    QVERIFY2(mFiles->add(u"fr"_s, french), qPrintable(mFiles->error()));
}

void TestTranslations::cleanupTestCase() { mFiles.reset(); }

void TestTranslations::textFollowsTheTranslationFiles_data()
{
    QTest::addColumn<int>("text");
    QTest::addColumn<QString>("userLanguage");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<QString>("expected"); // "de", "nl" or "en": whose text comes back
    // Three texts by seven cases make 21 rows.
    for (int i = 0; i < int(std::size(kTexts)); ++i) {
        // Returns the new row with the index already filled in, so each case below adds just the
        // three language columns, in the order they were declared.
        const auto row = [&](const char* what) -> QTestData& {
            return QTest::addRow("%s: %s", kTexts[i].name, what) << i;
        };
        row("the user's language") << u"de"_s << QString() << u"de"_s;
        // There is a "de" file but none for "de_AT": the region is dropped to find the language.
        row("a region of the user's language") << u"de_AT"_s << QString() << u"de"_s;
        row("key missing from the user's file") << u"fr"_s << QString() << u"en"_s;
        row("language asked for") << u"de"_s << u"nl"_s << u"nl"_s;
        // The result is English, not the user's German: a language asked for by name does not fall
        // back on the user's language, only on the default in the code.
        row("language asked for, key missing") << u"de"_s << u"fr"_s << u"en"_s;
        row("no file for the user's language") << u"it"_s << QString() << u"en"_s;
        row("no file for the language asked for") << u"de"_s << u"it"_s << u"en"_s;
    }
}

void TestTranslations::textFollowsTheTranslationFiles()
{
    QFETCH(int, text);
    QFETCH(QString, userLanguage);
    QFETCH(QString, asked);
    QFETCH(QString, expected);
    const Text& t = kTexts[text];
    // Set before the lookups below, which use the language in force at the moment of the call.
    mFiles->setUserLanguage(userLanguage);
    const QString want = expected == u"de"_s ? t.german : expected == u"nl"_s ? t.dutch : t.english;
    QCOMPARE(t.get(asked), want);
    // The same lookup without the getter. If this one passes and the getter's fails, the getter
    // holds another key or default than kTexts.
    QCOMPARE(Loc::text(t.key, t.english, asked), want);
}

void TestTranslations::menuBarInTheUserLanguage()
{
    mFiles->setUserLanguage(u"de"_s);
    MenuBar1 bar;
    QCOMPARE(bar.item(u"AboutMenuItem"_s)->text(), u"Über"_s);
    // Texts the German file does not hold, and the fixed captions, stay English.
    QCOMPARE(bar.item(u"HelpMenuItem"_s)->text(), u"Help"_s);
    QCOMPARE(bar.item(u"FileQuit"_s)->text(), u"&Quit"_s);

    mFiles->setUserLanguage(u"fr"_s);
    // A second bar is built after the switch; nothing here expects the first one to change the
    // captions it was built with.
    MenuBar1 french;
    QCOMPARE(french.item(u"HelpMenuItem"_s)->text(), u"Aide"_s);
    QCOMPARE(french.item(u"AboutMenuItem"_s)->text(), u"About"_s);
}

void TestTranslations::textsBuiltAroundValues_data()
{
    QTest::addColumn<int>("text");
    const QList<Built> texts = builtTexts();
    for (int i = 0; i < texts.size(); ++i)
        QTest::addRow("%s", texts.at(i).name) << i;
}

void TestTranslations::textsBuiltAroundValues()
{
    QFETCH(int, text);
    // A copy, because the list is a temporary that is gone at the end of this statement.
    const Built built = builtTexts().at(text);
    ScopedTranslations files;
    QVERIFY2(files.add(u"de"_s, built.german), qPrintable(files.error()));
    files.setUserLanguage(u"de"_s);
    QCOMPARE(built.shown(), built.expected);
}

void TestTranslations::lookupsFromSeveralThreads()
{
    // Nothing read yet: the threads race to read the files first.
    mFiles->setUserLanguage(u"de"_s);
    // The empty entry stands for the user's language, so it must give the same texts as "de".
    const QString languages[] = {QString(), u"de"_s, u"nl"_s, u"fr"_s, u"it"_s};
    // The threads only count misses. QCOMPARE records a failure and returns from the function it
    // stands in, so the one comparison is left to the main thread after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < 8; ++n) {
        // n is copied because the loop changes it while the thread runs. The rest is taken by
        // reference, which holds as long as the threads are joined before these locals go.
        threads.emplace_back([&, n] {
            for (int i = 0; i < 500; ++i) {
                // The offset n makes threads ask for different languages at the same step. With
                // five languages and three texts, 15 steps take a thread through every pair.
                const QString& language = languages[(n + i) % std::size(languages)];
                const Text& t = kTexts[i % std::size(kTexts)];
                const QString want = language.isEmpty() || language == u"de"_s ? t.german
                                     : language == u"nl"_s                     ? t.dutch
                                                                               : t.english;
                if (Loc::text(t.key, t.english, language) != want)
                    ++wrong;
                // One thread sets the folder again five times, at i = 99, 199 and so on to 499,
                // while the others look texts up. It is the same folder, so the expected texts
                // stay valid throughout.
                if (i % 100 == 99 && n == 0)
                    Loc::setTranslationsFolder(mFiles->folder());
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    QCOMPARE(wrong.load(), 0);
}

void TestTranslations::installedFolderBesideTheSettingsFile()
{
    // An empty folder takes back the one set for the tests, so that translationsFolder() has to
    // find the installed one.
    Loc::setTranslationsFolder(QString());
    const QString settingsFolder = QDir(TestSupport::buildDir()).filePath(u"share/tessaline"_s);
    // Checked first because the expected folder is the one beside this file; without it the
    // comparison below would say nothing.
    QVERIFY(QFileInfo::exists(QDir(settingsFolder).filePath(u"Tessaline.plist"_s)));
    QCOMPARE(QDir::cleanPath(Loc::translationsFolder()), QDir::cleanPath(settingsFolder + u"/translations"_s));
    // Puts the test files' folder back in force.
    Loc::setTranslationsFolder(mFiles->folder());
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
