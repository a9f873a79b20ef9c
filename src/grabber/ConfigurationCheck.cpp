/*
 * Judges a configuration by cheap tests first and by a full parse last. check() asks stat() about
 * the path, so a missing path, a folder or an oversized file is turned down before a byte is read.
 * What passes is streamed through parse() into a NestingGuard, which keeps only a depth count and
 * a flag. The flag lets the exception handlers tell the guard's own stop from a real syntax error.
 */
#include "ConfigurationCheck.h"

#include <Poco/Exception.h>
#include <Poco/SAX/DefaultHandler.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>

#include <fstream>
#include <sys/stat.h>

namespace {

// Counts how deep elements nest, and stops the parse once they go too deep.
class NestingGuard : public Poco::XML::DefaultHandler {
public:
    int depth = 0;
    bool tooDeep = false;
    void startElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&,
                      const Poco::XML::Attributes&) override {
        // Counted before the comparison, so an element at depth 64 passes and a start tag at depth
        // 65 stops the parse.
        if (++depth > ConfigurationCheck::kDeepestNesting) {
            // Set before the throw: the exception is a Poco one, as syntax errors are, and check()
            // tells them apart by this flag alone.
            tooDeep = true;
            throw Poco::DataException("nested too deeply");
        }
    }
    void endElement(const Poco::XML::XMLString&, const Poco::XML::XMLString&, const Poco::XML::XMLString&) override {
        --depth;
    }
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

Verdict check(const std::string& path, std::string& reason) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        reason = "configuration file not found: " + path;
        return Verdict::Missing;
    }
    if (!S_ISREG(info.st_mode)) {
        reason = "the configuration " + path + " is not a file";
        return Verdict::NotAFile;
    }
    // A file of exactly 1048576 bytes still passes.
    if (info.st_size > kLargestFile) {
        reason = "the configuration file " + path + " is " + std::to_string(info.st_size) +
                 " bytes, more than an OpenNI configuration ever needs (" + std::to_string(kLargestFile) + ")";
        return Verdict::TooLarge;
    }
    std::ifstream file(path, std::ios::binary);
    NestingGuard guard;
    try {
        parse(file, guard);
    } catch (const Poco::Exception& e) {
        if (guard.tooDeep) {
            reason = "the configuration file " + path + " nests its elements more than " +
                     std::to_string(kDeepestNesting) + " deep, which no OpenNI configuration does";
            return Verdict::TooDeep;
        }
        reason = "the configuration file " + path + " is not valid OpenNI XML (" + e.displayText() + ")";
        return Verdict::NotXml;
    } catch (const std::exception& e) {
        reason = "the configuration file " + path + " is not valid OpenNI XML (" + e.what() + ")";
        return Verdict::NotXml;
    }
    return Verdict::Acceptable;
}

}  // namespace ConfigurationCheck
