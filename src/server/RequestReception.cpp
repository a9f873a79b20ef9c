#include "RequestReception.h"

#include <Poco/Net/HTTPServerConnectionFactory.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

// How often the thread looks at the stop flag and the deadlines when nothing arrives.
constexpr int kPollMs = 100;

struct Waiting {
    Poco::Net::StreamSocket socket;
    std::string address, prefix;
    std::chrono::steady_clock::time_point deadline;
};

// The network an address is in, as one user is likely to hold it: an IPv4 /24 (an IPv6
// address that carries an IPv4 one counts as that), an IPv6 /64.
std::string prefixOf(const std::string& address) {
    in6_addr six{};
    if (inet_pton(AF_INET6, address.c_str(), &six) == 1) {
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(six.s6_addr, mapped, sizeof mapped) == 0) {
            return std::to_string(six.s6_addr[12]) + "." + std::to_string(six.s6_addr[13]) + "." + std::to_string(six.s6_addr[14]);
        }
        char text[INET6_ADDRSTRLEN] = {};
        in6_addr network = six;
        std::memset(network.s6_addr + 8, 0, 8);
        inet_ntop(AF_INET6, &network, text, sizeof text);
        return std::string(text) + "/64";
    }
    return address.substr(0, address.rfind('.'));
}

// A status line and nothing more, sent without waiting: the connection is closed after it.
void refuse(Poco::Net::StreamSocket& socket, const char* status) {
    const int fd = socket.impl()->sockfd();
    const std::string reply = std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    // Closing with the request still unread would reset the connection, and the client
    // could lose the reply: what has come is read first.
    char discard[4096];
    for (int i = 0; i < 8 && ::recv(fd, discard, sizeof discard, MSG_DONTWAIT) > 0; ++i) {
    }
    ::shutdown(fd, SHUT_WR);
    try {
        socket.close();
    } catch (const Poco::Exception&) {
    }
}

enum class Header { Incomplete, Whole, TooLarge, NoVersion, OtherVersion, Closed };

// Looks at what has arrived without taking it off the socket: Poco's server reads the
// request itself.
Header peekHeader(Poco::Net::StreamSocket& socket) {
    static thread_local std::vector<char> buffer(RequestReception::kLargestHeader + 1);
    const ssize_t n = ::recv(socket.impl()->sockfd(), buffer.data(), buffer.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n == 0) return Header::Closed;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? Header::Incomplete : Header::Closed;
    const std::string seen(buffer.data(), static_cast<std::size_t>(n));
    const std::size_t end = seen.find("\r\n\r\n");
    if (end == std::string::npos) {
        return static_cast<std::size_t>(n) > RequestReception::kLargestHeader ? Header::TooLarge : Header::Incomplete;
    }
    // METHOD SP TARGET SP HTTP/1.x
    const std::string line = seen.substr(0, seen.find("\r\n"));
    const std::size_t lastSpace = line.rfind(' ');
    if (lastSpace == std::string::npos || line.find(' ') == lastSpace || line.compare(lastSpace + 1, 5, "HTTP/") != 0) {
        return Header::NoVersion;
    }
    const std::string version = line.substr(lastSpace + 1);
    return version == "HTTP/1.1" || version == "HTTP/1.0" ? Header::Whole : Header::OtherVersion;
}

}  // namespace

bool RequestReception::open(const std::string& address, unsigned short port, std::string& error) {
    try {
        const Poco::Net::SocketAddress where(address, port);
        // SO_REUSEADDR only: a port another server holds is refused, not shared.
        if (where.family() == Poco::Net::SocketAddress::IPv6) {
            listener.bind6(where, true, false, true);
        } else {
            listener.bind(where, true, false);
        }
        listener.listen(128);
        boundPort = listener.address().port();
    } catch (const Poco::Exception& e) {
        error = e.displayText();
        return false;
    }
    return true;
}

void RequestReception::start(Poco::Net::HTTPRequestHandlerFactory::Ptr handlers, Poco::Net::HTTPServerParams::Ptr params,
                             Poco::ThreadPool& pool) {
    dispatcher = new Poco::Net::TCPServerDispatcher(new Poco::Net::HTTPServerConnectionFactory(params, handlers), pool, params);
    thread = std::thread([this] { run(); });
}

void RequestReception::stop() {
    stopping = true;
    if (thread.joinable()) thread.join();
    if (dispatcher != nullptr) {
        dispatcher->stop();
        dispatcher->release();
        dispatcher = nullptr;
    }
}

RequestReception::~RequestReception() { stop(); }

void RequestReception::run() {
    std::vector<Waiting> waiting;  // in the order they came
    std::map<std::string, int> perAddress, perPrefix;
    std::vector<pollfd> watched;
    auto forget = [&](std::size_t i) {
        if (--perAddress[waiting[i].address] == 0) perAddress.erase(waiting[i].address);
        if (--perPrefix[waiting[i].prefix] == 0) perPrefix.erase(waiting[i].prefix);
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
    };
    listener.setBlocking(false);
    while (!stopping) {
        watched.assign(1, pollfd{listener.impl()->sockfd(), POLLIN, 0});
        for (const Waiting& w : waiting) watched.push_back(pollfd{w.socket.impl()->sockfd(), POLLIN, 0});
        if (::poll(watched.data(), watched.size(), kPollMs) < 0 && errno != EINTR) break;
        // Headers first, so a request that has come is served before anyone is made room for.
        const auto now = std::chrono::steady_clock::now();
        // Backwards, so erasing keeps the indices of the ones still to look at.
        for (std::size_t i = waiting.size(); i-- > 0;) {
            const short events = watched[i + 1].revents;
            Header header = Header::Incomplete;
            if (events & (POLLIN | POLLHUP | POLLERR)) header = peekHeader(waiting[i].socket);
            switch (header) {
                case Header::Whole: {
                    Poco::Net::StreamSocket socket = waiting[i].socket;
                    forget(i);
                    dispatcher->enqueue(socket);
                    continue;
                }
                case Header::TooLarge: refuse(waiting[i].socket, "400 Bad Request"); forget(i); continue;
                case Header::NoVersion: refuse(waiting[i].socket, "400 Bad Request"); forget(i); continue;
                case Header::OtherVersion: refuse(waiting[i].socket, "505 HTTP Version Not Supported"); forget(i); continue;
                case Header::Closed: waiting[i].socket.close(); forget(i); continue;
                case Header::Incomplete: break;
            }
            if (now >= waiting[i].deadline) {
                refuse(waiting[i].socket, "408 Request Timeout");
                forget(i);
            }
        }
        // New connections: every one is accepted at once, so none waits in the backlog.
        if (watched[0].revents & POLLIN) {
            for (;;) {
                Poco::Net::SocketAddress from;
                Poco::Net::StreamSocket socket;
                try {
                    socket = listener.acceptConnection(from);
                } catch (const Poco::Exception&) {
                    // Nothing more to accept now; or no file descriptor is left, when the
                    // listener stays ready and a pause keeps this from spinning.
                    if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    break;
                }
                const std::string address = from.host().toString();
                const std::string prefix = prefixOf(address);
                const auto countOf = [](std::map<std::string, int>& counts, const std::string& key) {
                    const auto found = counts.find(key);
                    return found == counts.end() ? 0 : found->second;
                };
                if (countOf(perAddress, address) >= kMostWaitingPerAddress || countOf(perPrefix, prefix) >= kMostWaitingPerNetwork) {
                    refuse(socket, "503 Service Unavailable");
                    continue;
                }
                // Full: the one that has waited longest for its header makes room, so a
                // crowd of slow clients from many networks never shuts a prompt one out.
                if (static_cast<int>(waiting.size()) >= kMostWaiting) {
                    refuse(waiting.front().socket, "503 Service Unavailable");
                    forget(0);
                }
                ++perAddress[address];
                ++perPrefix[prefix];
                waiting.push_back({socket, address, prefix, std::chrono::steady_clock::now() + kHeaderDeadline});
            }
        }
    }
    for (Waiting& w : waiting) w.socket.close();
    listener.close();
}

Poco::Net::HTTPServerParams::Ptr RequestReception::serverParams(int maxThreads) {
    auto* params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(maxThreads);
    params->setMaxQueued(64);
    params->setTimeout(Poco::Timespan(5, 0));
    // One request a connection: a second one would be read by a server thread, at the
    // client's pace.
    params->setKeepAlive(false);
    // A dispatcher thread that missed the stop's wake-up sleeps out its idle time
    // before it sees the stop (10 s by default): kept short, stopping stays prompt.
    params->setThreadIdleTime(Poco::Timespan(0, 250 * 1000));
    return params;
}
