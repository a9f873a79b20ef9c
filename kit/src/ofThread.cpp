/*
 * Runs threadedFunction() on a Poco thread, keeping two facts apart: threadRunning, which
 * stopThread() merely clears without interrupting anything, and joinPending, which stays set until
 * a started run has been joined. A run that ends by itself still has to be joined, by either
 * waitForThread() or by the next startThread().
 */
#include "ofThread.h"

#include "ofLog.h"

namespace {
int nextThreadNumber() {
    static std::atomic<int> counter{0};
    return ++counter;
}
}  // namespace

ofThread::ofThread() : threadName("Thread " + std::to_string(nextThreadNumber())) {}

ofThread::~ofThread() {
    // Joining here, not only clearing the flag, keeps a still-running thread from
    // outliving the object it works on.
    waitForThread(true);
}

void ofThread::startThread(bool blockingLock, bool verboseTrace) {
    // After stopThread() the flag is already false while the thread may still be finishing, so the
    // thread itself is asked too.
    if (threadRunning || thread.isRunning()) {
        ofLogWarning(threadName) << "cannot start, thread already running";
        return;
    }
    if (joinPending) {  // an earlier run ended by itself and was never joined
        thread.join();
        joinPending = false;
    }
    blocking = blockingLock;
    verbose = verboseTrace;
    ofSetLogLevel(threadName, verbose ? OF_LOG_VERBOSE : OF_LOG_NOTICE);
    // Set before the start: set afterwards, it could overwrite the false that a very short run
    // leaves behind.
    threadRunning = true;
    thread.setName(threadName);
    thread.start(*this);
    joinPending = true;
}

void ofThread::stopThread() { threadRunning = false; }

void ofThread::waitForThread(bool stop) {
    if (!joinPending) return;
    if (stop) threadRunning = false;
    // A thread joining itself would wait forever. With `stop`, the flag is cleared by now, so the
    // request to end still counts.
    if (isCurrentThread()) {
        ofLogWarning(threadName) << "waitForThread should only be called from outside the thread";
        return;
    }
    thread.join();
    joinPending = false;
}

bool ofThread::waitForThread(bool stop, long milliseconds) {
    if (!joinPending) return true;
    if (stop) threadRunning = false;
    if (isCurrentThread()) {
        ofLogWarning(threadName) << "waitForThread should only be called from outside the thread";
        return false;
    }
    // On a timeout joinPending stays set, so a later wait can try again.
    if (!thread.tryJoin(milliseconds)) return false;
    joinPending = false;
    return true;
}

bool ofThread::isThreadRunning() const { return threadRunning; }

bool ofThread::lock() {
    if (blocking) {
        mutex.lock();
    } else if (!mutex.tryLock()) {
        return false;
    }
    lockHolder = std::this_thread::get_id();
    return true;
}

void ofThread::unlock() {
    // Cleared while the mutex is still held; after the release it could wipe out the next holder's
    // id.
    lockHolder = std::thread::id();
    mutex.unlock();
}

bool ofThread::isLockedByCurrentThread() const { return lockHolder.load() == std::this_thread::get_id(); }

bool ofThread::isCurrentThread() const { return Poco::Thread::current() == &thread; }

void ofThread::run() {
    ofLogVerbose(threadName) << "started";
    threadedFunction();
    threadRunning = false;
    ofLogVerbose(threadName) << "stopped";
}
