/*
 * Passes one request at a time from a server thread to the program's thread and its answer back,
 * through a single slot guarded by `mutex`. `asked` marks the slot taken and `answered` marks its
 * answer ready; the asker alone frees it. Both kinds of waiting, for a turn and for an answer,
 * share one condition.
 */
#include "ControlDesk.h"

#include <chrono>

bool ControlDesk::known(const std::string& action) {
    return action == "pause" || action == "play" || action == "step" || action == "record" || action == "stop";
}

ControlDesk::Answer ControlDesk::ask(const std::string& wanted, long waitMs) {
    // One deadline covers both waits: of 2000 ms, 1500 spent waiting for a turn leave 500 for the
    // answer.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    auto left = [&end] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    };
    Answer got{false, "the viewer is busy with another request; try again"};
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        // Another request's turn first.
        while (asked && left() > 0) changed.tryWait(mutex, left());
        if (asked) return got;
        asked = true;
        answered = false;
        action = wanted;
        const unsigned long long mine = ++ticket;
        while (!answered && left() > 0) changed.tryWait(mutex, left());
        got = answered ? answer : Answer{false, "the viewer did not come to the request in time"};
        if (ticket == mine) {
            asked = false;  // taken back, answered or not: a late answer finds nothing to answer
            answered = false;
        }
    }
    // A broadcast, as a single signal could wake a thread that is waiting for something else.
    changed.broadcast();  // the next request's turn
    return got;
}

void ControlDesk::carryOut(const std::function<Answer(const std::string& action)>& handle) {
    std::string wanted;
    unsigned long long serving = 0;
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        // An answer its asker hasn't collected yet must not make the next cycle run the action
        // again.
        if (!asked || answered) return;
        wanted = action;
        serving = ticket;
    }
    const Answer done = handle(wanted);  // outside the lock: it works the capture
    {
        Poco::ScopedLock<Poco::FastMutex> guard(mutex);
        // If request 7 times out while `handle` runs and request 8 takes the slot, the tickets
        // differ and 7's answer is dropped, though its action was carried out.
        if (!asked || ticket != serving) return;  // the asker gave up meanwhile
        answer = done;
        answered = true;
    }
    changed.broadcast();
}
