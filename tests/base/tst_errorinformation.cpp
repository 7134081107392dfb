/*
 * Checks how an exception becomes a readable error report. StackCleaner turns mangled stack frames
 * into signatures, reading their type codes with ParseParams, and drops start-up frames;
 * ErrorInformation joins the result and adds the number, the message and the operating system
 * text. Most cases feed in written-out frames, directly or through setStack, and one throws for
 * real to check the recorded stack. No state is shared, so the cases need no set-up or order.
 */
#include "platform/SystemInfo.h"
#include "base/ErrorInformation.h"
#include "base/Exceptions.h"
#include "base/StackCleaner.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace Probe {
// Not inlined, so the frame is there to find in the recorded stack.
[[gnu::noinline]] void raiseFileError()
{
    throw FileHandlingException(QStringLiteral("Disk gone"), 36);
}
}

class TestErrorInformation : public QObject {
    Q_OBJECT
private slots:
    void cleanMangledFunction_data();
    void cleanMangledFunction();
    void parseParams_data();
    void parseParams();
    void cleanStackJoinsWithCarriageReturnAndDropsStartUp();
    void messageAndFields_data();
    void messageAndFields();
    void keepsTheExceptionOfItsOwnClass();
    void realStackNamesTheFailingFunction();
    void operatingSystemText();
};

void TestErrorInformation::cleanMangledFunction_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("cleaned");
    // A frame reads name%result%parameters. An empty result gives Sub, any other known one gives
    // Function. The first parameter here is the object itself, o<App>, and is left out because its
    // class matches the name before the method.
    QTest::newRow("event of App") << "App.Event_Open%%o<App>" << "Sub App.Event_Open()";
    QTest::newRow("module function") << "ModStandardsDb.GetAlpha%s%i4i4"
                                     << "Function ModStandardsDb.GetAlpha( int32, int32 ) as string";
    // The $ mark puts "extends" before the first parameter and disappears from the name.
    QTest::newRow("extension") << "StackCleaner.$CleanStack%A1s%o<RuntimeException>"
                               << "Function StackCleaner.CleanStack( extends RuntimeException ) as string()";
    // The object is left out first, then the = mark puts "assigns" before the last of the two
    // remaining parameters.
    QTest::newRow("assigns") << "MemoryBlock.=Byte%%o<MemoryBlock>i4i4" << "Sub MemoryBlock.Byte( int32, assigns int32 )";
    // The * mark does the same with "paramarray" for the last parameter.
    QTest::newRow("paramarray") << "Listbox.*AddRow%%o<Listbox>A1s" << "Sub Listbox.AddRow( paramarray string() )";
    // The & belongs to the type right after it: s, &s, b gives string, byref string, boolean.
    QTest::newRow("byref") << "ModStandardsDb.CreateSetWithName%b%s&sb"
                           << "Function ModStandardsDb.CreateSetWithName( string, byref string, boolean ) as boolean";
    // With two dots in the name the object is kept as an ordinary first parameter.
    QTest::newRow("nested class keeps its object")
        << "ModStandardsDb.DatabaseStandard.Constructor%%o<ModStandardsDb.DatabaseStandard>o<RecordSet>"
        << "Sub ModStandardsDb.DatabaseStandard.Constructor( ModStandardsDb.DatabaseStandard, RecordSet )";
    QTest::newRow("event mark") << "Window1.#Open%%o<Window1>" << "Event Window1.Open()";
    QTest::newRow("_Main dropped") << "_Main" << "";
    QTest::newRow("_NewAppInstance dropped") << "_NewAppInstance" << "";
    QTest::newRow("% main dropped") << "% main" << "";
    // Without a second % the frame cannot be split into its three parts, so it is dropped.
    QTest::newRow("single % dropped") << "App.Run%i4" << "";
    // A result code that names no type is treated as no result, hence Sub.
    QTest::newRow("result without a type") << "App.Odd%x%i4" << "Sub App.Odd( int32 )";
    // A mark with no parameter to apply to is just removed, here and in the next row; the empty
    // list must not be indexed.
    QTest::newRow("$ without parameters") << "M.$F%%" << "Sub M.F()";
    QTest::newRow("= and * without parameters") << "M.=*F%s%" << "Function M.F() as string";
    // The name in angle brackets replaces int32. It has to be skipped as a whole, or its letters
    // would be read as further codes.
    QTest::newRow("enumeration name not read as codes") << "M.SetMode%%i4<Mode>b" << "Sub M.SetMode( Mode, boolean )";
}

void TestErrorInformation::cleanMangledFunction()
{
    QFETCH(QString, frame);
    QFETCH(QString, cleaned);
    QCOMPARE(StackCleaner::CleanMangledFunction(frame), cleaned);
}

void TestErrorInformation::parseParams_data()
{
    QTest::addColumn<QString>("codes");
    QTest::addColumn<QStringList>("types");
    // The digit is a width in bytes and the name gives bits: i4 is 4 x 8 = int32.
    QTest::newRow("integers") << "i1i2i4i8u1u4u8"
                              << QStringList({u"int8"_s, u"int16"_s, u"int32"_s, u"int64"_s, u"uint8"_s, u"uint32"_s, u"uint64"_s});
    QTest::newRow("simple") << u"bscf4f8"_s << QStringList({u"boolean"_s, u"string"_s, u"color"_s, u"single"_s, u"double"_s});
    // The digit after A is the number of dimensions, with one comma fewer than that: A3b gives
    // boolean(,,).
    QTest::newRow("arrays") << u"A1sA2i4A3b"_s << QStringList({u"string()"_s, u"int32(,)"_s, u"boolean(,,)"_s});
    QTest::newRow("byref array") << u"&A1s"_s << QStringList({u"byref string()"_s});
    QTest::newRow("objects") << u"o<Foo.Bar>o<Baz>"_s << QStringList({u"Foo.Bar"_s, u"Baz"_s});
    // A width that is no digit counts as 0 but is still used up, so x is not read again as a code
    // of its own.
    QTest::newRow("non-digit width") << u"ix"_s << QStringList({u"int0"_s});
    // Marks at the end with no type after them add no entry.
    QTest::newRow("marks without a type") << u"s&A1"_s << QStringList({u"string"_s});
    // The unknown width is skipped together with its letter, and reading goes on at s.
    QTest::newRow("unknown float") << u"f2s"_s << QStringList({u"string"_s});
    QTest::newRow("empty") << "" << QStringList();
}

void TestErrorInformation::parseParams()
{
    QFETCH(QString, codes);
    QFETCH(QStringList, types);
    QCOMPARE(StackCleaner::ParseParams(codes), types);
}

void TestErrorInformation::cleanStackJoinsWithCarriageReturnAndDropsStartUp()
{
    RuntimeException e(QStringLiteral("x"), 1);
    // A mix of mangled and C++ frames, innermost first. The start-up frames, the event loop and
    // the bare address go; the window's own C++ frame passes through unchanged.
    e.setStack({u"ModStandardsDb.GetAlpha%s%i4i4"_s, u"App.Event_Open%%o<App>"_s, u"_NewAppInstance"_s, u"_Main"_s, u"% main"_s,
                u"Tessaline::Window::btnOk_Action()"_s, u"QCoreApplication::exec()"_s, u"main"_s, u"__libc_start_main"_s,
                u"./bin/tessaline(+0x1a2b) [0x55d0c0ffee]"_s});
    QCOMPARE(StackCleaner::CleanStack(e),
             QStringList({u"Function ModStandardsDb.GetAlpha( int32, int32 ) as string"_s, u"Sub App.Event_Open()"_s,
                          u"Tessaline::Window::btnOk_Action()"_s}));
    QCOMPARE(ErrorInformation(e).StackTrace,
             QStringLiteral("Function ModStandardsDb.GetAlpha( int32, int32 ) as string\rSub App.Event_Open()\r"
                            "Tessaline::Window::btnOk_Action()"));

    // Every frame is dropped, so the text must be empty, with no separators left over.
    e.setStack({u"_Main"_s, u"App.Run%i4"_s});
    QCOMPARE(ErrorInformation(e).StackTrace, QString());
}

void TestErrorInformation::messageAndFields_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Number 0 and an empty message are still written out, with two spaces before "Message".
    QTest::newRow("empty") << 0 << "" << "Number: 0  Message: ";
    QTest::newRow("negative") << -2 << "Gone" << "Number: -2  Message: Gone";
    QTest::newRow("largest") << 2147483647 << "Disk" << "Number: 2147483647  Message: Disk";
}

void TestErrorInformation::messageAndFields()
{
    QFETCH(int, number);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const ErrorInformation info{RuntimeException(message, number)};
    QCOMPARE(info.Message, expected);
    // These two stay empty after construction.
    QVERIFY(info.ApplicationName.isEmpty());
    QVERIFY(info.SerialNumber.isEmpty());
}

void TestErrorInformation::keepsTheExceptionOfItsOwnClass()
{
    // The exception is a temporary that is gone after this line, so the report has to keep its own
    // copy, and one of the full class: a copy made as the base class would lose the name checked
    // below.
    const ErrorInformation info{FileHandlingException(QStringLiteral("Lost"))};
    QCOMPARE(info.ExceptionObject->className(), QStringLiteral("FileHandlingException"));
    // The number an exception gets when none is given, the largest 32-bit int.
    QCOMPARE(info.ExceptionObject->ErrorNumber(), 2147483647);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, ErrorInformation(std::shared_ptr<const RuntimeException>()));
}

void TestErrorInformation::realStackNamesTheFailingFunction()
{
    try {
        Probe::raiseFileError();
        QFAIL("no exception");
    } catch (const FileHandlingException& e) {
        const ErrorInformation info(e);
        QCOMPARE(info.Message, QStringLiteral("Number: 36  Message: Disk gone"));
        const QStringList frames = info.StackTrace.split(QLatin1Char('\r'));
        // Compared with contains, as the recorded text may hold more than the name. The throwing
        // function must come first, with no frames from recording the stack ahead of it. Splitting
        // an empty text still gives one piece, so first() is valid.
        QVERIFY2(frames.first().contains(QLatin1String("Probe::raiseFileError")), qPrintable(info.StackTrace));
        for (const QString& f : frames)
            QVERIFY2(!f.startsWith(QLatin1String("main")) && !f.contains(QLatin1String("__libc_start")), qPrintable(f));
    }
}

void TestErrorInformation::operatingSystemText()
{
    // The braces matter: with round brackets this line would declare a function called info.
    const ErrorInformation info{RuntimeException()};
    QCOMPARE(info.OperatingSystem, SystemInfo::osPlatformText());
    const QString version = QSysInfo::prettyProductName();
    // Worked out from the same Qt call, since the product name differs from machine to machine.
    QCOMPARE(info.OperatingSystem,
             version.isEmpty() ? QStringLiteral("Linux version not found") : QStringLiteral("Linux ") + version);
    // The short form leaves out "version not found" and gives plain "Linux" when the name is
    // empty.
    QCOMPARE(SystemInfo::osPlatform(), version.isEmpty() ? QStringLiteral("Linux") : QStringLiteral("Linux ") + version);
    // Takes the name as an argument, so both outcomes can be checked on any machine.
    QCOMPARE(SystemInfo::platformTextFor(QString()), QStringLiteral("Linux version not found"));
    QCOMPARE(SystemInfo::platformTextFor(QStringLiteral("Debian GNU/Linux 12 (bookworm)")),
             QStringLiteral("Linux Debian GNU/Linux 12 (bookworm)"));
}

QTEST_GUILESS_MAIN(TestErrorInformation)
#include "tst_errorinformation.moc"
