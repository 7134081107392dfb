// The credential store against the real Secret Service of the test session (gnome-keyring, started unlocked by
// scripts/test.sh), and in a child process that has no D-Bus session at all.
#include "platform/CredentialStore.h"
#include "tests/support/TestSupport.h"

#include <QtTest>
#include <cstdio>
#include <thread>

namespace {

const QString kKey = QStringLiteral("TestEntry");

// Child mode: --no-session <secret>: tries to write, read and remove, printing the outcomes.
int childMain(const QString& secret)
{
    auto name = [](CredentialStore::Outcome outcome) {
        switch (outcome) {
        case CredentialStore::Outcome::Done: return "done";
        case CredentialStore::Outcome::NotFound: return "notfound";
        case CredentialStore::Outcome::Unavailable: return "unavailable";
        }
        return "?";
    };
    const auto written = CredentialStore::Write(kKey, secret, 5000);
    const auto read = CredentialStore::Read(kKey, 5000);
    const auto removed = CredentialStore::Remove(kKey, 5000);
    std::printf("%s %s %s %d\n", name(written.outcome), name(read.outcome), name(removed.outcome),
                written.message.isEmpty() ? 0 : 1);
    return 0;
}

bool haveSession() { return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"); }

} // namespace

class TestCredentialStore : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void secretsRoundTrip_data();
    void secretsRoundTrip();
    void missingAndRemoved();
    void readFromAWorkerThread();
    void noSessionIsUnavailableAndWritesNoFile();
};

void TestCredentialStore::init()
{
    if (qstrcmp(QTest::currentTestFunction(), "noSessionIsUnavailableAndWritesNoFile") == 0)
        return;
    if (!haveSession())
        QSKIP("needs the D-Bus session with a keyring that scripts/test.sh starts");
    // Test programs run side by side in one session: each keeps its entries under its own service name.
    CredentialStore::setServiceNameForTesting(QStringLiteral("Tessaline-test-%1").arg(QCoreApplication::applicationPid()));
    CredentialStore::Remove(kKey);
}

void TestCredentialStore::cleanup()
{
    if (haveSession())
        CredentialStore::Remove(kKey);
}

void TestCredentialStore::secretsRoundTrip_data()
{
    QTest::addColumn<QString>("secret");
    QTest::newRow("plain") << QStringLiteral("s3cret");
    QTest::newRow("empty entry") << QString();
    QTest::newRow("blanks and symbols kept") << QStringLiteral("  a+b&c=d%e:f  ");
    QTest::newRow("non-ASCII") << QStringLiteral("pässwörd-密码");
    QTest::newRow("long") << QString(4000, QLatin1Char('x'));
}

void TestCredentialStore::secretsRoundTrip()
{
    QFETCH(QString, secret);
    const auto written = CredentialStore::Write(kKey, QStringLiteral("old value"));
    QVERIFY2(written.outcome == CredentialStore::Outcome::Done, qPrintable(written.message));
    // Writing again replaces the entry.
    QVERIFY(CredentialStore::Write(kKey, secret).outcome == CredentialStore::Outcome::Done);
    const auto read = CredentialStore::Read(kKey);
    QVERIFY2(read.found(), qPrintable(read.message));
    QCOMPARE(read.secret, secret);
}

void TestCredentialStore::missingAndRemoved()
{
    QCOMPARE(CredentialStore::Read(kKey).outcome, CredentialStore::Outcome::NotFound);
    QCOMPARE(CredentialStore::Remove(kKey).outcome, CredentialStore::Outcome::Done);
    QVERIFY(CredentialStore::Write(kKey, QStringLiteral("x")).outcome == CredentialStore::Outcome::Done);
    QCOMPARE(CredentialStore::Remove(kKey).outcome, CredentialStore::Outcome::Done);
    const auto afterRemove = CredentialStore::Read(kKey);
    QCOMPARE(afterRemove.outcome, CredentialStore::Outcome::NotFound);
    QVERIFY(afterRemove.secret.isEmpty());
    // Entries of other keys are not touched.
    QVERIFY(CredentialStore::Write(kKey, QStringLiteral("mine")).outcome == CredentialStore::Outcome::Done);
    QCOMPARE(CredentialStore::Read(QStringLiteral("TestEntryOther")).outcome, CredentialStore::Outcome::NotFound);
    QCOMPARE(CredentialStore::Read(kKey).secret, QStringLiteral("mine"));
}

void TestCredentialStore::readFromAWorkerThread()
{
    // The update check reads the proxy password from its own thread while the event loop's thread runs.
    QVERIFY(CredentialStore::Write(kKey, QStringLiteral("from a thread")).outcome == CredentialStore::Outcome::Done);
    CredentialStore::Result result;
    std::atomic<bool> done{false};
    QThread* thread = QThread::create([&] {
        result = CredentialStore::Read(kKey);
        done = true;
    });
    thread->start();
    QTRY_VERIFY_WITH_TIMEOUT(done, TestSupport::kPatienceMs);
    QVERIFY(thread->wait(TestSupport::kPatienceMs));
    delete thread;
    QVERIFY2(result.found(), qPrintable(result.message));
    QCOMPARE(result.secret, QStringLiteral("from a thread"));
}

void TestCredentialStore::noSessionIsUnavailableAndWritesNoFile()
{
    QTemporaryDir home;
    const QString secret = QStringLiteral("never-on-disk-4711");
    QCOMPARE(TestSupport::runWithoutSession(home.path(), {QStringLiteral("--no-session"), secret}, 30000),
             QStringLiteral("unavailable unavailable unavailable 1"));
    // No plain-file fallback: nothing under the child's home holds the secret.
    const QString holder = TestSupport::fileHolding(home.path(), secret.toUtf8());
    QVERIFY2(holder.isEmpty(), qPrintable(holder));
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--no-session") == 0) {
        QCoreApplication app(argc, argv);
        return childMain(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestCredentialStore test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_credentialstore.moc"
