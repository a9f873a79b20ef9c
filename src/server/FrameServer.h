#pragma once
// The browser view's HTTP server (Poco's Net): "/" the page, "/depth.png" (the grey depth
// image, RGBA), "/depth16.png" (the raw depth, 16-bit grey, millimetres), "/colour.png",
// and the WebSocket "/stream", which pushes each new frame. Nothing else is served: no
// file, no path from a request. Safe on a shared network by default: it listens on
// 127.0.0.1 unless told otherwise, takes at most `maxClients` requests at once (more get
// 503), bounds request headers, drops a client that stops reading, and with a token
// refuses every request that does not carry it (?token=T).
#include "FrameHub.h"

#include <Poco/Net/HTTPServer.h>
#include <Poco/ThreadPool.h>

#include <atomic>
#include <memory>
#include <string>

struct FrameServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port (see FrameServer::port())
    std::string token;           // empty: none asked for
    int maxClients = 8;
    // A client whose socket takes no more for this long is dropped.
    long sendTimeoutMs = 2000;
};

class FrameServer {
public:
    FrameServer(FrameHub& hub, FrameServerOptions options);
    ~FrameServer();
    // Binds and starts serving; false with the reason in `error` (a port in use, say).
    bool start(std::string& error);
    // Stops taking requests and ends every client, within a bound.
    void stop();
    unsigned short port() const { return boundPort; }
    // Requests being served now, WebSocket clients among them.
    int activeRequests() const { return active; }
    int streamingClients() const { return streaming; }
    // Clients dropped for not reading.
    int droppedClients() const { return dropped; }

    struct Counters;

private:
    FrameHub& hub;
    FrameServerOptions options;
    Poco::ThreadPool pool;
    std::unique_ptr<Poco::Net::HTTPServer> server;
    unsigned short boundPort = 0;
    std::atomic<int> active{0}, streaming{0}, dropped{0};
    friend class FrameRequestHandlerFactory;
    friend class FrameRequestHandler;
};
