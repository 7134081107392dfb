/*
 * Creates two unrelated certificate authorities and a localhost server certificate under each by
 * running the openssl program in a temporary folder, then loads the resulting PEM files into Qt
 * objects. make() drives the work through run() and stops at the first step that fails, with the
 * reason left in mError. The order counts, because makeServer() signs with the -ca.pem and -ca.key
 * files that makeAuthority() wrote. The accessors and installTestCa() are meant for use after
 * make() has returned true.
 */
#include "tests/support/TestCertificates.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace TestSupport {

bool TestCertificates::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(mDir.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() also returns false when the program could not be started, so a machine
    // without openssl ends up here too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        mError = QStringLiteral("openssl %1 failed: %2")
                     .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAll()));
        // Matters after a time-out, when openssl is still running; the short wait lets it end
        // before the QProcess is destroyed.
        openssl.kill();
        openssl.waitForFinished(1000);
        return false;
    }
    return true;
}

bool TestCertificates::makeAuthority(const QString& name)
{
    // -nodes leaves the key unencrypted, so no step asks for a passphrase. The name "test" gives
    // test-ca.key and test-ca.pem.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/CN=Tessaline test authority %1").arg(name), QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"), QStringLiteral("-keyout"),
                name + QStringLiteral("-ca.key"), QStringLiteral("-out"), name + QStringLiteral("-ca.pem")});
}

bool TestCertificates::makeServer(const QString& name, const QString& authority)
{
    // openssl gets this relative name because run() sets its working directory to mDir; QFile
    // needs the full path.
    const QString extensions = name + QStringLiteral(".ext");
    QFile ext(mDir.filePath(extensions));
    if (!ext.open(QIODevice::WriteOnly)) {
        mError = QStringLiteral("cannot write %1").arg(ext.fileName());
        return false;
    }
    // These are applied when the authority signs, through -extfile, and not in the signing
    // request.
    ext.write("basicConstraints=CA:FALSE\n"
              "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
              "extendedKeyUsage=serverAuth\n"
              "keyUsage=critical,digitalSignature,keyEncipherment\n");
    ext.close();
    // The signing command runs only if the key and the request were made.
    return run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                QStringLiteral("-subj"), QStringLiteral("/CN=localhost"), QStringLiteral("-keyout"),
                name + QStringLiteral(".key"), QStringLiteral("-out"), name + QStringLiteral(".csr")})
        && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), name + QStringLiteral(".csr"),
                QStringLiteral("-CA"), authority + QStringLiteral("-ca.pem"), QStringLiteral("-CAkey"),
                authority + QStringLiteral("-ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-days"),
                QStringLiteral("2"), QStringLiteral("-extfile"), extensions, QStringLiteral("-out"),
                name + QStringLiteral(".pem")});
}

bool TestCertificates::make()
{
    if (!mDir.isValid()) {
        mError = QStringLiteral("no temporary folder");
        return false;
    }
    if (!makeAuthority(QStringLiteral("test")) || !makeServer(QStringLiteral("server"), QStringLiteral("test"))
        || !makeAuthority(QStringLiteral("other")) || !makeServer(QStringLiteral("other-server"), QStringLiteral("other")))
        return false;
    // A missing or unreadable file gives a null certificate here, which the check below turns into
    // a failure; the key reader does the same.
    auto certificate = [this](const QString& file) {
        const QList<QSslCertificate> list = QSslCertificate::fromPath(mDir.filePath(file));
        return list.isEmpty() ? QSslCertificate() : list.first();
    };
    auto key = [this](const QString& file) {
        QFile f(mDir.filePath(file));
        return f.open(QIODevice::ReadOnly) ? QSslKey(&f, QSsl::Rsa) : QSslKey();
    };
    mCa = certificate(QStringLiteral("test-ca.pem"));
    mServer = certificate(QStringLiteral("server.pem"));
    mServerKey = key(QStringLiteral("server.key"));
    mOtherServer = certificate(QStringLiteral("other-server.pem"));
    mOtherServerKey = key(QStringLiteral("other-server.key"));
    if (mCa.isNull() || mServer.isNull() || mServerKey.isNull() || mOtherServer.isNull() || mOtherServerKey.isNull()) {
        mError = QStringLiteral("the certificates made could not be read back");
        return false;
    }
    return true;
}

void TestCertificates::installTestCa() const
{
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // Starting from the system list, not from the current default, keeps a second call from adding
    // the test authority twice.
    QList<QSslCertificate> authorities = QSslConfiguration::systemCaCertificates();
    authorities.append(mCa);
    configuration.setCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace TestSupport
