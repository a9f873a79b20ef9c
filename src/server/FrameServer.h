#pragma once
// The browser view's HTTP server (Poco's Net): "/" the page, "/depth.png" (the grey depth
// image, RGBA), "/depth16.png" (the raw depth, 16-bit grey, millimetres), "/colour.png",
// and the WebSocket "/stream", which pushes each new frame (raw; "/stream?compact=1", the
// page's, packed: FramePacking.h); with a ControlDesk, "POST /control?action=A" for the
// page's buttons (ControlDesk.h). Nothing else is served: no
// file, no path from a request. Safe on a shared network by default: it listens on
// 127.0.0.1 unless told otherwise; requests reach its threads only once their header is
// whole (RequestReception); it serves at most `maxStreams` streams and `maxRequests`
// other requests at once, each kind in slots of its own (more get 503); it drops a
// stream client that stops reading; and with a token it refuses every request that does
// not carry it (?token=T) before looking at anything else.
#include "ControlDesk.h"
#include "FrameHub.h"

#include "RequestReception.h"

#include <Poco/ThreadPool.h>

#include <atomic>
#include <memory>
#include <string>

struct FrameServerOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;  // 0: any free port (see FrameServer::port())
    std::string token;           // empty: none asked for
    int maxStreams = 8;
    int maxRequests = 8;
    // A stream client that takes nothing for this long while frames wait for it is dropped.
    long sendTimeoutMs = 2000;
    // The compact stream's colour (FramePacking.h); without it, colour goes raw there too.
    ColourEncoder encodeColour;
    // The page's buttons (pause, play, step; record and stop where allowed): carried out
    // by the desk's owner. Without one there is no /control.
    ControlDesk* controls = nullptr;
    bool recordingFromThePage = false;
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
    // Requests being served now, stream clients among them.
    int activeRequests() const { return active; }
    int streamingClients() const { return streaming; }
    // Clients dropped for not reading.
    int droppedClients() const { return dropped; }

private:
    FrameHub& hub;
    FrameServerOptions options;
    Poco::ThreadPool pool;
    RequestReception reception;
    bool started = false;
    unsigned short boundPort = 0;
    // Requests in the server's threads now (streams among them), streams, other requests,
    // and streams dropped.
    std::atomic<int> active{0}, streaming{0}, requests{0}, dropped{0};
    friend class FrameRequestHandlerFactory;
    friend class FrameRequestHandler;
};
