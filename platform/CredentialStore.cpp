/*
 * Makes QtKeychain's asynchronous jobs look synchronous. Read, Write and Remove hand runJob a
 * function that makes the job; runJob queues it to gContext on the store's thread and blocks until
 * the finished handler has filled in the Result or the time is up. The thread is made on first use
 * and stopped by a post routine when the application object goes.
 */
#include "platform/CredentialStore.h"

#include "platform/Guard.h"

#include <QCoreApplication>
#include <QMutex>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <functional>
#include <memory>
#include <qt6keychain/keychain.h>

namespace CredentialStore {
namespace {

QMutex gServiceMutex;
QString gServiceForTesting;

// QtKeychain's jobs share one process-wide queue object and must all run on one thread with an event loop.
// They run on a thread of their own, so any thread may wait for them (bounded) without a nested event loop
// and without needing the event loop's thread to be free.
struct Pending {
    // Also orders access to result: the handler writes it before release, and the caller reads it
    // only after a successful acquire.
    QSemaphore done;
    Result result;
};

QMutex gThreadMutex;
QThread* gThread = nullptr;
QObject* gContext = nullptr; // lives in gThread

void stopStoreThread()
{
    QMutexLocker lock(&gThreadMutex);
    if (!gThread)
        return;
    // The context is deleted in the thread it lives in, while that thread's event loop still runs;
    // the blocking call would deadlock if made from the store's own thread.
    QMetaObject::invokeMethod(gContext, [] { delete gContext; }, Qt::BlockingQueuedConnection);
    gThread->quit();
    // Destroying a QThread that still runs aborts the program, so after 5 seconds without an end
    // the object is left allocated.
    if (gThread->wait(5000))
        delete gThread;
    gThread = nullptr;
    gContext = nullptr;
}

QObject* storeContext()
{
    QMutexLocker lock(&gThreadMutex);
    // The lock lets two first callers share one thread. Without an application object the context
    // stays null, which runJob reports as Unavailable.
    if (!gThread && QCoreApplication::instance()) {
        gThread = new QThread;
        gThread->setObjectName(QStringLiteral("CredentialStore"));
        gContext = new QObject;
        gContext->moveToThread(gThread);
        gThread->start();
        qAddPostRoutine(stopStoreThread);
    }
    return gContext;
}

Result runJob(std::function<QKeychain::Job*()> makeJob, int timeoutMs, bool isRead)
{
    QObject* context = storeContext();
    if (!context)
        return {Outcome::Unavailable, {}, QStringLiteral("The credential store needs the application object.")};
    // Shared with the handler because the job goes on after a time-out: a late answer then writes
    // to memory that still exists. A Write that timed out may therefore still be carried out.
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        context,
        Guard::wrap("CredentialStore.StartJob", [pending, makeJob = std::move(makeJob), isRead] {
            // Made here and not by the caller, so that the job belongs to the store's thread.
            QKeychain::Job* job = makeJob();
            job->setAutoDelete(true);
            // Without a secure store the job fails instead of keeping the secret in plain text.
            job->setInsecureFallback(false);
            // A failure in either body is reported; the waiting caller then gives up after its time-out.
            QObject::connect(job, &QKeychain::Job::finished, job,
                             Guard::wrap("CredentialStore.JobFinished", [pending, isRead](QKeychain::Job* done) {
                Result& result = pending->result;
                switch (done->error()) {
                case QKeychain::NoError:
                    result.outcome = Outcome::Done;
                    // Only Read passes isRead, and its job is a ReadPasswordJob, which makes the
                    // cast valid.
                    if (isRead)
                        result.secret = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
                    break;
                case QKeychain::EntryNotFound:
                    result.outcome = Outcome::NotFound;
                    break;
                default:
                    result.outcome = Outcome::Unavailable;
                    result.message = done->errorString();
                    if (result.message.isEmpty())
                        result.message = QStringLiteral("The credential store refused the request (code %1).")
                                             .arg(static_cast<int>(done->error()));
                    break;
                }
                pending->done.release();
            }));
            job->start();
        }),
        Qt::QueuedConnection);
    if (!pending->done.tryAcquire(1, timeoutMs))
        return {Outcome::Unavailable, {},
                QStringLiteral("The credential store did not answer within %1 ms.").arg(timeoutMs)};
    return pending->result;
}

} // namespace

QString serviceName()
{
    QMutexLocker lock(&gServiceMutex);
    return gServiceForTesting.isEmpty() ? QStringLiteral("Tessaline") : gServiceForTesting;
}

void setServiceNameForTesting(const QString& name)
{
    QMutexLocker lock(&gServiceMutex);
    gServiceForTesting = name;
}

Result Read(const QString& key, int timeoutMs)
{
    const QString service = serviceName();
    // Service and key are captured by value, since the function runs on another thread, perhaps
    // after this call has timed out.
    return runJob(
        [service, key] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        },
        timeoutMs, true);
}

Result Write(const QString& key, const QString& secret, int timeoutMs)
{
    const QString service = serviceName();
    return runJob(
        [service, key, secret] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setTextData(secret);
            return job;
        },
        timeoutMs, false);
}

Result Remove(const QString& key, int timeoutMs)
{
    const QString service = serviceName();
    // A key the store reports as missing gives NotFound, which a caller that only wants it gone
    // can tell from Unavailable.
    return runJob(
        [service, key] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        },
        timeoutMs, false);
}

} // namespace CredentialStore
