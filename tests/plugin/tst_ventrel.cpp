// The identity plug-in as the program uses it: the built libVentrel.so loaded through the real plug-in host.
#include "platform/ModIdentity.h"
#include "platform/PluginHost.h"
#include "platform/RuntimeException.h"

#include <QtTest>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <dlfcn.h>
#include <thread>

using namespace Qt::StringLiterals;

// Loads the identity plug-in through the real plug-in host and checks what it registers, what its
// functions return and which paths the host refuses. Qt Test runs initTestCase() first, and the
// plug-in it stores in mPlugin serves the later tests, whose calls go mostly through guid() and
// ethernetAddress(). Slots run in declaration order, so in a full run the eight threads make this
// process's first calls to ModIdentity. The program can also start a copy of itself as a helper,
// and main() picks that mode before the test object exists.
class TestVentrel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void registersThreeMethodsInOrderWithVersion6();
    void loadingTwiceRunsTheEntryOnce();
    void guidTexts_data();
    void guidTexts();
    void tenThousandDistinctGuids();
    void modIdentityBindsOnceAcrossThreads();
    void modIdentityGivesFormattedGuids();
    void modIdentityWithoutPluginRaises();
    void ethernetAddressOfDefaultInterface();
    void ethernetAddressIndexes_data();
    void ethernetAddressIndexes();
    void refusesPathsThatAreNotPlugins_data();
    void refusesPathsThatAreNotPlugins();
    void hostWithoutRegistrationGetsNothingRegistered();

private:
    QString guid(bool formatted) const;
    QString ethernetAddress(int index) const;
    std::shared_ptr<const PluginHost::Plugin> mPlugin;
};

// Upper-case groups of 8, 4, 4, 4 and 12 digits, the middle three matched by one repeated part.
// The anchors keep a GUID inside a longer text from matching.
static const QRegularExpression kGuid(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"));

void TestVentrel::initTestCase()
{
    const QString path = PluginHost::pluginPath(QStringLiteral("Ventrel"));
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    mPlugin = PluginHost::load(path);
    QVERIFY(mPlugin);
}

QString TestVentrel::guid(bool formatted) const
{
    // A function is looked up by its full declaration text, and the Boolean travels as an integer.
    // The string it returns must be gone once takeString() is done, or the liveStringCount()
    // checks in guidTexts() fail.
    const auto fn = mPlugin->functionAs<TslGenerateGUIDFn>(QStringLiteral(TSL_DECL_GENERATE_GUID));
    return PluginHost::takeString(fn(formatted ? 1 : 0));
}

QString TestVentrel::ethernetAddress(int index) const
{
    const auto fn = mPlugin->functionAs<TslGetEthernetAddressFn>(QStringLiteral(TSL_DECL_GET_ETHERNET_ADDRESS));
    return PluginHost::takeString(fn(index));
}

void TestVentrel::registersThreeMethodsInOrderWithVersion6()
{
    QCOMPARE(mPlugin->version(), 6);
    // The list is compared in order, so a change of order in the plug-in fails here just as a
    // changed spelling does.
    QCOMPARE(mPlugin->declarations(), QStringList({u"GetEthernetAddress(iID as Integer) as String"_s,
                                                   u"GetEthernetAddressCount() as Integer"_s,
                                                   u"GenerateGUID(Formated as Boolean) as String"_s}));
    // The same declaration without its return type finds nothing: a near match gives null.
    QVERIFY(!mPlugin->function(QStringLiteral("GenerateGUID(Formated as Boolean)")));
}

void TestVentrel::loadingTwiceRunsTheEntryOnce()
{
    const auto again = PluginHost::load(mPlugin->path());
    // The pointers are compared, not the contents: a second load must hand back the same object.
    // An entry that ran again and registered its methods once more would show as more than three
    // declarations.
    QCOMPARE(again.get(), mPlugin.get());
    QCOMPARE(again->declarations().size(), 3);
}

void TestVentrel::guidTexts_data()
{
    QTest::addColumn<bool>("formatted");
    QTest::addColumn<QString>("pattern");
    QTest::newRow("with hyphens") << true << kGuid.pattern();
    QTest::newRow("without hyphens") << false << QStringLiteral("^[0-9A-F]{32}$");
}

void TestVentrel::guidTexts()
{
    QFETCH(bool, formatted);
    QFETCH(QString, pattern);
    // Taken before the first call, so that a string left alive by either of the two calls below
    // shows as a higher count at the end.
    const int before = PluginHost::liveStringCount();
    const QString a = guid(formatted);
    const QString b = guid(formatted);
    QVERIFY2(QRegularExpression(pattern).match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != b);
    QCOMPARE(PluginHost::liveStringCount(), before);
}

void TestVentrel::tenThousandDistinctGuids()
{
    QSet<QString> seen;
    for (int i = 0; i < 10000; ++i) {
        const QString g = guid(true);
        QVERIFY2(kGuid.match(g).hasMatch(), qPrintable(g));
        seen.insert(g);
    }
    // A set drops repeats, so a single GUID given twice would leave 9999.
    QCOMPARE(seen.size(), 10000);
}

void TestVentrel::modIdentityGivesFormattedGuids()
{
    QString error;
    QVERIFY2(ModIdentity::bind(&error), qPrintable(error));
    // Counted after bind(), so strings used while binding do not matter; the two GUIDs below must
    // leave the count where it was.
    const int before = PluginHost::liveStringCount();
    const QString g = ModIdentity::GenerateGUID();
    QVERIFY2(kGuid.match(g).hasMatch(), qPrintable(g));
    QVERIFY(ModIdentity::GenerateGUID() != g);
    QCOMPARE(PluginHost::liveStringCount(), before);
}

// A copy of this program in a folder without lib/tessaline cannot find the plug-in.
void TestVentrel::modIdentityWithoutPluginRaises()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
    // The copy sits in bin because the plug-in is sought in lib/tessaline beside that folder,
    // which the temporary folder does not have.
    const QString copy = dir.filePath(QStringLiteral("bin/tst_ventrel"));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    QProcess helper;
    helper.start(copy, {QStringLiteral("--guid-helper")});
    QVERIFY(helper.waitForFinished(30000));
    const QString out = QString::fromUtf8(helper.readAllStandardOutput());
    // The helper returns 3 from its catch branch alone; 0 would mean that it got a GUID after all.
    // The message it prints must name the path that was tried.
    QCOMPARE(helper.exitCode(), 3);
    QVERIFY2(out.contains(dir.filePath(QStringLiteral("lib/tessaline/libVentrel.so"))), qPrintable(out));
}

void TestVentrel::modIdentityBindsOnceAcrossThreads()
{
    std::vector<std::thread> threads;
    // Sized before the threads start: each thread writes its own element, and the vector does not
    // move while they run, so no lock is needed.
    std::vector<QString> results(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&results, t] { results[t] = ModIdentity::GenerateGUID(); });
    for (auto& th : threads)
        th.join();
    // Read after the joins, when no thread writes any more. Eight distinct texts also rule out an
    // element left empty by more than one thread.
    QSet<QString> distinct(results.begin(), results.end());
    QCOMPARE(distinct.size(), 8);
    for (const QString& g : results)
        QVERIFY(kGuid.match(g).hasMatch());
}

// The interfaces that carry a default route, read from the kernel's routing tables.
static QStringList defaultRouteInterfaces()
{
    QStringList names;
    QFile v4(QStringLiteral("/proc/net/route"));
    if (v4.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = v4.readAll().split('\n');
        // Starts at 1 because the first line of the table holds the column titles.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].simplified().split(' ');
            // Destination and mask both zero make a default route, and bit 1 of the flags says
            // that the route is up. The size check guards the indexes against the empty line after
            // the last newline.
            if (f.size() >= 8 && f[1] == "00000000" && f[7] == "00000000" && (f[3].toUInt(nullptr, 16) & 1))
                names << QString::fromLatin1(f[0]);
        }
    }
    // The IPv6 table counts only when IPv4 has no default route.
    if (!names.isEmpty())
        return names;
    QFile v6(QStringLiteral("/proc/net/ipv6_route"));
    if (v6.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : v6.readAll().split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            const uint flags = f.size() >= 10 ? f[8].toUInt(nullptr, 16) : 0;
            // Ten fields per line: a destination of 32 zeros with prefix length 00 is the default
            // route. The route must be up, and flag 0x200 marks a reject route, which leads
            // nowhere.
            if (f.size() >= 10 && f[0] == QByteArray(32, '0') && f[1] == "00" && (flags & 1) && !(flags & 0x200))
                names << QString::fromLatin1(f[9]);
        }
    }
    return names;
}

// "02:fc:00:00:00:01" from /sys as the plug-in writes it, "02 FC 00 00 00 01"; empty when not a 6-byte address.
static QString sysAddress(const QString& iface)
{
    QFile f(QStringLiteral("/sys/class/net/%1/address").arg(iface));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QStringList bytes = QString::fromLatin1(f.readAll().trimmed()).toUpper().split(QLatin1Char(':'));
    // Fewer than six parts give an empty text; of a longer address the first six are kept.
    if (bytes.size() < 6)
        return {};
    const QString text = bytes.mid(0, 6).join(QLatin1Char(' '));
    // An all-zero address, as the loopback interface has, counts as none.
    return text == QStringLiteral("00 00 00 00 00 00") ? QString() : text;
}

void TestVentrel::ethernetAddressOfDefaultInterface()
{
    QStringList candidates;
    // A default route alone is not enough: an interface without a usable address, such as a
    // tunnel, is left out of the candidates.
    for (const QString& iface : defaultRouteInterfaces())
        if (const QString a = sysAddress(iface); !a.isEmpty())
            candidates << a;

    const QString address = ethernetAddress(0);
    const auto count = mPlugin->functionAs<TslGetEthernetAddressCountFn>(
        QStringLiteral(TSL_DECL_GET_ETHERNET_ADDRESS_COUNT));
    // Taken after the address call above, so the comparison covers count() alone.
    const int before = PluginHost::liveStringCount();
    const int n = count();
    QCOMPARE(PluginHost::liveStringCount(), before); // the count releases the string it asked for
    qInfo() << "default route interfaces" << defaultRouteInterfaces() << "address" << address;

    // With no candidate the plug-in must agree in both ways: an empty address and a count of 0.
    if (candidates.isEmpty()) {
        QVERIFY(address.isEmpty());
        QCOMPARE(n, 0);
        return;
    }
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9A-F]{2}( [0-9A-F]{2}){5}$")).match(address).hasMatch(),
             qPrintable(address));
    // With several default routes the test cannot tell which one the plug-in takes, so any
    // candidate will do; with one it must be that one.
    QVERIFY2(candidates.contains(address), qPrintable(candidates.join(QLatin1Char(','))));
    if (candidates.size() == 1)
        QCOMPARE(address, candidates.first());
    // The count stays 1 even when there are several candidates.
    QCOMPARE(n, 1);
}

void TestVentrel::ethernetAddressIndexes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("sameAsDefault");
    // Indexes above 0 give an empty text, while negative ones act like 0.
    QTest::newRow("1") << 1 << false;
    QTest::newRow("7") << 7 << false;
    QTest::newRow("-5") << -5 << true;
    QTest::newRow("-1") << -1 << true;
}

void TestVentrel::ethernetAddressIndexes()
{
    QFETCH(int, index);
    QFETCH(bool, sameAsDefault);
    QCOMPARE(ethernetAddress(index), sameAsDefault ? ethernetAddress(0) : QString());
}

void TestVentrel::refusesPathsThatAreNotPlugins_data()
{
    QTest::addColumn<QString>("path");
    // This row and the next name the plug-in by a path that is not absolute, which is refused
    // whatever the working folder holds.
    QTest::newRow("bare name") << QStringLiteral("libVentrel.so");
    QTest::newRow("relative") << QStringLiteral("lib/tessaline/libVentrel.so");
    QTest::newRow("missing") << QDir::temp().filePath(QStringLiteral("no-such-plugin/libNothing.so"));
    QTest::newRow("not a library") << QStringLiteral(__FILE__);
    // A real library that loads but lacks the plug-in's entry function.
    QTest::newRow("no entry point")
        << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + QStringLiteral("/libQt6Core.so.6");
}

void TestVentrel::refusesPathsThatAreNotPlugins()
{
    QFETCH(QString, path);
    QVERIFY_THROWS_EXCEPTION(RuntimeException, PluginHost::load(path));
}

// A host that offers only the version call: the plug-in must register nothing and not fail.
namespace PartialHost {
int gVersion = 0;
int gRegistrations = 0;
// Every name the plug-in asks for, so that the test can tell a function refused from one never
// requested.
QStringList gAsked;
extern "C" void registerVersion(int version) { gVersion = version; }
extern "C" void registerMethod(TslMethodDefinition*) { ++gRegistrations; }
extern "C" TslFunction resolveVersionOnly(const char* name)
{
    gAsked << QString::fromLatin1(name);
    // Function pointers pass through one general type, and the receiver must cast back to the real
    // signature before calling. Null is the answer for every other name.
    return qstrcmp(name, TSL_HOST_REGISTER_VERSION) == 0 ? reinterpret_cast<TslFunction>(&registerVersion) : nullptr;
}
}

void TestVentrel::hostWithoutRegistrationGetsNothingRegistered()
{
    // A private copy, so this instance of the library has none of the host functions the real host gave.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("libVentrelCopy.so"));
    QVERIFY(QFile::copy(mPlugin->path(), copy));
    // Opening the original path would return the library already loaded, with the real host's
    // functions in it; a second file gets its own variables.
    void* handle = dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY(handle);
    auto entry = reinterpret_cast<TslPluginEntryFn>(dlsym(handle, TSL_PLUGIN_ENTRY_NAME));
    QVERIFY(entry);
    entry(nullptr); // no resolver at all: nothing to do
    entry(&PartialHost::resolveVersionOnly);
    QCOMPARE(PartialHost::gVersion, 6);
    QCOMPARE(PartialHost::gRegistrations, 0);
    // Shows that registration was attempted: the plug-in asked for the function, got null and went
    // on without it.
    QVERIFY(PartialHost::gAsked.contains(QStringLiteral(TSL_HOST_REGISTER_METHOD)));
    dlclose(handle);
}

int main(int argc, char** argv)
{
    // Checked before Qt Test sees the arguments, which would not know this option.
    if (argc == 2 && qstrcmp(argv[1], "--guid-helper") == 0) {
        QCoreApplication app(argc, argv);
        try {
            printf("%s\n", qPrintable(ModIdentity::GenerateGUID()));
            return 0;
        } catch (const RuntimeException& e) {
            // The message goes to standard output because the parent test reads that stream and
            // looks for the path in it.
            printf("%s\n", qPrintable(e.Message()));
            return 3;
        }
    }
    QCoreApplication app(argc, argv);
    TestVentrel test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_ventrel.moc"
