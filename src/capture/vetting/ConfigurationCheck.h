#pragma once
// What OpenNI's own XML loader cannot be trusted with: it aborts the process when the
// configuration path is a folder, overflows its stack on deeply nested elements, and
// crashes on a name with characters other than ASCII. A configuration is read once, with
// a real parser, before OpenNI sees it: only a readable regular file of sane size that is
// well-formed XML of bounded nesting, with names OpenNI can take, goes on to OpenNI. The
// same reading finds the recording the configuration plays, by OpenNI's own rule.
#include <Poco/SAX/ContentHandler.h>

#include <istream>
#include <string>
#include "core/LibraryPrivate.h"

namespace depthview DEPTHVIEW_PRIVATE {

namespace ConfigurationCheck {

// Hands the XML document in `in` to `handler`, element by element, without namespace
// processing; throws Poco's exceptions where the document is not well-formed.
void parse(std::istream& in, Poco::XML::ContentHandler& handler);

constexpr long kLargestFile = 1024 * 1024;
constexpr int kDeepestNesting = 64;

enum class Verdict { Acceptable, Missing, NotAFile, Unreadable, TooLarge, NotXml, TooDeep, UnsafeName };

struct Result {
    Verdict verdict = Verdict::Missing;
    // What is wrong, in a user's words, when the verdict is not Acceptable.
    std::string reason;
    // The file of the <Recording> OpenNI plays: the first <Recording> in the first
    // <ProductionNodes> of the root element (any other is ignored by OpenNI, and so here);
    // as written, so relative to the working directory as OpenNI takes it. Empty when none.
    std::string recording;
    // The document as it was read and checked, when Acceptable.
    std::string text;
};

Result check(const std::string& path);

}  // namespace ConfigurationCheck

}  // namespace depthview
