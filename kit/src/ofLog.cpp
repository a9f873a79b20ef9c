/*
 * Filters log messages by level and writes them to the console. An ofLog object gathers a message,
 * and its destructor does the work: it builds the line, compares the level with the threshold,
 * writes, and then tells the listener. The threshold table, the listener and the console share one
 * mutex, which the helpers levels(), listener() and levelFor() expect their caller to hold.
 */
#include "ofLog.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace {

// One lock for the level table and the console, so that a message is one line even
// when several threads log at once.
std::mutex& loggerMutex() {
    static std::mutex m;
    return m;
}

struct LevelTable {
    ofLogLevel global = OF_LOG_NOTICE;
    std::map<std::string, ofLogLevel> modules;
};

LevelTable& levels() {
    static LevelTable table;
    return table;
}

ofLogListener& listener() {  // under the lock
    static ofLogListener told;
    return told;
}

ofLogLevel levelFor(const std::string& module) {
    const LevelTable& table = levels();
    auto found = table.modules.find(module);
    // A module's own level wins over the global one, whether it is stricter or looser.
    return found != table.modules.end() ? found->second : table.global;
}

}  // namespace

void ofSetLogLevel(ofLogLevel level) {
    std::lock_guard<std::mutex> guard(loggerMutex());
    levels().global = level;
}

void ofSetLogLevel(const std::string& module, ofLogLevel level) {
    std::lock_guard<std::mutex> guard(loggerMutex());
    levels().modules[module] = level;
}

ofLogLevel ofGetLogLevel() {
    std::lock_guard<std::mutex> guard(loggerMutex());
    return levels().global;
}

ofLogLevel ofGetLogLevel(const std::string& module) {
    std::lock_guard<std::mutex> guard(loggerMutex());
    return levelFor(module);
}

std::string ofGetLogLevelName(ofLogLevel level) {
    switch (level) {
        case OF_LOG_VERBOSE: return "verbose";
        case OF_LOG_NOTICE: return "notice";
        case OF_LOG_WARNING: return "warning";
        case OF_LOG_ERROR: return "error";
        case OF_LOG_FATAL_ERROR: return "fatal error";
        case OF_LOG_SILENT: return "silent";
    }
    return "unknown";
}

void ofSetLogListener(ofLogListener chosen) {
    std::lock_guard<std::mutex> guard(loggerMutex());
    listener() = std::move(chosen);
}

ofLog::ofLog(ofLogLevel messageLevel, const std::string& moduleName) : level(messageLevel), module(moduleName) {}

ofLog::~ofLog() {
    if (level >= OF_LOG_SILENT) return;
    std::string line = "[";
    // With module "ofTexture" the line starts "[ofTexture:error] "; with "OF" or an empty name it
    // is "[error] ".
    if (module != "OF" && !module.empty()) line += module + ":";
    line += ofGetLogLevelName(level) + "] " + message.str() + "\n";

    ofLogListener told;
    {
        std::lock_guard<std::mutex> guard(loggerMutex());
        // A filtered message ends here, so the listener does not hear of it either.
        if (level < levelFor(module)) return;
        FILE* console = level >= OF_LOG_ERROR ? stderr : stdout;
        std::fwrite(line.data(), 1, line.size(), console);
        std::fflush(console);
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // listener that called ofSetLogLevel() would otherwise deadlock. The copy also stays valid
        // if another thread replaces the listener meanwhile.
        told = listener();
    }
    if (told) told(level, module, message.str());
}
