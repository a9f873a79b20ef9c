#pragma once
// What the log said last at warning level or above, kept for the window: where nothing
// moves (no sensor, a damaged recording, a sensor that stopped), the reason is on screen
// and not only in a terminal the user of a kiosk or a menu never sees. Installed as the
// kit's log listener while it exists; lines come from any thread.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class LogNotice {
public:
    LogNotice();
    ~LogNotice();
    LogNotice(const LogNotice&) = delete;
    LogNotice& operator=(const LogNotice&) = delete;

    // The last warning or error ("" when there was none), as the log wrote it after its
    // level and module.
    std::string last() const;
    // How many warnings and errors have come so far: a notice is news only when it came
    // after a moment the caller marked with this count.
    unsigned long long count() const;

    // `text` in lines of at most `columns` characters, broken at spaces where it can be.
    static std::vector<std::string> wrapped(const std::string& text, std::size_t columns);

private:
    // Shared with the listener, which a line on another thread may still be calling as
    // this notice goes.
    struct Kept {
        std::mutex mutex;
        std::string text;
        unsigned long long count = 0;
    };
    std::shared_ptr<Kept> kept;
};
