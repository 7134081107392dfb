#pragma once
// A bound on a scope that could hang (a query that never ends, a lock that is never released): when the scope
// takes longer, the test program stops at once with a message, instead of holding the whole test run until
// CTest's own time-out. Header-only.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace TestSupport {

class Watchdog {
public:
    Watchdog(int seconds, const char* what)
        : mThread([this, seconds, what] {
              std::unique_lock<std::mutex> lock(mMutex);
              if (!mReleased.wait_for(lock, std::chrono::seconds(seconds), [this] { return mDone; })) {
                  std::fprintf(stderr, "FAIL!  : %s did not end within %d s\n", what, seconds);
                  std::fflush(stderr);
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock(mMutex);
            mDone = true;
        }
        mReleased.notify_all();
        mThread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex mMutex;
    std::condition_variable mReleased;
    bool mDone = false;
    std::thread mThread; // last: starts once the members it uses exist
};

} // namespace TestSupport
