/*
 * Checks which dialog a file-error handler raises for a given exception, on loading and on saving.
 * Rows in the _data methods carry the exception kind as text, make() turns that into an object,
 * and the handler gets it as a base-class pointer. ScopedRecordingDialogs captures what would have
 * been shown, so it has to be alive before the handler is called. Each test makes its own
 * recorder, which is why the expected dialog counts start from zero.
 */
#include "platform/Dialogs.h"
#include "shell/FileExceptionHandler.h"
#include "base/Exceptions.h"

#include <QWidget>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

using Dialogs::ScopedRecordingDialogs;

// Qt Test pairs load() with load_data() and save() with save_data() by name, and runs the test
// once per row. Having Q_OBJECT in a .cpp file is why the moc output is included at the end.
class TestFileErrors : public QObject {
    Q_OBJECT
private slots:
    void load_data();
    void load();
    void save_data();
    void save();
    void noExceptionNoDialog();
    void windowOrApplicationModal();
};

namespace {
// A table column can hold a kind's name but not a C++ type, so the mapping is done here. An
// unlisted kind falls through to a plain RuntimeException: the "RuntimeException" row in
// save_data() relies on this, and a misspelt kind would land there silently too.
std::shared_ptr<RuntimeException> make(const QString& kind, const QString& message)
{
    if (kind == u"IOException"_s)
        return std::make_shared<IOException>(message);
    if (kind == u"FormNotSupportedException"_s)
        return std::make_shared<FormNotSupportedException>(message);
    if (kind == u"FileHandlingException"_s)
        return std::make_shared<FileHandlingException>(message);
    if (kind == u"XmlReaderException"_s)
        return std::make_shared<XmlReaderException>(message);
    if (kind == u"NilObjectException"_s)
        return std::make_shared<NilObjectException>(message);
    return std::make_shared<RuntimeException>(message);
}

// Compared in full, so it must match the handler's wording to the character. The row that uses it
// sets a description, yet that description does not appear in the text.
const QString kUnsupported = QStringLiteral(
    "The scanning session you attempted to load contained forms not supported by Tessaline and cannot be opened. "
    "Please verify you're using the right application or contact technical support for further assistance.");
} // namespace

void TestFileErrors::load_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expectedMessage");
    QTest::addColumn<QString>("expectedExplanation");
    const QString set = QStringLiteral("custom standards set");
    // Neither text names the file: the explanation ends by saying which file it was.
    const QString named = QStringLiteral("\n\nThe file was \"/tmp/x.kvcs\".");
    // The empty description makes load() leave the handler's default in place, which reads as
    // "file" in the message. With no exception text to precede it, the file sentence stands alone,
    // so the constant with its leading blank line does not fit here.
    QTest::newRow("I/O, empty message, default description")
        << "IOException" << QString() << QString() << "There was an error loading your file."
        << QStringLiteral("The file was \"/tmp/x.kvcs\".");
    QTest::newRow("unsupported forms") << "FormNotSupportedException" << set << "forms" << kUnsupported
                                       << QStringLiteral("forms") + named;
    QTest::newRow("file handling") << "FileHandlingException" << set << "SpecialFolder.SharedAppData not found!"
                                   << "There was an error loading your custom standards set."
                                   << QStringLiteral("SpecialFolder.SharedAppData not found!") + named;
    // This kind puts a lead-in before the exception's own text. The two spaces after the first
    // sentence are part of the expected message.
    QTest::newRow("malformed XML") << "XmlReaderException" << set << "line 3: unexpected end"
                                   << "There was a problem loading your custom standards set.  It may have been "
                                      "corrupted."
                                   << QStringLiteral("This was the specific error: line 3: unexpected end") + named;
    QTest::newRow("any other") << "NilObjectException" << set << "gone"
                               << "There was an error loading your custom standards set."
                               << QStringLiteral("gone") + named;
    // A message that names the file already is left as it is.
    QTest::newRow("named by the message") << "IOException" << set << "Could not open \"/tmp/x.kvcs\": gone"
                                          << "There was an error loading your custom standards set."
                                          << "Could not open \"/tmp/x.kvcs\": gone";
}

void TestFileErrors::load()
{
    QFETCH(QString, kind);
    QFETCH(QString, description);
    QFETCH(QString, message);
    QFETCH(QString, expectedMessage);
    QFETCH(QString, expectedExplanation);
    ScopedRecordingDialogs dialogs;
    ModFS::FileExceptionHandler handler(nullptr, QStringLiteral("/tmp/x.kvcs"));
    // Assigning the empty string would overwrite the default that the first row is there to test.
    if (!description.isEmpty())
        handler.FileDescription = description;
    // Held in a local because the handler receives a raw pointer and takes no share in ownership.
    const auto exception = make(kind, message);
    handler.HandleLoadException(exception.get());
    // QCOMPARE leaves the test on a mismatch, so first() below is not reached with an empty list.
    QCOMPARE(dialogs->shown.size(), 1);
    const Dialogs::MessageBox& box = dialogs->shown.first().message;
    QCOMPARE(box.title, QStringLiteral("File Error"));
    QCOMPARE(box.message, expectedMessage);
    QCOMPARE(box.explanation, expectedExplanation);
    QCOMPARE(box.icon, Dialogs::Icon::Caution);
    QVERIFY(box.cancelCaption.isEmpty());
}

// There is no message column because save() passes "disk full" for each row. What varies is the
// target: without a file the text speaks of "the specified location", otherwise it quotes the
// path.
void TestFileErrors::save_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("expectedMessage");
    QTest::newRow("I/O, no file") << "IOException" << QString()
                                  << "There was an error saving your custom standards set to the specified location.";
    QTest::newRow("other, with file") << u"RuntimeException"_s << u"/tmp/sets/Grade 5 Math.kvcs"_s
                                      << u"There was an error saving your custom standards set to "
                                         u"'/tmp/sets/Grade 5 Math.kvcs'."_s;
    // The expected path depends on the directory the test runs in, so it is computed: from /work
    // the message would end in '/work/Grade.kvcs'.
    QTest::newRow("relative file made absolute") << u"IOException"_s << u"Grade.kvcs"_s
                                                 << u"There was an error saving your custom standards set to '"_s
                                                        + QDir::current().absoluteFilePath(u"Grade.kvcs"_s) + u"'."_s;
}

void TestFileErrors::save()
{
    QFETCH(QString, kind);
    QFETCH(QString, file);
    QFETCH(QString, expectedMessage);
    ScopedRecordingDialogs dialogs;
    ModFS::FileExceptionHandler handler(nullptr, file);
    handler.FileDescription = QStringLiteral("custom standards set");
    // The temporary shared_ptr lives until the end of this statement, which covers the call.
    handler.HandleSaveException(make(kind, u"disk full"_s).get());
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(dialogs->shown.first().message.message, expectedMessage);
    // The explanation is the bare exception text even when a file is given, since the message
    // itself already names it. Loading differs: there the file is added to the explanation.
    QCOMPARE(dialogs->shown.first().message.explanation, QStringLiteral("disk full"));
}

// A null exception means nothing went wrong, so callers may pass their result on without checking
// it first.
void TestFileErrors::noExceptionNoDialog()
{
    ScopedRecordingDialogs dialogs;
    ModFS::FileExceptionHandler handler;
    handler.HandleLoadException(nullptr);
    handler.HandleSaveException(nullptr);
    QVERIFY(dialogs->shown.isEmpty());
}

// The two cases are told apart by the recorded parent: the window handed to the handler, or null
// when there was none. The window is not shown, as its address is enough for the comparison.
void TestFileErrors::windowOrApplicationModal()
{
    ScopedRecordingDialogs dialogs;
    QWidget window;
    const IOException failure(QStringLiteral("x"));
    ModFS::FileExceptionHandler(&window).HandleLoadException(&failure);
    ModFS::FileExceptionHandler().HandleLoadException(&failure);
    QCOMPARE(dialogs->shown.size(), 2);
    QCOMPARE(dialogs->shown.at(0).parent, &window);
    QCOMPARE(dialogs->shown.at(1).parent, nullptr);
}

// QTEST_MAIN sets up a QApplication, which the QWidget above cannot be created without.
QTEST_MAIN(TestFileErrors)
#include "tst_fileerrors.moc"
