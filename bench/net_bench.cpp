// Peak memory of the web-service callers when a server sends far more than any of their replies, against the byte
// limit each caller sets; and the conversion with its largest reply and its largest file.
//
//   net_bench [MiB]        default 300
//
// The maker's services are played in this process on 127.0.0.1 (HTTPS with a certificate authority made for the
// run, and plain HTTP); each case runs the real caller (the update check's thread, the conversion, contact-support
// and proxy test windows, offscreen) in a child process of its own, which reports its resident memory before the
// request and its peak (VmHWM) at the end.
//   update, conversion, support, proxy test  a reply of MiB whose body ends only when the connection closes (no
//                                            length announced), so only the count as it arrives can stop it
//   conversion, reply at its limit           a real set (about 75,000 standards) whose reply is just under the
//                                            conversion limit: read off the window's thread, asked about (its
//                                            Set ID is stored already), imported. Also the longest pause of the
//                                            window's event loop while the reply comes and is read, and while
//                                            the set is imported.
//   conversion, file at its limit            a master list of the largest size sent, to a service that refuses it
#include "base/MachineSettings.h"
#include "bench/ProcStatus.h"
#include "net/HTTPSocket.h"
#include "net/UpdateThread.h"
#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Xml.h"
#include "tests/support/FakeVendorService.h"
#include "tests/support/TestCertificates.h"
#include "ui/support/ContactSupportWindow.h"
#include "ui/support/ProxyTestWindow.h"
#include "ui/update/MasterStandardsConversionWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <cstdio>
#include <functional>

using namespace TestSupport;

namespace {

const QString kUpdatePath = QStringLiteral("/UpdateCheck/CheckForUpdate.ashx");
const QString kConversionPath = QStringLiteral("/SK3Converter/StandardsConverter.ashx");
const QString kEmailPath = QStringLiteral("/EmailService/Emailer.ashx");
const QString kRegularPath = QStringLiteral("/GetStandards.ashx");
const QString kSetId = QStringLiteral("6A0C2F6E-3D1B-4B8A-9C55-0E4F1A2B3C4D");

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "net_bench: %s\n", qPrintable(what));
    std::exit(1);
}

using ProcStatus::statusKiB;

double mib(double bytes) { return bytes / 1048576.0; }

// Runs the event loop until done() holds, at most ms.
bool runUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// ---- The set of the full conversion ----------------------------------------------------------------------

// A set document of about the given size: levels of three, standards with a sentence of content each.
QByteArray setDocument(qint64 targetBytes)
{
    QByteArray xml;
    xml.reserve(targetBytes + 4096);
    xml += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><customStandards name=\"Converted\" setId=\"" + kSetId.toLatin1()
           + "\" lastUpdated=\"2024-03-04 05:06:07\" allowCustomNumbering=\"False\"><levels>";
    for (int level = 1; level <= 3; ++level)
        xml += "<level number=\"" + QByteArray::number(level) + "\" numberFormat=\"Numeric\">Level "
               + QByteArray::number(level) + "</level>";
    xml += "</levels><standards>";
    const QByteArray content =
        "Students compare fractions &amp; analyse the evidence for claims in texts of several kinds, and explain "
        "their reasoning to others in writing and aloud, using what they know of numbers, shapes and words.";
    QByteArray parents[3];
    int positions[3] = {0, 0, 0};
    for (int n = 0; xml.size() < targetBytes; ++n) {
        const int level = n % 10 == 0 ? 0 : (n % 10 == 1 ? 1 : 2);
        for (int deeper = level + 1; deeper < 3; ++deeper)
            positions[deeper] = 0;
        const int position = ++positions[level];
        const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
        const QByteArray number = QByteArray::number(position) + '.';
        xml += "<standard id=\"" + id + "\"><setId>" + kSetId.toLatin1() + "</setId>";
        xml += level == 0 ? QByteArray("<parentId/>") : "<parentId>" + parents[level - 1] + "</parentId>";
        xml += "<groupId>" + id + "</groupId><level>" + QByteArray::number(level + 1) + "</level><headingId>"
               + QByteArray::number(position) + "</headingId><title>" + number + "</title><content>" + content
               + "</content><lastUpdated>2024-03-04 05:06:07</lastUpdated><prefix/><number>" + number
               + "</number></standard>";
        parents[level] = id;
    }
    xml += "</standards></customStandards>";
    return xml;
}

// ---- The child: one caller, one request -------------------------------------------------------------------

// Answers the file choosers with one file and every question with OK, noting when the overwrite question came.
class BenchDialogs : public Dialogs::Provider {
public:
    QString file;
    QElapsedTimer* clock = nullptr;
    qint64 questionAtMs = -1;
    long peakAtQuestionKiB = -1;
    QStringList messages;

    Dialogs::Choice showMessage(QObject*, const Dialogs::MessageBox& box) override
    {
        if (box.cancelCaption.isEmpty())
            messages << box.message;
        else if (clock) {
            questionAtMs = clock->elapsed();
            peakAtQuestionKiB = statusKiB("VmHWM:");
        }
        return Dialogs::Choice::Action;
    }
    QString chooseFile(QObject*, const Dialogs::FileRequest&) override { return file; }
};

struct Outcome {
    long beforeKiB = 0; // resident memory with the caller ready, just before its request
    qint64 limit = 0;   // the caller's reply limit (or file limit)
    QString note;       // what the caller ended in
    QString stalls;     // the longest event-loop pauses, where measured
};

// The longest pause between ticks of a 5 ms timer on the window's thread, before a moment of the caller's and from
// it on (a pause that spans the moment counts after it).
struct StallWatch {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 before = 0;
    qint64 after = 0;
    std::function<qint64()> split; // the moment in ms on clock, or -1 while it has not come

    StallWatch()
    {
        clock.start();
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.elapsed();
            const qint64 at = split ? split() : -1;
            qint64& longest = at >= 0 && now > at ? after : before;
            longest = qMax(longest, now - last);
            last = now;
        });
        timer.start();
    }
    // Counts the pause up to now as well (the caller may end inside one).
    void finish()
    {
        timer.stop();
        const qint64 now = clock.elapsed();
        const qint64 at = split ? split() : -1;
        qint64& longest = at >= 0 && now > at ? after : before;
        longest = qMax(longest, now - last);
    }
};

Outcome runUpdate(BenchDialogs& dialogs)
{
    UpdateThread::SetRunningVersionForTesting(QStringLiteral("1.2"));
    QObject parent;
    const long before = statusKiB("VmRSS:");
    UpdateChecker().CheckForUpdate(QStringLiteral("Tessaline"), QStringLiteral("TSL"), &parent, true, false);
    runUntil([] { return !UpdateThread::IsRunning(); }, 120000);
    return {before, 64 * 1024, dialogs.messages.value(0).left(48), {}};
}

Outcome runConversion(BenchDialogs& dialogs, const QString& work, qint64 fileBytes, bool full)
{
    // The .bin the user picks.
    const QString path = work + QStringLiteral("/list.bin");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            fail(QStringLiteral("cannot write the master list"));
        QByteArray bytes(qMin<qint64>(fileBytes, 1 << 20), Qt::Uninitialized);
        QRandomGenerator generator(7);
        for (qint64 written = 0; written < fileBytes; written += bytes.size()) {
            for (char& c : bytes)
                c = char(generator.bounded(256));
            file.write(bytes.constData(), qMin<qint64>(bytes.size(), fileBytes - written));
        }
    }
    dialogs.file = path;
    MasterStandardsConversionWindow window;
    window.show();
    window.btnSelectFile->click();
    StallWatch watch;
    dialogs.clock = &watch.clock;
    watch.split = [&dialogs] { return dialogs.questionAtMs; };
    QCoreApplication::processEvents();
    Outcome outcome;
    outcome.beforeKiB = statusKiB("VmRSS:");
    const qint64 start = watch.clock.elapsed();
    window.btnOk->click();
    runUntil([&] { return !window.IsConverting(); }, 600000);
    watch.finish();
    const qint64 end = watch.clock.elapsed();
    outcome.limit = full || fileBytes <= (1 << 20) ? MasterStandardsConversionWindow::kMaxReplyBytes : fileBytes;
    outcome.note = window.Converted() ? QStringLiteral("imported") : dialogs.messages.value(0).left(48);
    if (full)
        outcome.stalls = QStringLiteral("request and reading: %1 s, longest pause of the window %2 ms, peak %3 MiB; "
                                        "import: %4 s, longest pause %5 ms")
                             .arg(double(dialogs.questionAtMs - start) / 1000.0, 0, 'f', 1)
                             .arg(watch.before)
                             .arg(double(dialogs.peakAtQuestionKiB) / 1024.0, 0, 'f', 1)
                             .arg(double(end - dialogs.questionAtMs) / 1000.0, 0, 'f', 1)
                             .arg(watch.after);
    return outcome;
}

Outcome runSupport(BenchDialogs& dialogs)
{
    ContactSupportWindow window;
    window.show();
    window.tfEmailAddress->setText(QStringLiteral("someone@example.org"));
    QCoreApplication::processEvents();
    const long before = statusKiB("VmRSS:");
    window.btnOk->click();
    runUntil([&] { return !window.IsRunning(); }, 120000);
    return {before, 64 * 1024, dialogs.messages.value(0).left(48), {}};
}

Outcome runProxyTest()
{
    // The checks start once the window is shown.
    ProxyTestWindow window;
    QCoreApplication::processEvents();
    const long before = statusKiB("VmRSS:");
    window.show();
    runUntil([&] { return window.btnOk->isEnabled(); }, 120000);
    return {
        before, 4 << 20, window.RegularResult().left(60) + QStringLiteral(" / ") + window.SecureResult().left(60), {}};
}

int child(const QStringList& args)
{
    // net_bench --child <case> <ca.pem> <https host:port> <http host:port> <work folder>
    const QString kind = args[2];
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.addCaCertificates(QSslCertificate::fromPath(args[3]));
    QSslConfiguration::setDefaultConfiguration(tls);
    MachineSettings::setOverride(QStringLiteral("WebServicesHost"), args[4]);
    MachineSettings::setOverride(QStringLiteral("TestServicesHost"), args[5]);
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), args[6]);
    MachineSettings::setOverride(QStringLiteral("StandardsDatabaseKey"),
                                 QString::fromLatin1(QByteArray("BenchKey#1").toBase64().toBase64()));
    DisplayPreferences prefs;
    AppObject::setDisplayPreferences(&prefs);
    auto owned = std::make_unique<BenchDialogs>();
    BenchDialogs& dialogs = *owned;
    Dialogs::install(std::move(owned));
    if (kind == u"full") {
        // The set is stored already, so the import asks first.
        QString stored;
        const QByteArray small = setDocument(2000);
        if (!ModStandardsDb::GetStandardsDatabase() || !ModStandardsDb::LoadStandardsFromXmlString(small, stored))
            fail(QStringLiteral("cannot store the earlier set"));
    }

    Outcome outcome;
    if (kind == u"update")
        outcome = runUpdate(dialogs);
    else if (kind == u"conversion")
        outcome = runConversion(dialogs, args[6], 1000, false);
    else if (kind == u"full")
        outcome = runConversion(dialogs, args[6], 1000, true);
    else if (kind == u"upload")
        outcome = runConversion(dialogs, args[6], MasterStandardsConversionWindow::kMaxFileBytes, false);
    else if (kind == u"support")
        outcome = runSupport(dialogs);
    else if (kind == u"proxytest")
        outcome = runProxyTest();
    std::printf("%ld %ld %lld\t%s\t%s\n", outcome.beforeKiB, statusKiB("VmHWM:"), static_cast<long long>(outcome.limit),
                qPrintable(outcome.note.simplified()), qPrintable(outcome.stalls));
    std::fflush(stdout);
    AppObject::setDisplayPreferences(nullptr);
    return 0;
}

// ---- The parent: the services, and one child per case ----------------------------------------------------

struct Bench {
    TestCertificates certs;
    QTemporaryDir work;
    FakeVendorService https{FakeVendorService::Transport::Https};
    FakeVendorService http{FakeVendorService::Transport::Http};
    QString caFile;

    void start()
    {
        if (!certs.make())
            fail(certs.errorText());
        caFile = work.filePath(QStringLiteral("ca.pem"));
        QFile pem(caFile);
        if (!pem.open(QIODevice::WriteOnly) || pem.write(certs.caCertificate().toPem()) < 0)
            fail(QStringLiteral("cannot write the CA"));
        https.setCertificate(certs.serverCertificate(), certs.serverKey());
        if (!https.listen() || !http.listen())
            fail(QStringLiteral("the services cannot listen on 127.0.0.1"));
    }

    // Runs one case in a child of its own and prints its line.
    void run(const QString& kind, const QString& title, double replyBytes)
    {
        https.reset();
        http.reset();
        QTemporaryDir folder;
        QDir(folder.path()).mkpath(QStringLiteral("config"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--child"), kind, caFile, https.hostAndPort(), http.hostAndPort(), folder.path()});
        QTimer::singleShot(900000, &loop, &QEventLoop::quit);
        loop.exec();
        const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split('\t');
        const QList<QByteArray> numbers = fields.value(0).split(' ');
        if (numbers.size() != 3)
            fail(QStringLiteral("the %1 case reported nothing").arg(kind));
        const double before = numbers[0].toDouble() * 1024, peak = numbers[1].toDouble() * 1024;
        const double limit = numbers[2].toDouble();
        const double sent = double(https.generatedBytesSent() + http.generatedBytesSent());
        // A generated body is made as the connection takes it: what was sent shows where the caller stopped it.
        const QString sentText =
            sent > 0 ? QStringLiteral("sent %1").arg(mib(sent), 6, 'f', 1) : QStringLiteral("sent all   ");
        std::printf("%-34s reply %7.1f MiB (%s) | limit %7.2f MiB | before %6.1f MiB | peak %7.1f MiB | "
                    "peak - before %7.1f MiB = limit %+7.1f MiB\n",
                    qPrintable(title), mib(replyBytes), qPrintable(sentText), mib(limit), mib(before), mib(peak),
                    mib(peak - before), mib(peak - before - limit));
        std::printf("%-34s   ended in: %s\n", "", fields.value(1).constData());
        if (!fields.value(2).isEmpty())
            std::printf("%-34s   %s\n", "", fields.value(2).constData());
        std::fflush(stdout);
    }
};

int parent(qint64 replyMiB)
{
    Bench bench;
    bench.start();
    const qint64 size = replyMiB << 20;
    std::printf("net_bench: every caller against a reply of %lld MiB whose length is not announced\n",
                static_cast<long long>(replyMiB));

    bench.https.setReply(kUpdatePath, ScriptedReply::large("<?xml version=\"1.0\"?><updatePackage>", size, ' ', false));
    bench.run(QStringLiteral("update"), QStringLiteral("update check"), double(size));

    bench.https.setReply(kConversionPath,
                         ScriptedReply::large("<conversionResult><status>Success</status><set>", size, 'Q', false));
    bench.run(QStringLiteral("conversion"), QStringLiteral("conversion"), double(size));

    bench.https.setReply(kEmailPath, ScriptedReply::large("Success", size, 'x', false));
    bench.run(QStringLiteral("support"), QStringLiteral("support request"), double(size));

    bench.http.setReply(kRegularPath, ScriptedReply::large("<standardSets>", size, 'x', false));
    bench.https.setReply(kEmailPath, ScriptedReply::large("Failure: Key cannot be null.", size, 'x', false));
    bench.run(QStringLiteral("proxytest"), QStringLiteral("proxy test (both checks)"), 2.0 * double(size));

    // The largest reply the conversion reads: a real set, as large as the limit lets it be.
    const QByteArray head = "<conversionResult><status>Success</status><set>";
    const QByteArray tail = "</set></conversionResult>";
    const qint64 room = MasterStandardsConversionWindow::kMaxReplyBytes - head.size() - tail.size() - 4096;
    // 57 bytes become 78 characters (76 and a line end).
    const QByteArray set = setDocument(room / 78 * 57);
    QByteArray reply = head + set.toBase64(QByteArray::Base64Encoding);
    {
        // Lines of 76, as the service sends them.
        QByteArray lines;
        const QByteArray plain = reply.mid(head.size());
        lines.reserve(plain.size() + plain.size() / 38 + 8);
        for (qsizetype at = 0; at < plain.size(); at += 76)
            lines += (at ? QByteArray("\r\n") : QByteArray()) + plain.mid(at, 76);
        reply = head + lines + tail;
    }
    std::printf("\nnet_bench: the conversion's largest reply (%.1f MiB of set, %.1f MiB of reply)\n",
                mib(double(set.size())), mib(double(reply.size())));
    bench.https.setReply(kConversionPath, ScriptedReply::page(200, reply));
    bench.run(QStringLiteral("full"), QStringLiteral("conversion, reply at its limit"), double(reply.size()));
    reply = QByteArray();

    std::printf("\nnet_bench: the largest master list sent (the limit is the file's size)\n");
    bench.https.setReply(kConversionPath, ScriptedReply::page(200, "<conversionResult><status>Failure</status>"
                                                                   "<message>Not a master list.</message>"
                                                                   "</conversionResult>"));
    bench.run(QStringLiteral("upload"), QStringLiteral("conversion, file at its limit"), 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The windows run headless, here and in the children.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 7 && args[1] == u"--child")
        return child(args);
    return parent(args.size() > 1 ? args[1].toLongLong() : 300);
}
