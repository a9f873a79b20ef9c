/*
 * Checks the network settings a node depends on before it starts: that its advertised name leads
 * back to this machine, and that the master answers. The first check resolves the name and tries
 * to bind a socket to each result; the second polls until a deadline.
 */
#include "MasterReach.h"

#include <ros/master.h>
#include <ros/ros.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace MasterReach {

namespace {

// Whether `address` can be bound here: an address of one of this machine's interfaces.
bool isOwnAddress(const sockaddr* address, socklen_t length) {
    // A datagram socket is enough, as binding it needs no peer and sends nothing. When none can be
    // made, the address counts as not ours.
    const int probe = socket(address->sa_family, SOCK_DGRAM, 0);
    if (probe < 0) return false;
    sockaddr_storage copy{};
    std::memcpy(&copy, address, length);
    // Port 0 lets the system pick a free one, so a port in use cannot make an own address look
    // foreign.
    if (copy.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&copy)->sin_port = 0;
    if (copy.ss_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(&copy)->sin6_port = 0;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&copy), length) == 0;
    close(probe);
    return bound;
}

}  // namespace

std::string ownAddressProblem() {
    // As roscpp reads them: ROS_HOSTNAME where it is set, ROS_IP only where it is not.
    const char* ip = std::getenv("ROS_IP");
    const char* hostname = std::getenv("ROS_HOSTNAME");
    // An empty ROS_HOSTNAME counts as unset, so ROS_IP is then the one checked.
    const bool byIp = hostname == nullptr || *hostname == '\0';
    const char* name = byIp ? ip : hostname;
    if (name == nullptr || *name == '\0') return "";
    const std::string variable = byIp ? "ROS_IP" : "ROS_HOSTNAME";
    addrinfo hints{};
    hints.ai_socktype = SOCK_DGRAM;
    // Without a lookup, a host name put in ROS_IP fails here instead of being resolved.
    if (byIp) hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(name, nullptr, &hints, &found);
    if (status != 0) {
        return variable + "=" + name + (byIp ? " is not an IP address" : " does not resolve (" + std::string(gai_strerror(status)) + ")") +
               ": the other machines could not reach this node; set it to this machine's name or address on the "
               "network the master is on";
    }
    bool own = false;
    // A name may resolve to several addresses; one that belongs to this machine is enough.
    for (addrinfo* a = found; a != nullptr && !own; a = a->ai_next) own = isOwnAddress(a->ai_addr, a->ai_addrlen);
    freeaddrinfo(found);
    if (!own) {
        return variable + "=" + name + " is not an address of this machine: the other machines would reach " +
               "something else; set it to this machine's name or address on the network the master is on";
    }
    return "";
}

bool waitForMaster(double seconds, const std::function<bool()>& stopped) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (ros::master::check()) return true;
        // Tested after the check, so even a wait of 0 seconds asks the master once.
        if (std::chrono::steady_clock::now() >= end || stopped()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace MasterReach
