#pragma once
// A certificate authority and a localhost/127.0.0.1 server certificate made for this test run with the openssl
// command line, plus a second, unrelated authority with its own server certificate (for "another CA fails").
//
//   TestCertificates certs;
//   QVERIFY2(certs.make(), qPrintable(certs.errorText()));
//   certs.installTestCa();              // the default TLS configuration trusts the system CAs plus ours
//   service.setCertificate(certs.serverCertificate(), certs.serverKey());
#include <QSslCertificate>
#include <QSslKey>
#include <QTemporaryDir>

namespace TestSupport {

class TestCertificates {
public:
    // Makes both authorities and their server certificates; false with errorText() on failure.
    bool make();
    QString errorText() const { return mError; }

    QSslCertificate caCertificate() const { return mCa; }
    QSslCertificate serverCertificate() const { return mServer; }
    QSslKey serverKey() const { return mServerKey; }
    // Valid for localhost too, but signed by an authority nobody trusts.
    QSslCertificate otherServerCertificate() const { return mOtherServer; }
    QSslKey otherServerKey() const { return mOtherServerKey; }

    // Sets the process's default TLS configuration to the system CAs plus the test CA.
    void installTestCa() const;

private:
    bool run(const QStringList& arguments);
    bool makeAuthority(const QString& name);
    bool makeServer(const QString& name, const QString& authority);

    QTemporaryDir mDir;
    QString mError;
    QSslCertificate mCa, mServer, mOtherServer;
    QSslKey mServerKey, mOtherServerKey;
};

} // namespace TestSupport
