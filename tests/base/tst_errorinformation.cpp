#include "platform/SystemInfo.h"
#include "base/ErrorInformation.h"
#include "base/Exceptions.h"
#include "base/StackCleaner.h"

#include <QtTest>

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
    QTest::newRow("event of App") << "App.Event_Open%%o<App>" << "Sub App.Event_Open()";
    QTest::newRow("module function") << "ModStandardsDb.GetAlpha%s%i4i4"
                                     << "Function ModStandardsDb.GetAlpha( int32, int32 ) as string";
    QTest::newRow("extension") << "StackCleaner.$CleanStack%A1s%o<RuntimeException>"
                               << "Function StackCleaner.CleanStack( extends RuntimeException ) as string()";
    QTest::newRow("assigns") << "MemoryBlock.=Byte%%o<MemoryBlock>i4i4" << "Sub MemoryBlock.Byte( int32, assigns int32 )";
    QTest::newRow("paramarray") << "Listbox.*AddRow%%o<Listbox>A1s" << "Sub Listbox.AddRow( paramarray string() )";
    QTest::newRow("byref") << "ModStandardsDb.CreateSetWithName%b%s&sb"
                           << "Function ModStandardsDb.CreateSetWithName( string, byref string, boolean ) as boolean";
    QTest::newRow("nested class keeps its object")
        << "ModStandardsDb.DatabaseStandard.Constructor%%o<ModStandardsDb.DatabaseStandard>o<RecordSet>"
        << "Sub ModStandardsDb.DatabaseStandard.Constructor( ModStandardsDb.DatabaseStandard, RecordSet )";
    QTest::newRow("event mark") << "Window1.#Open%%o<Window1>" << "Event Window1.Open()";
    QTest::newRow("_Main dropped") << "_Main" << "";
    QTest::newRow("_NewAppInstance dropped") << "_NewAppInstance" << "";
    QTest::newRow("% main dropped") << "% main" << "";
    QTest::newRow("single % dropped") << "App.Run%i4" << "";
    QTest::newRow("result without a type") << "App.Odd%x%i4" << "Sub App.Odd( int32 )";
    QTest::newRow("$ without parameters") << "M.$F%%" << "Sub M.F()";
    QTest::newRow("= and * without parameters") << "M.=*F%s%" << "Function M.F() as string";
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
    QTest::newRow("integers") << "i1i2i4i8u1u4u8"
                              << QStringList({"int8", "int16", "int32", "int64", "uint8", "uint32", "uint64"});
    QTest::newRow("simple") << "bscf4f8" << QStringList({"boolean", "string", "color", "single", "double"});
    QTest::newRow("arrays") << "A1sA2i4A3b" << QStringList({"string()", "int32(,)", "boolean(,,)"});
    QTest::newRow("byref array") << "&A1s" << QStringList({"byref string()"});
    QTest::newRow("objects") << "o<Foo.Bar>o<Baz>" << QStringList({"Foo.Bar", "Baz"});
    QTest::newRow("non-digit width") << "ix" << QStringList({"int0"});
    QTest::newRow("marks without a type") << "s&A1" << QStringList({"string"});
    QTest::newRow("unknown float") << "f2s" << QStringList({"string"});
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
    e.setStack({"ModStandardsDb.GetAlpha%s%i4i4", "App.Event_Open%%o<App>", "_NewAppInstance", "_Main", "% main",
                "Tessaline::Window::btnOk_Action()", "QCoreApplication::exec()", "main", "__libc_start_main",
                "./bin/tessaline(+0x1a2b) [0x55d0c0ffee]"});
    QCOMPARE(StackCleaner::CleanStack(e),
             QStringList({"Function ModStandardsDb.GetAlpha( int32, int32 ) as string", "Sub App.Event_Open()",
                          "Tessaline::Window::btnOk_Action()"}));
    QCOMPARE(ErrorInformation(e).StackTrace,
             QStringLiteral("Function ModStandardsDb.GetAlpha( int32, int32 ) as string\rSub App.Event_Open()\r"
                            "Tessaline::Window::btnOk_Action()"));

    e.setStack({"_Main", "App.Run%i4"});
    QCOMPARE(ErrorInformation(e).StackTrace, QString());
}

void TestErrorInformation::messageAndFields_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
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
    QVERIFY(info.ApplicationName.isEmpty());
    QVERIFY(info.SerialNumber.isEmpty());
}

void TestErrorInformation::keepsTheExceptionOfItsOwnClass()
{
    const ErrorInformation info{FileHandlingException(QStringLiteral("Lost"))};
    QCOMPARE(info.ExceptionObject->className(), QStringLiteral("FileHandlingException"));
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
        QVERIFY2(frames.first().contains(QLatin1String("Probe::raiseFileError")), qPrintable(info.StackTrace));
        for (const QString& f : frames)
            QVERIFY2(!f.startsWith(QLatin1String("main")) && !f.contains(QLatin1String("__libc_start")), qPrintable(f));
    }
}

void TestErrorInformation::operatingSystemText()
{
    const ErrorInformation info{RuntimeException()};
    QCOMPARE(info.OperatingSystem, SystemInfo::osPlatformText());
    const QString version = QSysInfo::prettyProductName();
    QCOMPARE(info.OperatingSystem,
             version.isEmpty() ? QStringLiteral("Linux version not found") : QStringLiteral("Linux ") + version);
    QCOMPARE(SystemInfo::osPlatform(), version.isEmpty() ? QStringLiteral("Linux") : QStringLiteral("Linux ") + version);
    QCOMPARE(SystemInfo::platformTextFor(QString()), QStringLiteral("Linux version not found"));
    QCOMPARE(SystemInfo::platformTextFor(QStringLiteral("Debian GNU/Linux 12 (bookworm)")),
             QStringLiteral("Linux Debian GNU/Linux 12 (bookworm)"));
}

QTEST_GUILESS_MAIN(TestErrorInformation)
#include "tst_errorinformation.moc"
