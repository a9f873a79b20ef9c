#pragma once
// Requests from the page (pause, step, record) handed to the program's own thread, which
// owns the capture and its controls: a server thread asks and waits, within a bound, for
// the answer; the program's loop carries out what is waiting once each cycle. One request
// at a time: a second waits its turn within the same bound.
#include <Poco/Condition.h>
#include <Poco/Mutex.h>

#include <functional>
#include <string>

class ControlDesk {
public:
    struct Answer {
        bool done = false;
        std::string text;  // what happened, or why not, for the page to show
    };
    // The actions the page may ask for.
    static bool known(const std::string& action);

    // A server thread: `action` carried out by the program's thread, or (answer.done
    // false) the program did not come to it within `waitMs`.
    Answer ask(const std::string& action, long waitMs);
    // The program's thread, once a cycle: carries out the waiting request with `handle`.
    void carryOut(const std::function<Answer(const std::string& action)>& handle);

private:
    Poco::FastMutex mutex;
    Poco::Condition changed;
    bool asked = false, answered = false;
    std::string action;
    Answer answer;
    unsigned long long ticket = 0;  // the request being served, so a late answer is not taken for the next
};
