#pragma once
// The browser view's front door: it listens, accepts every connection at once, and holds
// each one until its whole request header has arrived, watching all of them from one
// thread, so a client that sends its header slowly (one byte every few seconds, or
// never) holds no server thread. Only a connection whose header is whole goes on to
// Poco's HTTP server threads. Bounds, each answered with a status line and a close:
//   - the header must arrive within kHeaderDeadline (408);
//   - at most kMostWaitingPerAddress connections of one remote address wait at once, and
//     kMostWaitingPerNetwork of one network (an IPv4 /24, an IPv6 /64); more are refused
//     (503);
//   - at most kMostWaiting in all: a connection beyond that makes room by ending the one
//     that has waited longest for its header (503), so a crowd from many networks never
//     shuts out a client that sends its request at once;
//   - a header over kLargestHeader bytes (400), a request line that is not HTTP/1.0 or
//     HTTP/1.1 (400 without a version, 505 for another).
// The port is bound without SO_REUSEPORT, so a second server on a taken port fails to
// start instead of sharing its requests.
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/TCPServerDispatcher.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

class RequestReception {
public:
    static constexpr std::chrono::milliseconds kHeaderDeadline{3000};
    static constexpr int kMostWaitingPerAddress = 16;
    static constexpr int kMostWaitingPerNetwork = 64;
    static constexpr int kMostWaiting = 512;
    static constexpr std::size_t kLargestHeader = 16384;

    // Binds `address`:`port` (0: any free port); false with the reason in `error`.
    bool open(const std::string& address, unsigned short port, std::string& error);
    unsigned short port() const { return boundPort; }
    // The HTTP server's settings both servers run with: `maxThreads` threads, one request
    // a connection, short idle times so stopping stays prompt.
    static Poco::Net::HTTPServerParams::Ptr serverParams(int maxThreads);
    // Hands whole requests to Poco's HTTP server connections, on threads of `pool`.
    void start(Poco::Net::HTTPRequestHandlerFactory::Ptr handlers, Poco::Net::HTTPServerParams::Ptr params,
               Poco::ThreadPool& pool);
    // Stops taking connections, closes every waiting one and stops handing any on.
    void stop();
    ~RequestReception();

private:
    void run();

    Poco::Net::ServerSocket listener;
    unsigned short boundPort = 0;
    Poco::Net::TCPServerDispatcher* dispatcher = nullptr;  // reference-counted by Poco
    std::thread thread;
    std::atomic<bool> stopping{false};
};
