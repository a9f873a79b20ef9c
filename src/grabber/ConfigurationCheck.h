#pragma once
// What OpenNI's own XML loader cannot be trusted with: it aborts the process when the
// configuration path is a folder and overflows its stack on deeply nested elements. A
// configuration is read with a real parser first; only a regular file of sane size that
// is well-formed XML of bounded nesting goes on to OpenNI.
#include <Poco/SAX/ContentHandler.h>

#include <istream>
#include <string>

namespace ConfigurationCheck {

// Hands the XML document in `in` to `handler`, element by element, without namespace
// processing; throws Poco's exceptions where the document is not well-formed.
void parse(std::istream& in, Poco::XML::ContentHandler& handler);

constexpr long kLargestFile = 1024 * 1024;
constexpr int kDeepestNesting = 64;

enum class Verdict { Acceptable, Missing, NotAFile, TooLarge, NotXml, TooDeep };

// `reason` says what is wrong, in a user's words, when the verdict is not Acceptable.
Verdict check(const std::string& path, std::string& reason);

}  // namespace ConfigurationCheck
