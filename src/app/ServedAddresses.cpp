/*
 * Describes listening addresses to the user: as a URL, as loopback or wildcard, as the list of
 * this machine's own, and as a logged notice. The tests on a host compare its text and look up no
 * name.
 */
#include "ServedAddresses.h"

#include <ofLog.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>

namespace ServedAddresses {

std::string url(const std::string& host, unsigned short port) {
    // Names and IPv4 addresses hold no colon, so one marks IPv6, whose own colons would otherwise
    // run into the port's.
    const bool v6 = host.find(':') != std::string::npos;
    return "http://" + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port) + "/";
}

bool isLoopback(const std::string& host) { return host.rfind("127.", 0) == 0 || host == "::1" || host == "localhost"; }

bool isWildcard(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

std::vector<std::string> machineAddresses(const std::string& wildcard) {
    std::vector<std::string> loopback, others;
    ifaddrs* list = nullptr;
    // On failure there is no list to free, and the caller gets an empty result.
    if (getifaddrs(&list) != 0) return {};
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface may come without an address, which must be ruled out before its family is
        // read.
        if (entry->ifa_addr == nullptr || !(entry->ifa_flags & IFF_UP)) continue;
        char text[INET6_ADDRSTRLEN] = {};
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, text, sizeof text);
        } else if (family == AF_INET6 && wildcard == "::") {
            const in6_addr& address = reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr;
            if (IN6_IS_ADDR_LINKLOCAL(&address)) continue;
            inet_ntop(AF_INET6, &address, text, sizeof text);
        } else {
            continue;
        }
        std::vector<std::string>& into = (entry->ifa_flags & IFF_LOOPBACK) ? loopback : others;
        // An address found on two interfaces is listed once, in the order first seen.
        if (std::find(into.begin(), into.end(), text) == into.end()) into.emplace_back(text);
    }
    freeifaddrs(list);
    loopback.insert(loopback.end(), others.begin(), others.end());
    return loopback;
}

void noticeIfReachable(const std::string& host, unsigned short port, bool token, const std::string& what) {
    // A wildcard is not loopback, so it gets the notice too.
    if (isLoopback(host)) return;
    ofLogNotice("depthview") << what << "listening on " << host << ", not only on this machine: anyone who can reach "
                             << "port " << port << " can watch the sensor"
                             << (token ? " with the token" : " (--token-file PATH asks for a token)");
}

}  // namespace ServedAddresses
