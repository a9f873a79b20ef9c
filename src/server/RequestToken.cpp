/*
 * Pulls the token out of a request's URI and compares it with the expected one.
 */
#include "RequestToken.h"

#include <Poco/Exception.h>
#include <Poco/URI.h>

namespace RequestToken {

std::string of(const std::string& uri) {
    try {
        for (const auto& parameter : Poco::URI(uri).getQueryParameters()) {
            // The first token parameter wins: ?token=a&token=b gives a.
            if (parameter.first == "token") return parameter.second;
        }
    } catch (const Poco::Exception&) {
    }
    return "";
}

bool matches(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    // Differences are ORed together, so the loop runs to the end wherever a mismatch lies.
    for (std::size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace RequestToken
