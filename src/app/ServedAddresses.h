#pragma once
// The addresses the servers (the browser view, Foxglove) listen on, as a user is told of
// them: the one given, or, where they listen on every address (0.0.0.0, ::), each of this
// machine's; and whether other machines can reach them.
#include <string>
#include <vector>

namespace ServedAddresses {
// http://HOST:PORT/, an IPv6 host in brackets.
std::string url(const std::string& host, unsigned short port);
bool isWildcard(const std::string& host);
// Whether only this machine can reach `host` (127.x, ::1, localhost).
bool isLoopback(const std::string& host);
// Where `host` is not this machine's loopback: the notice that anyone who reaches `port`
// can watch the sensor (and whether a token guards it), logged under "depthview" with
// `what` before it ("" or "Foxglove: ").
void noticeIfReachable(const std::string& host, unsigned short port, bool token, const std::string& what = "");
// This machine's addresses of the wildcard's family (both families for ::), loopback
// first; IPv6 link-local addresses are left out (a browser needs their interface too).
std::vector<std::string> machineAddresses(const std::string& wildcard);
}  // namespace ServedAddresses
