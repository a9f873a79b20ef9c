#pragma once
// Thread base class: a Poco thread running the virtual threadedFunction(), a running
// flag that the loop in threadedFunction() polls, and one non-recursive mutex.
#include <Poco/Mutex.h>
#include <Poco/Runnable.h>
#include <Poco/Thread.h>

#include <atomic>
#include <string>
#include <thread>

class ofThread : protected Poco::Runnable {
public:
    ofThread();
    virtual ~ofThread();
    ofThread(const ofThread&) = delete;
    ofThread& operator=(const ofThread&) = delete;

    void startThread(bool blocking = true, bool verbose = false);
    // Clears the running flag; the thread ends after its current cycle. Does not join.
    void stopThread();
    // Optionally clears the running flag, then joins. From the thread itself it only warns.
    void waitForThread(bool stop = true);
    // The same, giving up after `milliseconds`: true when the thread has ended (or none
    // runs), false when it is still running.
    bool waitForThread(bool stop, long milliseconds);
    bool isThreadRunning() const;

    bool lock();
    void unlock();
    // Whether the calling thread holds the mutex through lock().
    bool isLockedByCurrentThread() const;

    const std::string& getThreadName() const { return threadName; }
    // Whether the caller runs on this thread.
    bool isCurrentThread() const;

protected:
    virtual void threadedFunction() = 0;
    // The thread's entry: runs threadedFunction() once and clears the running flag.
    void run() override;

    mutable Poco::FastMutex mutex;  // mutable: const readers take it too

    // A scoped lock of the mutex for an accessor that may be called under lock(): a
    // thread that already holds the mutex that way does not take it again (it would wait
    // for itself for ever).
    class ScopedLockUnlessHeld {
    public:
        explicit ScopedLockUnlessHeld(const ofThread& owner)
            : mutex(owner.isLockedByCurrentThread() ? nullptr : &owner.mutex) {
            if (mutex != nullptr) mutex->lock();
        }
        ~ScopedLockUnlessHeld() {
            if (mutex != nullptr) mutex->unlock();
        }
        ScopedLockUnlessHeld(const ScopedLockUnlessHeld&) = delete;
        ScopedLockUnlessHeld& operator=(const ScopedLockUnlessHeld&) = delete;

    private:
        Poco::FastMutex* mutex;
    };

private:
    Poco::Thread thread;
    std::string threadName;
    std::atomic<bool> threadRunning{false};
    // Set by startThread, cleared by the join; used only by the thread that starts and joins.
    bool joinPending = false;
    bool blocking = true;
    bool verbose = false;
    // The thread that holds the mutex through lock(), if any.
    std::atomic<std::thread::id> lockHolder{};
};
