#pragma once
// The addresses to give a browser for the browser view: the one it listens on, or, where
// it listens on every address (0.0.0.0, ::), each of this machine's.
#include <string>
#include <vector>

namespace ServedAddresses {
// http://HOST:PORT/, an IPv6 host in brackets.
std::string url(const std::string& host, unsigned short port);
bool isWildcard(const std::string& host);
// Whether only this machine can reach `host` (127.x, ::1, localhost).
bool isLoopback(const std::string& host);
// This machine's addresses of the wildcard's family (both families for ::), loopback
// first; IPv6 link-local addresses are left out (a browser needs their interface too).
std::vector<std::string> machineAddresses(const std::string& wildcard);
}  // namespace ServedAddresses
