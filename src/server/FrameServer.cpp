#include "FrameServer.h"

#include "BrowserPage.h"
#include "FrameMessage.h"

#include <ofImage.h>
#include <ofLog.h>
#include <ofPixels.h>

#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/URI.h>

#include <chrono>
#include <cstring>

namespace {

const char* const kLogName = "depthview";
// How long a streaming client's thread waits for a frame before it looks at its socket again.
constexpr long kFrameWaitMs = 100;

using Poco::Net::HTTPResponse;

void sendText(Poco::Net::HTTPServerResponse& response, HTTPResponse::HTTPStatus status, const std::string& text) {
    response.setStatusAndReason(status);
    response.setContentType("text/plain; charset=utf-8");
    response.set("Cache-Control", "no-store");
    response.sendBuffer(text.data(), text.size());
}

std::string tokenOf(const Poco::URI& uri) {
    for (const auto& parameter : uri.getQueryParameters()) {
        if (parameter.first == "token") return parameter.second;
    }
    return "";
}

// Compares without leaking through its time how much of the token matched.
bool sameToken(const std::string& given, const std::string& expected) {
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < given.size(); ++i) difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace

class FrameRequestHandler : public Poco::Net::HTTPRequestHandler {
public:
    explicit FrameRequestHandler(FrameServer& owner) : server(owner) {}
    ~FrameRequestHandler() override { --server.active; }

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        if (server.active > server.options.maxClients) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE,
                     "depthview serves " + std::to_string(server.options.maxClients) + " clients at once; try again later\n");
            return;
        }
        Poco::URI uri;
        try {
            uri = Poco::URI(request.getURI());
        } catch (const Poco::Exception&) {
            sendText(response, HTTPResponse::HTTP_BAD_REQUEST, "bad request\n");
            return;
        }
        if (request.getMethod() != Poco::Net::HTTPRequest::HTTP_GET) {
            response.set("Allow", "GET");
            sendText(response, HTTPResponse::HTTP_METHOD_NOT_ALLOWED, "only GET\n");
            return;
        }
        if (!server.options.token.empty() && !sameToken(tokenOf(uri), server.options.token)) {
            sendText(response, HTTPResponse::HTTP_FORBIDDEN, "this depthview asks for its token: add ?token=... to the address\n");
            return;
        }
        const std::string path = uri.getPath();
        if (path == "/") {
            response.setContentType("text/html; charset=utf-8");
            response.set("Cache-Control", "no-store");
            response.set("Content-Security-Policy", "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
            response.sendBuffer(browserPage().data(), browserPage().size());
        } else if (path == "/depth.png" || path == "/depth16.png" || path == "/colour.png") {
            sendImage(path, response);
        } else if (path == "/stream") {
            stream(request, response);
        } else {
            sendText(response, HTTPResponse::HTTP_NOT_FOUND, "not here: depthview serves /, /depth.png, /depth16.png, /colour.png and /stream\n");
        }
    }

private:
    void sendImage(const std::string& path, Poco::Net::HTTPServerResponse& response) {
        const std::shared_ptr<const ServedFrame> frame = server.hub.newest();
        std::string png;
        bool encoded = false;
        if (frame && path == "/colour.png" && !frame->colour.empty()) {
            ofPixels_<unsigned char> pixels;
            pixels.setFromPixels(frame->colour.data(), frame->colourWidth, frame->colourHeight, OF_IMAGE_COLOR);
            encoded = ofEncodePng(pixels, png);
        } else if (frame && path == "/depth.png" && !frame->depthImage.empty()) {
            ofPixels_<unsigned char> pixels;
            pixels.setFromPixels(frame->depthImage.data(), frame->depthWidth, frame->depthHeight, OF_IMAGE_COLOR_ALPHA);
            encoded = ofEncodePng(pixels, png);
        } else if (frame && path == "/depth16.png" && !frame->depth.empty()) {
            ofPixels_<unsigned short> pixels;
            pixels.setFromPixels(frame->depth.data(), frame->depthWidth, frame->depthHeight, 1);
            encoded = ofEncodePng(pixels, png);
        }
        if (!encoded) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE, "no frame of that stream yet\n");
            return;
        }
        response.setContentType("image/png");
        response.set("Cache-Control", "no-store");
        response.set("X-Depthview-Frame", std::to_string(path == "/colour.png" ? frame->colourFrameId : frame->depthFrameId));
        response.sendBuffer(png.data(), png.size());
    }

    void stream(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) {
        std::unique_ptr<Poco::Net::WebSocket> socket;
        try {
            socket = std::make_unique<Poco::Net::WebSocket>(request, response);
        } catch (const Poco::Exception&) {
            if (!response.sent()) sendText(response, HTTPResponse::HTTP_BAD_REQUEST, "/stream is a WebSocket\n");
            return;
        }
        ++server.streaming;
        socket->setSendTimeout(Poco::Timespan(server.options.sendTimeoutMs * 1000));
        socket->setReceiveTimeout(Poco::Timespan(1000 * 1000));
        std::uint64_t sent = 0;
        char incoming[1024];
        try {
            while (!server.hub.isClosed()) {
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
                const std::shared_ptr<const ServedFrame> frame = server.hub.waitNewer(sent, kFrameWaitMs);
                if (!frame) continue;
                const std::string message = FrameMessage::encode(*frame);
                const auto sending = std::chrono::steady_clock::now();
                try {
                    socket->sendFrame(message.data(), static_cast<int>(message.size()), Poco::Net::WebSocket::FRAME_BINARY);
                } catch (const Poco::Exception&) {
                    // A send that gave up after the timeout is a client that stopped reading.
                    const auto waited = std::chrono::steady_clock::now() - sending;
                    if (waited >= std::chrono::milliseconds(server.options.sendTimeoutMs - 100)) throw Poco::TimeoutException("send");
                    throw;
                }
                sent = frame->sequence;
            }
            socket->shutdown();
        } catch (const Poco::TimeoutException&) {
            ++server.dropped;
            ofLogNotice(kLogName) << "a browser stopped taking frames for " << server.options.sendTimeoutMs
                                  << " ms: it is dropped";
        } catch (const Poco::Exception&) {
            // The browser went away.
        }
        --server.streaming;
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
    : hub(frames), options(std::move(chosen)), pool(2, options.maxClients + 4) {}

FrameServer::~FrameServer() { stop(); }

bool FrameServer::start(std::string& error) {
    try {
        Poco::Net::ServerSocket socket(Poco::Net::SocketAddress(options.address, options.port));
        boundPort = socket.address().port();
        auto* params = new Poco::Net::HTTPServerParams;
        // Threads for every client and the few refused beyond them; a short queue.
        params->setMaxThreads(options.maxClients + 4);
        params->setMaxQueued(options.maxClients);
        params->setTimeout(Poco::Timespan(5, 0));
        params->setKeepAlive(true);
        params->setKeepAliveTimeout(Poco::Timespan(5, 0));
        params->setMaxKeepAliveRequests(1000);
        // A dispatcher thread that missed the stop's wake-up sleeps out its idle time
        // before it sees the stop (10 s by default): kept short, stopping stays prompt.
        params->setThreadIdleTime(Poco::Timespan(0, 250 * 1000));
        server = std::make_unique<Poco::Net::HTTPServer>(new FrameRequestHandlerFactory(*this), pool, socket, params);
        server->start();
    } catch (const Poco::Exception& e) {
        error = e.displayText();
        return false;
    }
    return true;
}

void FrameServer::stop() {
    if (!server) return;
    hub.close();  // streaming clients end their loops
    server->stopAll(true);
    pool.joinAll();
    server.reset();
}
