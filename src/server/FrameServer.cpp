#include "FrameServer.h"

#include "BrowserPage.h"
#include "RequestToken.h"
#include "StreamWriter.h"

#include <ofImage.h>
#include <ofLog.h>
#include <ofPixels.h>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

const char* const kLogName = "depthview";
// How long a streaming client's thread waits for a frame before it looks at its socket again.
// How long a stream waits for a frame before it looks at its client again: a client
// that has gone is noticed, and its slot freed, within this.
constexpr long kFrameWaitMs = 10;
// How long a stream request waits for a slot that a departing client still holds.
constexpr long kSlotGraceMs = 200;
// How long a control request waits for the program to carry it out.
constexpr long kControlWaitMs = 3000;

using Poco::Net::HTTPResponse;

void sendText(Poco::Net::HTTPServerResponse& response, HTTPResponse::HTTPStatus status, const std::string& text) {
    response.setStatusAndReason(status);
    response.setContentType("text/plain; charset=utf-8");
    response.set("Cache-Control", "no-store");
    response.sendBuffer(text.data(), text.size());
}

// Counts a request into one kind of slot for as long as it is served.
struct Slot {
    explicit Slot(std::atomic<int>& counter) : taken(counter), count(++counter) {}
    ~Slot() { --taken; }
    std::atomic<int>& taken;
    const int count;
};

}  // namespace

class FrameRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit FrameRequestHandler(FrameServer& owner) : server(owner) {}
    ~FrameRequestHandler() override { --server.active; }

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        // Without its token a request learns nothing, not even which methods or paths exist.
        Poco::URI uri;
        bool readable = true;
        try {
            uri = Poco::URI(request.getURI());
        } catch (const Poco::Exception&) {
            readable = false;
        }
        if (!server.options.token.empty() && !(readable && RequestToken::matches(RequestToken::of(request.getURI()), server.options.token))) {
            sendText(response, HTTPResponse::HTTP_FORBIDDEN, "this depthview asks for its token: add ?token=... to the address\n");
            return;
        }
        if (!readable) {
            sendText(response, HTTPResponse::HTTP_BAD_REQUEST, "bad request\n");
            return;
        }
        const std::string path = uri.getPath();
        if (path == "/control" && server.options.controls != nullptr) {
            control(request, response, uri);
            return;
        }
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET) {
            response.set("Allow", "GET");
            sendText(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "only GET\n");
            return;
        }
        if (path == "/stream") {
            bool compact = false;
            for (const auto& parameter : uri.getQueryParameters()) compact = compact || (parameter.first == "compact" && parameter.second == "1");
            stream(request, response, compact);
            return;
        }
        // Requests other than streams have slots of their own: streams never take them all.
        Slot slot(server.requests);
        if (slot.count > server.options.maxRequests) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE,
                     "depthview serves " + std::to_string(server.options.maxRequests) + " requests at once; try again later\n");
            return;
        }
        if (path == "/") {
            response.setContentType("text/html; charset=utf-8");
            response.set("Cache-Control", "no-store");
            response.set("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
            response.sendBuffer(browserPage().data(), browserPage().size());
        } else if (path == "/depth.png" || path == "/depth16.png" || path == "/colour.png") {
            sendImage(path, response);
        } else {
            sendText(response, HTTPResponse::HTTP_NOT_FOUND, "not here: depthview serves /, /depth.png, /depth16.png, /colour.png and /stream\n");
        }
    }

private:
    // POST /control?action=A: the page's buttons. A request from another site's page
    // cannot carry the X-Depthview-Control header without the browser first asking this
    // server, which never allows it; so only this page (or a program) can press them.
    void control(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, const Poco::URI& uri) {
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_POST) {
            response.set("Allow", "POST");
            sendText(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "only POST\n");
            return;
        }
        if (request.get("X-Depthview-Control", "") != "1") {
            sendText(response, HTTPResponse::HTTP_FORBIDDEN, "a control request carries X-Depthview-Control: 1\n");
            return;
        }
        std::string action;
        for (const auto& parameter : uri.getQueryParameters()) {
            if (parameter.first == "action") action = parameter.second;
        }
        if (!ControlDesk::known(action)) {
            sendText(response, HTTPResponse::HTTP_BAD_REQUEST, "the actions are pause, play, step, record and stop\n");
            return;
        }
        if ((action == "record" || action == "stop") && !server.options.recordingFromThePage) {
            sendText(response, HTTPResponse::HTTP_FORBIDDEN,
                     "recording from the page needs a token where depthview serves beyond this machine "
                     "(--token-file)\n");
            return;
        }
        Slot slot(server.requests);
        if (slot.count > server.options.maxRequests) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE, "too many requests at once; try again later\n");
            return;
        }
        const ControlDesk::Answer answer = server.options.controls->ask(action, kControlWaitMs);
        sendText(response, answer.done ? HTTPResponse::HTTP_OK : HTTPResponse::HTTP_CONFLICT, answer.text + "\n");
    }

    void sendImage(const std::string& path, Poco::Net::HTTPServerResponse& response) {
        const std::shared_ptr<const ServedFrame> frame = server.hub.newest();
        std::string png;
        bool encoded = false;
        const DepthFrame* depth = frame ? frame->depth() : nullptr;
        const ColourFrame* colour = frame ? frame->colour() : nullptr;
        if (colour != nullptr && path == "/colour.png") {
            encoded = ofEncodePng(colour->rgb, png);
        } else if (depth != nullptr && path == "/depth.png") {
            encoded = ofEncodePng(depth->image, png);
        } else if (depth != nullptr && path == "/depth16.png") {
            encoded = ofEncodePng(depth->millimetres, png);
        }
        if (!encoded) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE, "no frame of that stream yet\n");
            return;
        }
        response.setContentType("image/png");
        response.set("Cache-Control", "no-store");
        response.set("X-Depthview-Frame", std::to_string(path == "/colour.png" ? colour->frameId : depth->frameId));
        response.sendBuffer(png.data(), png.size());
    }

    void stream(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response, bool compact) {
        Slot slot(server.streaming);
        // A client that has just gone holds its slot until its thread sees it (within a
        // frame wait); a reconnecting browser waits that long rather than get a 503.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSlotGraceMs);
        while (server.streaming.load() > server.options.maxStreams && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (server.streaming.load() > server.options.maxStreams) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE,
                     "depthview streams to " + std::to_string(server.options.maxStreams) + " clients at once; try again later\n");
            return;
        }
        std::unique_ptr<Poco::Net::WebSocket> socket;
        try {
            socket = std::make_unique<Poco::Net::WebSocket>(request, response);
        } catch (const Poco::Exception&) {
            if (!response.sent()) sendText(response, HTTPResponse::HTTP_BAD_REQUEST, "/stream is a WebSocket\n");
            return;
        }
        socket->setReceiveTimeout(Poco::Timespan(1000 * 1000));
        // Poco's own sends (a pong) on a full socket give up, as a stalled client is dropped.
        socket->setSendTimeout(Poco::Timespan(server.options.sendTimeoutMs * 1000));
        StreamWriter writer(socket->impl()->sockfd(), std::chrono::milliseconds(server.options.sendTimeoutMs));
        const auto stopping = [this] { return server.hub.isClosed(); };
        std::uint64_t sent = 0;
        char incoming[1024];
        bool stalled = false;
        try {
            while (!server.hub.isClosed() && !stalled) {
                // What the page sends (a close, a ping) is read; nothing else is expected.
                while (socket->poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
                    int flags = 0;
                    const int n = socket->receiveFrame(incoming, sizeof incoming, flags);
                    const int opcode = flags & Poco::Net::WebSocket::FRAME_OP_BITMASK;
                    if (n <= 0 || opcode == Poco::Net::WebSocket::FRAME_OP_CLOSE) throw Poco::Net::ConnectionResetException("closed");
                    if (opcode == Poco::Net::WebSocket::FRAME_OP_PING) {
                        socket->sendFrame(incoming, n, Poco::Net::WebSocket::FRAME_FLAG_FIN | Poco::Net::WebSocket::FRAME_OP_PONG);
                    }
                }
                if (writer.stalled()) {
                    stalled = true;
                    break;
                }
                const std::shared_ptr<const ServedFrame> frame = server.hub.waitNewer(sent, kFrameWaitMs);
                if (!frame) continue;
                const PackedFrame* packed = compact ? &frame->packed(server.options.encodeColour) : nullptr;
                const StreamWriter::Result result = writer.send(*frame, packed, stopping);
                if (result == StreamWriter::Result::Closed) throw Poco::Net::ConnectionResetException("closed");
                stalled = result == StreamWriter::Result::Stalled;
                sent = frame->sequence;
            }
            if (!stalled) socket->shutdown();
        } catch (const Poco::Exception&) {
            // The browser went away.
        }
        if (stalled) {
            ++server.dropped;
            ofLogNotice(kLogName) << "a browser took no frame for " << server.options.sendTimeoutMs
                                  << " ms: it is dropped";
        }
    }

    FrameServer& server;
};

class FrameRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit FrameRequestHandlerFactory(FrameServer& owner) : server(owner) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        ++server.active;  // the handler counts itself out
        return new FrameRequestHandler(server);
    }

private:
    FrameServer& server;
};

FrameServer::FrameServer(FrameHub& frames, FrameServerOptions chosen)
    : hub(frames), options(std::move(chosen)), pool(2, options.maxStreams + options.maxRequests + 4) {}

FrameServer::~FrameServer() { stop(); }

bool FrameServer::start(std::string& error) {
    if (!reception.open(options.address, options.port, error)) return false;
    boundPort = reception.port();
    // A thread for every stream and every other request, and a few for the refused; the
    // reception hands over only requests whose header is whole.
    const auto params = RequestReception::serverParams(options.maxStreams + options.maxRequests + 4);
    reception.start(new FrameRequestHandlerFactory(*this), params, pool);
    started = true;
    return true;
}

void FrameServer::stop() {
    if (!started) return;
    started = false;
    hub.close();  // streaming clients end their loops
    reception.stop();
    pool.joinAll();
}
