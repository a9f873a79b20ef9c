/*
 * Decides whether a configuration file may go on to OpenNI. check() first asks the file system
 * about the path, then reads the whole file into memory and hands that text to parse(), which
 * drives a Reading through it. The Reading keeps its findings in public fields and throws to end
 * the parse early, so after an exception check() looks at those fields to choose the verdict. Each
 * refusal returns at once with its reason; the text and the recording's name are filled in only on
 * acceptance.
 */
#include "vetting/ConfigurationCheck.h"

#include <Poco/Exception.h>
#include <Poco/SAX/Attributes.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/stat.h>

namespace depthview {

namespace {

bool isAscii(const std::string& text) {
    // Where char is signed, a byte such as 0xC3 is negative and would pass as below 0x80 without
    // the cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Reads the document as OpenNI will: counts how deep elements nest (and stops the parse
// once they go too deep), refuses names OpenNI cannot take, and finds the recording.
class Reading : public Poco::XML::DefaultHandler {
public:
    // 1 inside the root element, 2 inside its children; a parse ended by a throw leaves it raised,
    // so each document needs a new Reading.
    int depth = 0;
    bool tooDeep = false;
    std::string unsafeName;  // the element and name, when one is not ASCII
    std::string recording;

    // Without namespace processing the element's name arrives as its qualified name.
    void startElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString& element,
                      const Poco::XML::Attributes& attributes) override {
        // Counted before the comparison: with a limit of 64, the 64th level passes and the 65th
        // throws.
        if (++depth > ConfigurationCheck::kDeepestNesting) {
            tooDeep = true;
            throw Poco::DataException("nested too deeply");
        }
        // OpenNI hashes node, log mask and property names, and crashes on bytes over 127.
        const std::string name = attributes.getValue("name");
        // An element without the attribute yields an empty string, which passes.
        if (!isAscii(name)) {
            unsafeName = "<" + element + " name=\"" + name + "\">";
            throw Poco::DataException("a name OpenNI cannot take");
        }
        // Must run before the next line sets productionNodesSeen, or even the first such element
        // would count as a later one.
        if (depth == 2 && element == "ProductionNodes") inFirstProductionNodes = !productionNodesSeen;
        if (depth == 2 && element == "ProductionNodes") productionNodesSeen = true;
        // Depth 3 admits direct children only. A first element without a file still sets
        // recordingSeen, so a second one is not taken in its place.
        if (depth == 3 && inFirstProductionNodes && element == "Recording" && !recordingSeen) {
            recordingSeen = true;
            recording = attributes.getValue("file");
        }
    }
    void endElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {
        // Tested before the decrement, while depth is still that of the closing element; closing a
        // child at depth 3 leaves the flag alone.
        if (depth == 2) inFirstProductionNodes = false;
        --depth;
    }

private:
    bool productionNodesSeen = false, inFirstProductionNodes = false, recordingSeen = false;
};

}  // namespace

namespace ConfigurationCheck {

void parse(std::istream& in, Poco::XML::ContentHandler& handler) {
    Poco::XML::SAXParser parser;
    parser.setFeature(Poco::XML::XMLReader::FEATURE_NAMESPACES, false);
    parser.setContentHandler(&handler);
    Poco::XML::InputSource source(in);
    parser.parse(&source);
}

Result check(const std::string& path) {
    Result result;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        result.verdict = Verdict::Missing;
        result.reason = "configuration file not found: " + path;
        return result;
    }
    // Settled before the file is opened, since opening a FIFO that has no writer would block.
    if (!S_ISREG(info.st_mode)) {
        result.verdict = Verdict::NotAFile;
        result.reason = "the configuration " + path + " is not a file";
        return result;
    }
    // A file of exactly 1048576 bytes still passes.
    if (info.st_size > kLargestFile) {
        result.verdict = Verdict::TooLarge;
        result.reason = "the configuration file " + path + " is " + std::to_string(info.st_size) +
                        " bytes, more than an OpenNI configuration ever needs (" + std::to_string(kLargestFile) + ")";
        return result;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        result.verdict = Verdict::Unreadable;
        result.reason = "the configuration file " + path + " cannot be read (" + std::strerror(errno) + ")";
        return result;
    }
    // Read once: the parse here, and whatever else looks into the document, take this text.
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The stream holds its own copy, so text stays whole for the result.
    std::istringstream document(text);
    Reading reading;
    try {
        parse(document, reading);
    } catch (const Poco::Exception& e) {
        // The handler's own throws arrive here as Poco exceptions too, so its fields are looked at
        // before the document is called malformed.
        if (reading.tooDeep) {
            result.verdict = Verdict::TooDeep;
            result.reason = "the configuration file " + path + " nests its elements more than " +
                            std::to_string(kDeepestNesting) + " deep, which no OpenNI configuration does";
        } else if (!reading.unsafeName.empty()) {
            result.verdict = Verdict::UnsafeName;
            result.reason = "the configuration file " + path + " has " + reading.unsafeName +
                            ", a name with characters other than ASCII, which OpenNI cannot take: use plain letters and digits";
        } else {
            result.verdict = Verdict::NotXml;
            result.reason = "the configuration file " + path + " is not valid OpenNI XML (" + e.displayText() + ")";
        }
        return result;
    } catch (const std::exception& e) {
        // Poco::Exception derives from std::exception, so its handler has to stand first to give
        // the fuller displayText().
        result.verdict = Verdict::NotXml;
        result.reason = "the configuration file " + path + " is not valid OpenNI XML (" + e.what() + ")";
        return result;
    }
    result.verdict = Verdict::Acceptable;
    result.recording = reading.recording;
    result.text = std::move(text);
    return result;
}

}  // namespace ConfigurationCheck

}  // namespace depthview
