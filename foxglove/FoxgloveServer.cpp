/*
 * Turns each HTTP request into a session that checks it, upgrades it to a WebSocket and then runs
 * on its own pool thread until the client leaves or the hub closes. A session first sends
 * serverInfo and the channel list, then alternates between reading client requests and sending the
 * hub's newest batch. Its subscriptions belong to its thread alone; what sessions share is the
 * hub, the options and the atomic client counters. start() must succeed before stop() does
 * anything, and stop() closes the hub first so that the sessions finish.
 */
#include "FoxgloveServer.h"

#include <RequestToken.h>
#include <ofLog.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace {

const char* const kLogName = "depthview";
const char* const kSubprotocol = "foxglove.websocket.v1";
// How long a client's thread waits for messages before it looks at its socket again.
constexpr long kBatchWaitMs = 10;
// The largest message a client may send (subscriptions are short JSON).
constexpr int kLargestClientMessage = 65536;

using Poco::Net::HTTPResponse;
using Poco::Net::WebSocket;

void sendText(Poco::Net::HTTPServerResponse& response, HTTPResponse::HTTPStatus status, const std::string& text) {
    response.setStatusAndReason(status);
    response.setContentType("text/plain; charset=utf-8");
    response.sendBuffer(text.data(), text.size());
}

// The header may offer several protocols separated by commas, so each is compared without its
// surrounding spaces: in "other, foxglove.websocket.v1" the second piece begins with a space and
// still matches. A piece of spaces alone is passed over.
bool asksFor(const Poco::Net::HTTPServerRequest& request, const std::string& protocol) {
    std::istringstream offered(request.get("Sec-WebSocket-Protocol", ""));
    for (std::string each; std::getline(offered, each, ',');) {
        const std::size_t start = each.find_first_not_of(' '), end = each.find_last_not_of(' ');
        if (start != std::string::npos && each.substr(start, end - start + 1) == protocol) return true;
    }
    return false;
}

std::string json(const Poco::JSON::Object& object) {
    std::ostringstream out;
    object.stringify(out);
    return out.str();
}

std::string serverInfo() {
    Poco::JSON::Object info;
    info.set("op", "serverInfo");
    info.set("name", "depthview");
    // Left empty because take() handles nothing beyond subscribe and unsubscribe.
    info.set("capabilities", Poco::JSON::Array());
    Poco::JSON::Array encodings;
    encodings.add("cdr");
    info.set("supportedEncodings", encodings);
    info.set("metadata", Poco::JSON::Object());
    return json(info);
}

std::string advertisement() {
    Poco::JSON::Array channels;
    for (const FoxgloveChannel& c : FoxgloveChannels::all()) {
        Poco::JSON::Object channel;
        // The client sends this id back as channelId when it subscribes, and take() uses it as the
        // hub's channel index.
        channel.set("id", c.id);
        channel.set("topic", c.topic);
        channel.set("encoding", "cdr");
        channel.set("schemaName", c.schemaName);
        channel.set("schema", c.schema);
        channel.set("schemaEncoding", "ros2msg");
        channels.add(channel);
    }
    Poco::JSON::Object advertise;
    advertise.set("op", "advertise");
    advertise.set("channels", channels);
    return json(advertise);
}

}  // namespace

// One client: its subscriptions, and its messages sent from its own thread.
class FoxgloveSession : public Poco::Net::HTTPRequestHandler {
public:
    explicit FoxgloveSession(FoxgloveServer& owner) : server(owner) {}

    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override {
        if (!server.options.token.empty() && !RequestToken::matches(RequestToken::of(request.getURI()), server.options.token)) {
            sendText(response, HTTPResponse::HTTP_FORBIDDEN, "this depthview asks for its token: add ?token=... to the address\n");
            return;
        }
        // Counts this request until handleRequest returns by any path, the refusal below included.
        // The number comes from the increment itself, so two requests arriving together cannot
        // both take the last place: with maxClients 8 the ninth sees 9, is refused and gives its
        // count back.
        struct Count {
            explicit Count(std::atomic<int>& c) : counter(c), now(++c) {}
            ~Count() { --counter; }
            std::atomic<int>& counter;
            const int now;
        } count(server.connected);
        if (count.now > server.options.maxClients) {
            sendText(response, HTTPResponse::HTTP_SERVICE_UNAVAILABLE,
                     "depthview serves " + std::to_string(server.options.maxClients) + " Foxglove clients at once; try again later\n");
            return;
        }
        if (!asksFor(request, kSubprotocol)) {
            sendText(response, HTTPResponse::HTTP_BAD_REQUEST,
                     std::string("this is a Foxglove WebSocket server (") + kSubprotocol + "): open it in Foxglove\n");
            return;
        }
        // Set before the WebSocket is built, since its constructor sends the handshake answer with
        // the headers held at that moment.
        response.set("Sec-WebSocket-Protocol", kSubprotocol);
        std::unique_ptr<WebSocket> socket;
        try {
            socket = std::make_unique<WebSocket>(request, response);
        } catch (const Poco::Exception&) {
            // The handshake may already have sent its answer before failing; a second one must not
            // follow it on the same connection.
            if (!response.sent()) sendText(response, HTTPResponse::HTTP_BAD_REQUEST, "not a WebSocket request\n");
            return;
        }
        // Timespan counts microseconds: 2000 ms becomes 2,000,000.
        socket->setSendTimeout(Poco::Timespan(server.options.sendTimeoutMs * 1000));
        // A readable socket may hold only the start of a frame, so receiveFrame can still block
        // for the rest; a second limits each such wait.
        socket->setReceiveTimeout(Poco::Timespan(1000 * 1000));
        bool stalled = false;
        try {
            sendTextFrame(*socket, serverInfo());
            sendTextFrame(*socket, advertisement());
            serve(*socket);
            socket->shutdown();
        } catch (const Poco::TimeoutException&) {
            stalled = true;
        } catch (const Poco::Exception&) {
            // The client went away.
        }
        // Reached after a normal end and after a Poco exception alike. Each id still held gives
        // back its own count, so two ids on one channel take two off; otherwise wanted() would
        // stay true and messages would go on being encoded for a client that has gone.
        for (const auto& s : subscriptions) server.hub.unsubscribe(s.second);
        if (stalled) {
            ++server.dropped;
            ofLogNotice(kLogName) << "a Foxglove client took nothing for " << server.options.sendTimeoutMs << " ms: it is dropped";
        }
    }

private:
    static void sendTextFrame(WebSocket& socket, const std::string& text) {
        socket.sendFrame(text.data(), static_cast<int>(text.size()), WebSocket::FRAME_TEXT);
    }

    void serve(WebSocket& socket) {
        // A frame with a larger payload than this buffer makes receiveFrame throw, which ends the
        // session through handleRequest's handlers.
        std::vector<char> incoming(kLargestClientMessage);
        std::uint64_t sent = 0;
        while (!server.hub.isClosed()) {
            while (socket.poll(Poco::Timespan(0), Poco::Net::Socket::SELECT_READ)) {
                int flags = 0;
                const int n = socket.receiveFrame(incoming.data(), static_cast<int>(incoming.size()), flags);
                const int opcode = flags & WebSocket::FRAME_OP_BITMASK;
                if (n <= 0 || opcode == WebSocket::FRAME_OP_CLOSE) return;
                if (opcode == WebSocket::FRAME_OP_PING) {
                    // A pong must carry the ping's own payload, so the bytes just received go
                    // straight back.
                    socket.sendFrame(incoming.data(), n, WebSocket::FRAME_FLAG_FIN | WebSocket::FRAME_OP_PONG);
                } else if (opcode == WebSocket::FRAME_OP_TEXT) {
                    take(socket, std::string(incoming.data(), static_cast<std::size_t>(n)));
                }
            }
            // The short limit lets the loop return to the socket and to isClosed() even when
            // nothing is published. `sent` starts at 0 and the hub numbers from 1, so any batch
            // already there counts as new.
            const std::shared_ptr<const FoxgloveBatch> batch = server.hub.waitNewer(sent, kBatchWaitMs);
            if (!batch) continue;
            sent = batch->sequence;
            for (const auto& message : batch->messages) {
                // A client may hold several ids for one channel; each gets its own frame, as the
                // id is part of the frame.
                for (const auto& s : subscriptions) {
                    if (s.second == message->channel) sendMessage(socket, s.first, *message);
                }
            }
        }
    }

    // subscribe and unsubscribe; anything else is ignored, as the protocol allows.
    void take(WebSocket& socket, const std::string& text) {
        Poco::JSON::Object::Ptr request;
        try {
            // Valid JSON that is not an object, such as an array, makes extract throw too and is
            // dropped the same way.
            request = Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
        } catch (const Poco::Exception&) {
            return;
        }
        const std::string op = request->optValue<std::string>("op", "");
        try {
            if (op == "subscribe") {
                const Poco::JSON::Array::Ptr list = request->getArray("subscriptions");
                for (std::size_t i = 0; list && i < list->size(); ++i) {
                    const Poco::JSON::Object::Ptr each = list->getObject(static_cast<unsigned>(i));
                    const auto id = each->getValue<std::uint32_t>("id");
                    const int channel = each->getValue<int>("channelId");
                    // An id already in use is passed over: overwriting its entry would lose the
                    // old channel, whose count in the hub could then never be given back. The
                    // range check keeps kCount itself out, as it is no channel.
                    if (channel < 0 || channel >= FoxgloveChannels::kCount || subscriptions.count(id) > 0) continue;
                    subscriptions[id] = channel;
                    server.hub.subscribe(channel);
                    // The transforms are kept in the hub apart from the batches, so a client that
                    // subscribes late still gets them here. Nothing is sent if none have been set.
                    if (channel == FoxgloveChannels::kTransforms) {
                        if (const auto transforms = server.hub.transforms()) sendMessage(socket, id, *transforms);
                    }
                }
            } else if (op == "unsubscribe") {
                const Poco::JSON::Array::Ptr list = request->getArray("subscriptionIds");
                for (std::size_t i = 0; list && i < list->size(); ++i) {
                    const auto id = list->getElement<std::uint32_t>(static_cast<unsigned>(i));
                    const auto found = subscriptions.find(id);
                    if (found == subscriptions.end()) continue;
                    // Uses the channel stored at subscription, so it must come before the entry is
                    // erased.
                    server.hub.unsubscribe(found->second);
                    subscriptions.erase(found);
                }
            }
        } catch (const Poco::Exception&) {
            // A malformed request changes nothing.
        }
    }

    // Opcode 1, the subscription id, the stamp (little-endian), then the CDR bytes.
    void sendMessage(WebSocket& socket, std::uint32_t subscription, const FoxgloveMessage& message) {
        // The header is 1 + 4 + 8 = 13 bytes: the opcode at 0, the id from 1, the stamp from 5.
        // Shifting writes the lowest byte first whatever the machine's byte order, so id 258
        // becomes 2, 1, 0, 0. The buffer is a member so that its memory is reused from message to
        // message.
        frame.resize(13 + message.cdr.size());
        frame[0] = 0x01;
        for (int i = 0; i < 4; ++i) frame[1 + i] = static_cast<std::uint8_t>(subscription >> (8 * i));
        for (int i = 0; i < 8; ++i) frame[5 + i] = static_cast<std::uint8_t>(message.stampNanos >> (8 * i));
        std::memcpy(frame.data() + 13, message.cdr.data(), message.cdr.size());
        socket.sendFrame(frame.data(), static_cast<int>(frame.size()), WebSocket::FRAME_BINARY);
    }

    FoxgloveServer& server;
    std::map<std::uint32_t, int> subscriptions;  // subscription id -> channel
    std::vector<std::uint8_t> frame;
};

class FoxgloveSessionFactory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    explicit FoxgloveSessionFactory(FoxgloveServer& owner) : server(owner) {}
    Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
        // Poco's HTTP server deletes the handler once the request is done, so each connection
        // starts with no subscriptions.
        return new FoxgloveSession(server);
    }

private:
    FoxgloveServer& server;
};

// Keeps a reference to the hub, which must outlive the server. The pool is sized from the member
// `options`, initialised before it, because `chosen` has been moved from by then. The 4 threads
// above maxClients leave room to answer requests beyond the limit.
FoxgloveServer::FoxgloveServer(FoxgloveHub& messages, FoxgloveServerOptions chosen)
    : hub(messages), options(std::move(chosen)), pool(2, options.maxClients + 4) {}

FoxgloveServer::~FoxgloveServer() { stop(); }

bool FoxgloveServer::start(std::string& error) {
    if (!reception.open(options.address, options.port, error)) return false;
    // Read back because a requested port of 0 means the real one is known only after opening.
    boundPort = reception.port();
    const auto params = RequestReception::serverParams(options.maxClients + 4);
    reception.start(new FoxgloveSessionFactory(*this), params, pool);
    started = true;
    return true;
}

void FoxgloveServer::stop() {
    // Makes a second call harmless, as when the destructor follows an explicit stop(), and skips a
    // server whose start() failed.
    if (!started) return;
    started = false;
    // Comes before the join: serve() loops until the hub is closed, so joinAll() would otherwise
    // wait on clients that stay connected.
    hub.close();
    reception.stop();
    pool.joinAll();
}
