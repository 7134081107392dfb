#pragma once
// The usual start of a network test program: this run's test CA made and trusted, and the maker's services played
// on 127.0.0.1, over HTTPS (certificate of the test CA) and plain HTTP, with the machine settings pointing at them.
//
//   NetTestBench bench;                                  // a member of the test class
//   void initTestCase() { QVERIFY2(bench.start(), qPrintable(bench.errorText())); }
//   void init() { bench.reset(); }
//   void cleanupTestCase() { bench.stop(); }
//   bench.https->setReply(u"/UpdateCheck/CheckForUpdate.ashx"_s, ScriptedReply::page(200, reply));
//   (WebServicesHost is bench.https->hostAndPort(), TestServicesHost bench.http->hostAndPort())
#include "tests/support/FakeVendorService.h"
#include "tests/support/TestCertificates.h"

#include <memory>

namespace TestSupport {

class NetTestBench {
public:
    bool start();
    void stop();
    // Forgets recorded requests and drops open connections; the scripted replies stay.
    void reset();
    QString errorText() const { return mError; }

    TestCertificates certs;
    std::unique_ptr<FakeVendorService> https;
    std::unique_ptr<FakeVendorService> http;

private:
    QString mError;
};

} // namespace TestSupport
