#pragma once
// A WebSocket server speaking the Foxglove WebSocket protocol (foxglove.websocket.v1), so
// Foxglove (or Lichtblick) shows the sensor live with no ROS anywhere: it says who it is
// (serverInfo), advertises the channels (FoxgloveChannels), takes subscribe and
// unsubscribe, and sends each subscribed channel's messages as binary frames (opcode 1,
// the subscription, the stamp, the CDR bytes). Defended as the browser view is: it listens
// on 127.0.0.1 unless told otherwise; requests reach its threads only once their header is
// whole (RequestReception); at most `maxClients` at once (more get 503); a client that
// takes nothing for `sendTimeoutMs` is dropped; with a token every request must carry it
// (?token=T).
#include "FoxgloveHub.h"

#include <RequestReception.h>

#include <Poco/ThreadPool.h>

#include <atomic>
#include <string>

struct FoxgloveServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8765;  // 0: any free port (see FoxgloveServer::port())
    std::string token;           // empty: none asked for
    int maxClients = 8;
    long sendTimeoutMs = 2000;
};

class FoxgloveServer {
public:
    FoxgloveServer(FoxgloveHub& hub, FoxgloveServerOptions options);
    ~FoxgloveServer();
    // Binds and starts serving; false with the reason in `error` (a port in use, say).
    bool start(std::string& error);
    // Stops taking requests and ends every client, within a bound.
    void stop();
    unsigned short port() const { return boundPort; }
    int clients() const { return connected; }
    int droppedClients() const { return dropped; }

private:
    FoxgloveHub& hub;
    FoxgloveServerOptions options;
    Poco::ThreadPool pool;
    RequestReception reception;
    bool started = false;
    unsigned short boundPort = 0;
    std::atomic<int> connected{0}, dropped{0};
    friend class FoxgloveSession;
    friend class FoxgloveSessionFactory;
};
