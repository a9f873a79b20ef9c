#pragma once
// The kit's logger: one object per message, pieces streamed into it, one console line
// written when the object goes away.
#include <functional>
#include <sstream>
#include <string>

enum ofLogLevel {
    OF_LOG_VERBOSE = 0,
    OF_LOG_NOTICE = 1,
    OF_LOG_WARNING = 2,
    OF_LOG_ERROR = 3,
    OF_LOG_FATAL_ERROR = 4,
    OF_LOG_SILENT = 5
};

void ofSetLogLevel(ofLogLevel level);
void ofSetLogLevel(const std::string& module, ofLogLevel level);
ofLogLevel ofGetLogLevel();
ofLogLevel ofGetLogLevel(const std::string& module);
std::string ofGetLogLevelName(ofLogLevel level);

// Told of each message that passes its level, after its console line, on the thread that
// logged it and outside the logger's lock (so it may log itself, or publish it
// elsewhere: a ROS node's /rosout). One listener at a time; an empty one removes it.
using ofLogListener = std::function<void(ofLogLevel level, const std::string& module, const std::string& message)>;
void ofSetLogListener(ofLogListener listener);

class ofLog {
public:
    ofLog(ofLogLevel level, const std::string& module);
    ~ofLog();
    ofLog(const ofLog&) = delete;
    ofLog& operator=(const ofLog&) = delete;

    template <class T>
    ofLog& operator<<(const T& piece) {
        message << piece;
        return *this;
    }
    // Manipulators such as std::endl go into the message itself.
    ofLog& operator<<(std::ostream& (*manipulator)(std::ostream&)) {
        manipulator(message);
        return *this;
    }

private:
    ofLogLevel level;
    std::string module;
    std::ostringstream message;
};

class ofLogVerbose : public ofLog {
public:
    explicit ofLogVerbose(const std::string& module = "OF") : ofLog(OF_LOG_VERBOSE, module) {}
};
class ofLogNotice : public ofLog {
public:
    explicit ofLogNotice(const std::string& module = "OF") : ofLog(OF_LOG_NOTICE, module) {}
};
class ofLogWarning : public ofLog {
public:
    explicit ofLogWarning(const std::string& module = "OF") : ofLog(OF_LOG_WARNING, module) {}
};
class ofLogError : public ofLog {
public:
    explicit ofLogError(const std::string& module = "OF") : ofLog(OF_LOG_ERROR, module) {}
};
class ofLogFatalError : public ofLog {
public:
    explicit ofLogFatalError(const std::string& module = "OF") : ofLog(OF_LOG_FATAL_ERROR, module) {}
};
