// depthview --serve as a user runs it: the built executable serving a known recording,
// asked by a real HTTP and WebSocket client (Poco's), by raw sockets that misbehave, and by
// Debian's Chromium.
#include "conversion/DepthGreyConverter.h"
#include "ConsoleCapture.h"
#include "Fixtures.h"
#include "OpenNIGrabber.h"
#include "RecordingContents.h"
#include "ViewerProcesses.h"

#include <ofAppRunner.h>
#include <ofAppTesting.h>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/WebSocket.h>
#include <Poco/StreamCopier.h>

#include <zlib.h>

#include <cstring>
#include <map>
#include <memory>
#include <regex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>

using namespace depthview;  // the capture library's own helpers

namespace {

using namespace ViewerProcesses;

// The depth bands (see Fixtures); colour red on the left half, blue on the right.
std::string bandsRecording() {
    static const std::string path = [] {
        RecordingSpec spec = Fixtures::depthBandsRecording(60);
        spec.imageFrame = [](int, std::vector<XnUInt8>& image) {
            for (std::size_t i = 0; i + 2 < image.size(); i += 3) {
                const bool left = (i / 3) % 320 < 160;
                image[i] = left ? 200 : 0;
                image[i + 1] = 0;
                image[i + 2] = left ? 0 : 200;
            }
        };
        return Fixtures::writeRecording("browser-bands.oni", spec);
    }();
    return path;
}

// A serving viewer; stopped (SIGTERM, exit 0 expected) when it goes.
struct Server {
    pid_t pid = -1;
    unsigned short port = 0;
    std::string folder;
    Server(const std::string& name, const std::vector<std::string>& extra, const std::string& listen = "127.0.0.1:0") {
        folder = makeViewerFolder(name, "");
        std::vector<std::string> arguments = {"--serve", listen};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(bandsRecording());
        pid = startViewerWith(folder, arguments, nullptr, folder);
        const std::regex said("serving on http://[^ ]*:([0-9]+)/[^\n]*\n");
        for (int i = 0; i < 500 && port == 0; ++i) {
            const std::string out = readText(folder + "/console.log");
            std::smatch m;
            if (std::regex_search(out, m, said)) {
                port = static_cast<unsigned short>(std::stoi(m[1]));
                servingLine = m[0];
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    std::string servingLine;
    ~Server() {
        if (pid <= 0) return;
        const auto stopped = std::chrono::steady_clock::now();
        kill(pid, SIGTERM);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(10)), 0) << readText(folder + "/console-errors.log");
        // Well under what any of the server's own timeouts would take.
        EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(4)) << "stops promptly";
    }
    std::string console() const { return readText(folder + "/console.log") + readText(folder + "/console-errors.log"); }
};

#ifdef DEPTHVIEW_WITH_JPEG
constexpr bool kColourAsJpeg = true;
#else
constexpr bool kColourAsJpeg = false;
#endif

struct Reply {
    int status = 0;
    std::string contentType, body;
};

Reply get(unsigned short port, const std::string& path, const std::string& method = Poco::Net::HTTPRequest::HTTP_GET) {
    Reply reply;
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", port);
        session.setTimeout(Poco::Timespan(10, 0));
        Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
        session.sendRequest(request);
        Poco::Net::HTTPResponse response;
        std::istream& in = session.receiveResponse(response);
        reply.status = response.getStatus();
        reply.contentType = response.getContentType();
        Poco::StreamCopier::copyToString(in, reply.body);
    } catch (const Poco::Exception& e) {
        ADD_FAILURE() << path << ": " << e.displayText();
    }
    return reply;
}

// What a raw socket gets back for `bytes` (the status line, or empty when the server
// closed without one).
std::string rawRequest(unsigned short port, const std::string& bytes) {
    Poco::Net::StreamSocket socket(Poco::Net::SocketAddress("127.0.0.1", port));
    socket.setReceiveTimeout(Poco::Timespan(10, 0));
    socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
    char buffer[256] = {};
    int n = 0;
    try {
        n = socket.receiveBytes(buffer, sizeof buffer - 1);
    } catch (const Poco::Exception&) {
    }
    const std::string got(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    return got.substr(0, got.find("\r\n"));
}

struct Png {
    int width = 0, height = 0;
    std::vector<unsigned char> bytes;  // in the format asked for
};

bool decodePng(const std::string& data, png_uint_32 format, Png& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    image.format = format;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.bytes.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr) != 0;
}

// A 16-bit grey PNG exactly as stored (big-endian samples), through libpng's own reader.
bool decodePng16(const std::string& data, Png& out) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    struct Source {
        const std::string* data;
        std::size_t at;
    } source{&data, 0};
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &source, [](png_structp p, png_bytep into, png_size_t n) {
            auto* s = static_cast<Source*>(png_get_io_ptr(p));
            if (s->at + n > s->data->size()) png_error(p, "short");
            std::memcpy(into, s->data->data() + s->at, n);
            s->at += n;
        });
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        out.width = static_cast<int>(png_get_image_width(png, info));
        out.height = static_cast<int>(png_get_image_height(png, info));
        ok = png_get_bit_depth(png, info) == 16 && png_get_channels(png, info) == 1;
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        png_bytepp rows = png_get_rows(png, info);
        out.bytes.clear();
        for (int y = 0; y < out.height; ++y) out.bytes.insert(out.bytes.end(), rows[y], rows[y] + rowBytes);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

std::unique_ptr<Poco::Net::WebSocket> openStream(unsigned short port, Poco::Net::HTTPClientSession& session,
                                                 const std::string& path = "/stream") {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    Poco::Net::HTTPResponse response;
    auto socket = std::make_unique<Poco::Net::WebSocket>(session, request, response);
    socket->setReceiveTimeout(Poco::Timespan(10, 0));
    (void)port;
    return socket;
}

std::string receiveMessage(Poco::Net::WebSocket& socket) {
    Poco::Buffer<char> buffer(0);
    int flags = 0;
    socket.receiveFrame(buffer, flags);
    return std::string(buffer.begin(), buffer.size());
}

template <class T>
T field(const std::string& message, std::size_t at) {
    T value;
    std::memcpy(&value, message.data() + at, sizeof value);
    return value;
}

// The page, the three images and the stream of a known recording: each image decodes to
// the recording's pixels, the raw depth exactly; WebSocket frames come with frame IDs that
// move on, and hold the recording's bytes.
TEST(BrowserView, ServesThePageTheImagesAndTheStreamOfAKnownRecording) {
    Server server("browser-serves", {});
    ASSERT_NE(server.port, 0) << server.console();
    const Reply page = get(server.port, "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    EXPECT_NE(page.body.find("<canvas id=\"depth\""), std::string::npos);
    EXPECT_EQ(page.body.find("http://"), std::string::npos) << "the page fetches nothing from elsewhere";
    EXPECT_EQ(page.body.find("https://"), std::string::npos);

    Reply depth;
    for (int i = 0; i < 100 && (depth = get(server.port, "/depth.png")).status != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the first frame is on its way
    }
    ASSERT_EQ(depth.status, 200);
    EXPECT_EQ(depth.contentType, "image/png");
    Png rgba;
    ASSERT_TRUE(decodePng(depth.body, PNG_FORMAT_RGBA, rgba));
    ASSERT_EQ(rgba.width, 320);
    for (int x : {40, 120, 200, 280}) {
        const unsigned char* p = &rgba.bytes[(static_cast<std::size_t>(100) * 320 + x) * 4];
        const XnDepthPixel d = Fixtures::depthBandAt(x);
        const unsigned char g = DepthGreyConverter::literalGrey(d, 10000.0f);
        EXPECT_EQ(std::vector<int>(p, p + 4), (d != 0 ? std::vector<int>{g, g, g, 255} : std::vector<int>{0, 0, 0, 0})) << x;
    }
    Png raw;
    ASSERT_TRUE(decodePng16(get(server.port, "/depth16.png").body, raw));
    ASSERT_EQ(raw.bytes.size(), 320u * 240u * 2u);
    int wrong = 0;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 320; ++x) {
            const unsigned char* p = &raw.bytes[(static_cast<std::size_t>(y) * 320 + x) * 2];
            wrong += ((p[0] << 8) | p[1]) != Fixtures::depthBandAt(x);  // PNG's own byte order
        }
    }
    EXPECT_EQ(wrong, 0) << "every raw sample exact";
    Png colour;
    ASSERT_TRUE(decodePng(get(server.port, "/colour.png").body, PNG_FORMAT_RGB, colour));
    EXPECT_EQ(std::vector<int>(&colour.bytes[(10 * 320 + 10) * 3], &colour.bytes[(10 * 320 + 10) * 3] + 3), (std::vector<int>{200, 0, 0}));
    EXPECT_EQ(std::vector<int>(&colour.bytes[(10 * 320 + 300) * 3], &colour.bytes[(10 * 320 + 300) * 3] + 3), (std::vector<int>{0, 0, 200}));

    Poco::Net::HTTPClientSession session("127.0.0.1", server.port);
    auto stream = openStream(server.port, session);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ids;  // depth, colour
    for (int i = 0; i < 6; ++i) {
        const std::string message = receiveMessage(*stream);
        ASSERT_EQ(message.size(), 48u + 320u * 240u * 2u + 320u * 240u * 3u);
        ASSERT_EQ(message.substr(0, 4), "DVF1");
        EXPECT_EQ(field<std::uint16_t>(message, 12), 320);
        EXPECT_EQ(field<std::uint16_t>(message, 18), 240);
        EXPECT_EQ(field<float>(message, 20), 10000.0f);
        ids.emplace_back(field<std::uint32_t>(message, 4), field<std::uint32_t>(message, 8));
        std::vector<XnDepthPixel> expected(320 * 240);
        for (std::size_t p = 0; p < expected.size(); ++p) expected[p] = Fixtures::depthBandAt(static_cast<int>(p % 320));
        EXPECT_EQ(std::memcmp(message.data() + 48, expected.data(), expected.size() * 2), 0) << "the raw depth";
        EXPECT_EQ(static_cast<unsigned char>(message[48 + 320 * 240 * 2]), 200) << "colour, left";
        EXPECT_EQ(static_cast<unsigned char>(message[48 + 320 * 240 * 2 + 300 * 3 + 2]), 200) << "colour, right";
    }
    // Each message brings a new frame of one stream or both (the recording loops).
    for (std::size_t i = 1; i < ids.size(); ++i) {
        const auto [depth, colour] = ids[i];
        const auto [previousDepth, previousColour] = ids[i - 1];
        EXPECT_TRUE(depth > previousDepth || colour > previousColour || depth <= 3)
            << previousDepth << "/" << previousColour << " then " << depth << "/" << colour;
    }
    stream->shutdown();
}

// Each frame is encoded once for every client: two clients get byte for byte the same
// message for each frame both received.
TEST(BrowserView, EveryClientGetsTheSameBytesForAFrame) {
    Server server("browser-same-bytes", {});
    ASSERT_NE(server.port, 0) << server.console();
    Poco::Net::HTTPClientSession firstSession("127.0.0.1", server.port), secondSession("127.0.0.1", server.port);
    auto first = openStream(server.port, firstSession);
    auto second = openStream(server.port, secondSession);
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> firstGot;
    for (int i = 0; i < 12; ++i) {
        const std::string message = receiveMessage(*first);
        ASSERT_GE(message.size(), 48u);
        firstGot[{field<std::uint32_t>(message, 4), field<std::uint32_t>(message, 8)}] = message;
    }
    int compared = 0;
    for (int i = 0; i < 12; ++i) {
        const std::string message = receiveMessage(*second);
        ASSERT_GE(message.size(), 48u);
        const auto both = firstGot.find({field<std::uint32_t>(message, 4), field<std::uint32_t>(message, 8)});
        if (both == firstGot.end()) continue;
        ++compared;
        EXPECT_TRUE(both->second == message) << "frame " << both->first.first << "/" << both->first.second;
    }
    EXPECT_GE(compared, 3) << "frames both clients received";
    first->shutdown();
    second->shutdown();
}

// The page's stream: the same frames in a fraction of the bytes, depth deflated and exact
// (zlib's own inflate against the raw stream's samples of the same frame), colour a JPEG
// where the viewer has libjpeg.
TEST(BrowserView, TheCompactStreamCarriesTheSameDepthInAFractionOfTheBytes) {
    Server server("browser-compact", {});
    ASSERT_NE(server.port, 0) << server.console();
    Poco::Net::HTTPClientSession rawSession("127.0.0.1", server.port), compactSession("127.0.0.1", server.port);
    auto raw = openStream(server.port, rawSession);
    auto compact = openStream(server.port, compactSession, "/stream?compact=1");
    std::map<std::uint32_t, std::string> rawDepth;
    std::size_t rawBytes = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string message = receiveMessage(*raw);
        ASSERT_GE(message.size(), 48u);
        rawBytes = message.size();
        rawDepth[field<std::uint32_t>(message, 4)] = message.substr(48, field<std::uint32_t>(message, 32));
    }
    int compared = 0;
    std::size_t compactBytes = 0;
    for (int i = 0; i < 10; ++i) {
        const std::string message = receiveMessage(*compact);
        ASSERT_GE(message.size(), 56u);
        ASSERT_EQ(message.compare(0, 4, "DVF2"), 0);
        const std::uint32_t depthBytes = field<std::uint32_t>(message, 32), colourBytes = field<std::uint32_t>(message, 36);
        ASSERT_EQ(message.size(), 56u + depthBytes + colourBytes);
        EXPECT_EQ(static_cast<int>(message[48]), 1) << "depth deflated";
        EXPECT_EQ(static_cast<int>(message[49]), kColourAsJpeg ? 2 : 0) << "colour a JPEG where built with libjpeg";
        if (kColourAsJpeg) {
            EXPECT_EQ(message.compare(56 + depthBytes, 2, "\xFF\xD8"), 0) << "a JPEG starts with SOI";
        }
        compactBytes = std::max(compactBytes, message.size());
        const auto same = rawDepth.find(field<std::uint32_t>(message, 4));
        if (same == rawDepth.end()) continue;
        std::string inflated(same->second.size(), '\0');
        uLongf size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(&inflated[0]), &size,
                             reinterpret_cast<const Bytef*>(message.data() + 56), depthBytes), Z_OK);
        EXPECT_EQ(size, same->second.size());
        EXPECT_TRUE(inflated == same->second) << "depth frame " << same->first;
        ++compared;
    }
    EXPECT_GE(compared, 3) << "frames both streams carried";
    std::cout << "a frame: " << rawBytes << " bytes raw, at most " << compactBytes << " compact\n";
    EXPECT_LT(compactBytes * 5, rawBytes);
    raw->shutdown();
    compact->shutdown();
}

// Bad requests get their error, and the server and the capture go on: a malformed
// request, an oversized header, paths outside the served set, another method, the stream
// without a WebSocket, a ninth client at once, a wrong token.
TEST(BrowserView, RefusesBadRequestsAndGoesOn) {
    Server server("browser-refuses", {"--token", "s3cret"});
    ASSERT_NE(server.port, 0) << server.console();
    struct Case {
        const char* what;
        std::string request;
        std::string status;
    };
    const std::string bigHeader = "X-Big: " + std::string(20000, 'a') + "\r\n";
    const Case cases[] = {
        {"garbage", "GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"oversized header", "GET /?token=s3cret HTTP/1.1\r\nHost: x\r\n" + bigHeader + "\r\n", "HTTP/1.1 400 Bad Request"},
        {"outside the served set", "GET /../etc/passwd?token=s3cret HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"the configuration file", "GET /data/OpenNIGrabber_config.xml?token=s3cret HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"POST", "POST /?token=s3cret HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"POST without the token", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"a bad address without the token", "GET /%zz HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"HTTP/0.9", "GET /?token=s3cret\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"HTTP/9.9", "GET /?token=s3cret HTTP/9.9\r\nHost: x\r\n\r\n", "HTTP/1.1 505 HTTP Version Not Supported"},
        {"the stream, plainly", "GET /stream?token=s3cret HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"no token", "GET / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"a wrong token", "GET /depth.png?token=s3crex HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 403 Forbidden"},
        {"the token", "GET /?token=s3cret HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) EXPECT_EQ(rawRequest(server.port, c.request), c.status) << c.what;

    // Eight streams at once are served; a ninth stream is told to come back later, while
    // requests for the page, which have slots of their own, are still served.
    std::vector<std::unique_ptr<Poco::Net::HTTPClientSession>> sessions;
    std::vector<std::unique_ptr<Poco::Net::WebSocket>> streams;
    for (int i = 0; i < 8; ++i) {
        sessions.push_back(std::make_unique<Poco::Net::HTTPClientSession>("127.0.0.1", server.port));
        streams.push_back(openStream(server.port, *sessions.back(), "/stream?token=s3cret"));
        EXPECT_EQ(receiveMessage(*streams.back()).substr(0, 4), "DVF1");
    }
    EXPECT_EQ(rawRequest(server.port, "GET /stream?token=s3cret HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
                                      "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                      "Sec-WebSocket-Version: 13\r\n\r\n"),
              "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(rawRequest(server.port, "GET /?token=s3cret HTTP/1.1\r\nHost: x\r\n\r\n"), "HTTP/1.1 200 OK");
    for (auto& stream : streams) stream->shutdown();
    streams.clear();
    sessions.clear();
    // The server goes on, and so does the capture: new frames keep coming.
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port);
    std::unique_ptr<Poco::Net::WebSocket> stream;
    for (int i = 0; i < 50 && !stream; ++i) {
        try {
            stream = openStream(server.port, session, "/stream?token=s3cret");
        } catch (const Poco::Exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the eight are still closing
        }
    }
    ASSERT_TRUE(stream);
    const std::uint32_t first = field<std::uint32_t>(receiveMessage(*stream), 4);
    std::uint32_t later = first;
    for (int i = 0; i < 10 && later == first; ++i) later = field<std::uint32_t>(receiveMessage(*stream), 4);
    EXPECT_NE(later, first);
}

// A client that stops reading is dropped after a short time; the others go on getting frames.
TEST(BrowserView, DropsAClientThatStopsReading) {
    Server server("browser-drops", {});
    ASSERT_NE(server.port, 0) << server.console();
    Poco::Net::StreamSocket stalled(Poco::Net::SocketAddress("127.0.0.1", server.port));
    stalled.setReceiveBufferSize(4096);
    const std::string handshake =
        "GET /stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    const auto stopped = std::chrono::steady_clock::now();
    stalled.sendBytes(handshake.data(), static_cast<int>(handshake.size()));
    bool said = false;
    for (int i = 0; i < 300 && !said; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        said = server.console().find("[depthview:notice] a browser took no frame for 2000 ms: it is dropped") != std::string::npos;
    }
    const double after = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_TRUE(said) << server.console();
    // 2 s after its small buffer filled, and a margin for a busy machine; it used to be
    // 4.5 to 6.5 s, while the socket's own buffers filled.
    EXPECT_LT(after, 3.5) << "dropped after " << after << " s";
    std::cout << "a client that stopped reading was dropped after " << after << " s" << std::endl;
    Poco::Net::HTTPClientSession session("127.0.0.1", server.port);
    auto stream = openStream(server.port, session);
    EXPECT_EQ(receiveMessage(*stream).substr(0, 4), "DVF1");
}

// A raw TCP connection from a chosen loopback address (127.0.0.0/8 is all this machine's),
// so connections can come from "different" clients.
struct RawClient {
    int fd = -1;
    RawClient(const char* from, unsigned short port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in remote{};
        remote.sin_family = AF_INET;
        remote.sin_port = htons(port);
        inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~RawClient() {
        if (fd >= 0) ::close(fd);
    }
    RawClient(const RawClient&) = delete;
    void send(const std::string& bytes) const { (void)::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // What has come back so far, without waiting ("" when nothing; "closed" at end of stream).
    std::string answered() const {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0) return "closed";
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
    }
    // The status line that comes within `limit`, or "".
    std::string statusWithin(std::chrono::milliseconds limit) const {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(limit.count())) <= 0) return "";
        const std::string got = answered();
        return got.substr(0, got.find("\r\n"));
    }
};

// A hundred connections from one address that never finish their header: those beyond
// the per-address bound are refused at once, the rest wait, and a client from another
// address is served while they do; a connection that trickles its header one byte at a
// time is ended when the header's time is up.
TEST(BrowserView, SlowHeadersNeitherLockOutNorHoldAGoodClient) {
    Server server("browser-slow-headers", {});
    ASSERT_NE(server.port, 0) << server.console();
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawClient>("127.0.0.2", server.port));
        ASSERT_GE(slow.back()->fd, 0);
        slow.back()->send("GET / HTTP/1.1\r\nHo");
    }
    RawClient trickling("127.0.0.3", server.port);
    trickling.send("G");
    // The refusals come at once; within two seconds (well before the header's time) all are in.
    int refused = 0;
    std::vector<bool> wasRefused(slow.size(), false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (refused < 100 - 16 && std::chrono::steady_clock::now() < until) {
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (wasRefused[i] || slow[i]->statusWithin(std::chrono::milliseconds(0)) != "HTTP/1.1 503 Service Unavailable") continue;
            wasRefused[i] = true;
            ++refused;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(refused, 100 - 16) << "16 of one address wait at once";

    RawClient good("127.0.0.1", server.port);
    good.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(good.statusWithin(std::chrono::seconds(10)), "HTTP/1.1 200 OK");
    int stillWaiting = 0;
    for (std::size_t i = 0; i < slow.size(); ++i) stillWaiting += !wasRefused[i] && slow[i]->answered().empty();
    EXPECT_EQ(stillWaiting, 16) << "the good client did not wait for the slow ones to time out";

    std::string ended;
    for (int i = 0; i < 40 && ended.empty(); ++i) {
        trickling.send("E");
        ended = trickling.statusWithin(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(ended, "HTTP/1.1 408 Request Timeout") << "a header that keeps coming, slowly, still has its time";
}

// Slow connections from many networks: of one network (an IPv4 /24) no more than 64 wait,
// the rest are refused at once; a crowd beyond the global bound (64 networks x 16) makes
// room by its oldest, so clients from yet another network that send their request at
// once are all served.
TEST(BrowserView, ACrowdFromManyNetworksLeavesRoomForAPromptClient) {
    Server server("browser-crowd", {});
    ASSERT_NE(server.port, 0) << server.console();
    const std::string partial = "GET / HTTP/1.1\r\nHo";
    {
        std::vector<std::unique_ptr<RawClient>> oneNetwork;
        for (int address = 1; address <= 5; ++address) {
            for (int i = 0; i < 16; ++i) {
                oneNetwork.push_back(std::make_unique<RawClient>(("127.0.200." + std::to_string(address)).c_str(), server.port));
                ASSERT_GE(oneNetwork.back()->fd, 0);
                oneNetwork.back()->send(partial);
            }
        }
        int refused = 0;
        std::vector<bool> wasRefused(oneNetwork.size(), false);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (refused < 80 - 64 && std::chrono::steady_clock::now() < until) {
            for (std::size_t i = 0; i < oneNetwork.size(); ++i) {
                if (wasRefused[i] || oneNetwork[i]->statusWithin(std::chrono::milliseconds(0)) != "HTTP/1.1 503 Service Unavailable") {
                    continue;
                }
                wasRefused[i] = true;
                ++refused;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(refused, 80 - 64) << "64 of one network wait at once";
    }
    std::vector<std::unique_ptr<RawClient>> crowd;
    for (int network = 1; network <= 64; ++network) {
        for (int i = 0; i < 16; ++i) {
            crowd.push_back(std::make_unique<RawClient>(("127.0." + std::to_string(network) + ".1").c_str(), server.port));
            ASSERT_GE(crowd.back()->fd, 0);
            crowd.back()->send(partial);
        }
    }
    double slowest = 0;
    for (int i = 0; i < 10; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        RawClient good("127.1.0.1", server.port);
        good.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(good.statusWithin(std::chrono::seconds(10)), "HTTP/1.1 200 OK") << "prompt client " << i;
        slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    }
    std::printf("prompt clients beside a crowd of %zu: the slowest answered in %.3f s\n", crowd.size(), slowest);
}

// A browser that reconnects its stream again and again, one connection at a time, finds
// a slot every time: a client that has gone frees its slot at once.
TEST(BrowserView, SerialStreamReconnectsFindASlotEachTime) {
    Server server("browser-reconnects", {});
    ASSERT_NE(server.port, 0) << server.console();
    const std::string upgrade =
        "GET /stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    // A masked close frame with no payload, as a browser ends a stream.
    const std::string close("\x88\x80\x01\x02\x03\x04", 6);
    std::map<std::string, int> answers;
    for (int i = 0; i < 1000; ++i) {
        RawClient client("127.0.0.1", server.port);
        ASSERT_GE(client.fd, 0) << "the server is gone after " << i << " reconnects\n" << readText(server.folder + "/console-errors.log");
        client.send(upgrade);
        ++answers[client.statusWithin(std::chrono::seconds(10))];
        // Half the clients close their stream as a browser does, half just go.
        if (i % 2 == 0) client.send(close);
    }
    EXPECT_EQ(answers["HTTP/1.1 101 Switching Protocols"], 1000) << "other answers: " << answers.size() - 1 << " kinds, "
                                                                 << answers["HTTP/1.1 503 Service Unavailable"]
                                                                 << " of them 503";
}

// A port another depthview serves on is refused with one line and exit status 1; the
// first server goes on answering alone.
TEST(BrowserView, ATakenPortIsRefused) {
    Server first("browser-port-first", {});
    ASSERT_NE(first.port, 0) << first.console();
    const std::string folder = makeViewerFolder("browser-port-second", "");
    const pid_t second = startViewerWith(folder, {"--serve", "127.0.0.1:" + std::to_string(first.port), bandsRecording()},
                                         nullptr, folder);
    EXPECT_EQ(waitForExit(second, std::chrono::seconds(20)), 1);
    const std::string errors = readText(folder + "/console-errors.log");
    EXPECT_NE(errors.find("[depthview:error] cannot serve on http://127.0.0.1:" + std::to_string(first.port) + "/: "),
              std::string::npos)
        << errors;
    for (int i = 0; i < 6; ++i) EXPECT_EQ(get(first.port, "/").status, 200);
}

std::string commandLineOf(pid_t pid) {
    std::string text = readText("/proc/" + std::to_string(pid) + "/cmdline");
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

// Whether the process is a user-mode emulator running the program (qemu through binfmt,
// as on an emulated Pi root): its /proc/PID/cmdline is the emulator's own, which the
// program inside cannot rewrite.
bool emulated(pid_t pid) {
    char exe[4096];
    const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
    return n > 0 && std::string(exe, static_cast<std::size_t>(n)).find("/qemu-") != std::string::npos;
}

// The token, from a file only its owner reads, from the environment, or (visible in the
// process list only for the moment before it is hidden) from the command line: asked of
// every request, never printed, not in /proc/PID/cmdline.
TEST(BrowserView, TheTokenComesFromAFileOrTheEnvironmentAndStaysOutOfSight) {
    const std::string token = "k33p-0ut-" + std::to_string(getpid());
    const std::string file = Fixtures::writeFile("browser-token", token + "\n");
    chmod(file.c_str(), 0600);
    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        bool fromEnvironment;
    };
    for (const Case& c : {Case{"a file", {"--token-file", file}, false}, Case{"the environment", {}, true},
                          Case{"the command line", {"--token", token}, false}}) {
        SCOPED_TRACE(c.what);
        if (c.fromEnvironment) setenv("DEPTHVIEW_TOKEN", token.c_str(), 1);
        Server server(std::string("browser-token-") + (c.fromEnvironment ? "env" : c.arguments[0].substr(2)), c.arguments);
        unsetenv("DEPTHVIEW_TOKEN");
        ASSERT_NE(server.port, 0) << server.console();
        EXPECT_EQ(get(server.port, "/").status, 403);
        EXPECT_EQ(get(server.port, "/?token=" + token).status, 200);
        EXPECT_EQ(server.console().find(token), std::string::npos) << server.console();
        EXPECT_NE(server.servingLine.find("add ?token=<the token> to the address"), std::string::npos) << server.servingLine;
        if (!emulated(server.pid)) {
            EXPECT_EQ(commandLineOf(server.pid).find(token), std::string::npos) << commandLineOf(server.pid);
        }
    }
    // A file others can read is refused, and nothing is served.
    chmod(file.c_str(), 0644);
    const std::string folder = makeViewerFolder("browser-token-open", "");
    const pid_t refused = startViewerWith(folder, {"--serve", "127.0.0.1:0", "--token-file", file, bandsRecording()}, nullptr,
                                          folder);
    EXPECT_EQ(waitForExit(refused, std::chrono::seconds(20)), 2);
    EXPECT_NE(readText(folder + "/console-errors.log").find("can be read by other users; make it yours alone (chmod 600"),
              std::string::npos)
        << readText(folder + "/console-errors.log");
    EXPECT_EQ(readText(folder + "/console.log").find("serving on"), std::string::npos);
}

// This machine's address on its network, if it has one besides loopback.
std::string networkAddress() {
    std::FILE* pipe = popen("hostname -I 2>/dev/null", "r");
    char text[256] = {};
    if (pipe != nullptr) {
        if (std::fgets(text, sizeof text, pipe) == nullptr) text[0] = '\0';
        pclose(pipe);
    }
    std::string first(text);
    first = first.substr(0, first.find_first_of(" \n"));
    return first.find('.') != std::string::npos ? first : "";
}

bool connects(const std::string& address, unsigned short port) {
    try {
        Poco::Net::StreamSocket socket;
        socket.connect(Poco::Net::SocketAddress(address, port), Poco::Timespan(2, 0));
        return true;
    } catch (const Poco::Exception&) {
        return false;
    }
}

// By default only this machine can connect; listening further is asked for, and said.
TEST(BrowserView, ListensOnlyOnThisMachineUnlessToldAndSaysWhenTold) {
    const std::string address = networkAddress();
    {
        Server server("browser-loopback", {});
        ASSERT_NE(server.port, 0) << server.console();
        EXPECT_TRUE(connects("127.0.0.1", server.port));
        if (!address.empty()) {
            EXPECT_FALSE(connects(address, server.port)) << "reachable at " << address;
        }
        EXPECT_EQ(server.console().find("not only on this machine"), std::string::npos);
    }
    Server everywhere("browser-everywhere", {}, "0.0.0.0:0");
    ASSERT_NE(everywhere.port, 0) << everywhere.console();
    EXPECT_NE(everywhere.console().find("[depthview:notice] listening on 0.0.0.0, not only on this machine: anyone who can "
                                        "reach port " + std::to_string(everywhere.port) + " can watch the sensor"),
              std::string::npos)
        << everywhere.console();
    if (!address.empty()) {
        EXPECT_TRUE(connects(address, everywhere.port));
    }
    // The address listened on, and where it is every address, this machine's own.
    const std::string port = std::to_string(everywhere.port);
    EXPECT_EQ(everywhere.servingLine.rfind("serving on http://0.0.0.0:" + port + "/ (every address of this machine: http://127.0.0.1:" +
                                               port + "/",
                                           0),
              0u)
        << everywhere.servingLine;
    if (!address.empty()) {
        EXPECT_NE(everywhere.servingLine.find("http://" + address + ":" + port + "/"), std::string::npos);
    }
    Server six("browser-ipv6", {}, "[::1]:0");
    if (six.port == 0) GTEST_SKIP() << "no IPv6 loopback here: " << six.console();
    EXPECT_EQ(six.servingLine, "serving on http://[::1]:" + std::to_string(six.port) + "/\n");
    EXPECT_TRUE(connects("::1", six.port));
}

// One Chromium test at a time, across the test processes: emulated Chromiums started
// together (an emulated Pi root) never finish starting, where one alone takes a minute.
// The lock is a file's, so it goes with the process however the process ends; a turn
// not had within 25 minutes is taken anyway.
class ChromiumTurn {
public:
    ChromiumTurn() : fd(::open("chromium-turn.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(25);
        while (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ~ChromiumTurn() {
        if (fd >= 0) close(fd);
    }
    ChromiumTurn(const ChromiumTurn&) = delete;
    ChromiumTurn& operator=(const ChromiumTurn&) = delete;

private:
    int fd;
};

bool haveBrowser() {
    struct stat info;
    return stat("/usr/bin/chromium", &info) == 0 && stat(BROWSER_TESTS_DIR "/node_modules/playwright-core", &info) == 0 &&
           std::system("command -v node > /dev/null 2>&1") == 0;
}

// In Debian's Chromium: the page shows the live frames, the depth bands in the viewer's
// greys (no reading transparent), the colour halves, and the millimetres under the pointer;
// the readout goes back to its hint once the pointer leaves the image; a touch shows the
// depth where the finger is.
TEST(BrowserView, ChromiumShowsTheFramesAndTheDepthUnderThePointer) {
    if (!haveBrowser()) GTEST_SKIP() << "needs chromium, node and tests/browser/node_modules (scripts/install-deps.sh)";
    const ChromiumTurn turn;
    Server server("browser-chromium", {"--token", "t0ken"});
    ASSERT_NE(server.port, 0) << server.console();
    auto grey = [](int d) { const int g = DepthGreyConverter::literalGrey(static_cast<std::uint16_t>(d), 10000.0f); return std::to_string(g); };
    std::string row;
    for (int x = 0; x < 320; ++x) row += (x == 0 ? "" : ",") + std::to_string(Fixtures::depthBandAt(x));
    // Colour comes as a JPEG where the viewer has libjpeg: near the recording's, not exact.
    const std::string near = kColourAsJpeg ? ", \"tolerance\": 3" : "";
    const std::string checks = Fixtures::writeFile("browser-checks.json",
        "{\"frames\": 3, \"depthRows\": [" + row + "], \"pixels\": ["
        "{\"canvas\": \"depth\", \"x\": 40, \"y\": 100, \"rgba\": [" + grey(1000) + "," + grey(1000) + "," + grey(1000) + ",255]},"
        "{\"canvas\": \"depth\", \"x\": 120, \"y\": 100, \"rgba\": [" + grey(2000) + "," + grey(2000) + "," + grey(2000) + ",255]},"
        "{\"canvas\": \"depth\", \"x\": 200, \"y\": 100, \"rgba\": [" + grey(3000) + "," + grey(3000) + "," + grey(3000) + ",255]},"
        "{\"canvas\": \"depth\", \"x\": 280, \"y\": 100, \"rgba\": [0,0,0,0]},"
        "{\"canvas\": \"colour\", \"x\": 10, \"y\": 10, \"rgba\": [200,0,0,255]" + near + "},"
        "{\"canvas\": \"colour\", \"x\": 300, \"y\": 200, \"rgba\": [0,0,200,255]" + near + "}],"
        "\"hover\": [{\"x\": 100, \"y\": 50, \"text\": \"2000 mm at (100, 50)\"},"
        "{\"x\": 300, \"y\": 50, \"text\": \"no reading at (300, 50)\"}],"
        "\"left\": \"move the pointer over the depth image\","
        "\"tap\": {\"x\": 40, \"y\": 60, \"text\": \"1000 mm at (40, 60)\"}}\n");
    const std::string log = server.folder + "/chromium.log";
    const std::string command = "cd '" BROWSER_TESTS_DIR "' && node check-page.mjs 'http://127.0.0.1:" +
                                std::to_string(server.port) + "/?token=t0ken' '" + checks + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log);
    std::cout << readText(log);
}

// The page's buttons in Chromium, on a recording: pause holds the frame the page shows,
// step moves it by one, play goes on, snapshot downloads the colour and the 16-bit depth,
// record and stop leave a recording in the viewer's working folder that plays.
TEST(BrowserView, ThePagesButtonsPauseStepSnapshotAndRecord) {
    if (!haveBrowser()) GTEST_SKIP() << "needs chromium, node and tests/browser/node_modules (scripts/install-deps.sh)";
    const ChromiumTurn turn;
    Server server("browser-buttons", {"--token", "t0ken"});
    ASSERT_NE(server.port, 0) << server.console();
    const std::string checks = Fixtures::writeFile("browser-buttons.json", "{\"frames\": 3, \"controls\": true}\n");
    const std::string log = server.folder + "/chromium-buttons.log";
    const std::string command = "cd '" BROWSER_TESTS_DIR "' && node check-page.mjs 'http://127.0.0.1:" +
                                std::to_string(server.port) + "/?token=t0ken' '" + checks + "' > '" + log + "' 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log);
    std::cout << readText(log);
    std::smatch named;
    const std::string said = readText(log);
    ASSERT_TRUE(std::regex_search(said, named, std::regex("in (depthview-[0-9-]+\\.oni)"))) << said;
    const RecordingContents recorded = RecordingContents::read(server.folder + "/" + named[1].str());
    ASSERT_TRUE(recorded.opened) << recorded.error;
    EXPECT_GE(recorded.depth.size(), 1u);
}

// /control takes only POST with its header (another site's page cannot send that without
// the server allowing it, which it never does), only the actions it knows, and recording
// only from this machine or with the token; a live sensor's playback buttons say what
// they are for.
TEST(BrowserView, ControlRequestsAreRefusedUnlessWhole) {
    Server local("browser-control", {});
    ASSERT_NE(local.port, 0) << local.console();
    const std::string post = "POST /control?action=pause HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n";
    struct Case {
        const char* what;
        std::string request, status;
    };
    const Case cases[] = {
        {"GET", "GET /control?action=pause HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
        {"without the header", post + "\r\n", "HTTP/1.1 403 Forbidden"},
        {"an unknown action",
         "POST /control?action=delete HTTP/1.1\r\nHost: x\r\nX-Depthview-Control: 1\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 400 Bad Request"},
        {"pause", post + "X-Depthview-Control: 1\r\n\r\n", "HTTP/1.1 200 OK"},
    };
    for (const Case& c : cases) EXPECT_EQ(rawRequest(local.port, c.request), c.status) << c.what;
    // Listening beyond this machine without a token: playback yes, recording no.
    Server open("browser-control-open", {}, "0.0.0.0:0");
    ASSERT_NE(open.port, 0) << open.console();
    const std::string record =
        "POST /control?action=record HTTP/1.1\r\nHost: x\r\nX-Depthview-Control: 1\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(rawRequest(open.port, record), "HTTP/1.1 403 Forbidden");
    EXPECT_EQ(rawRequest(open.port, post + "X-Depthview-Control: 1\r\n\r\n"), "HTTP/1.1 200 OK");
}

// On a phone held upright (393 x 851, touch) the images are one above the other, both
// inside the page; on a desktop (1920 x 1080) side by side and larger than their 320 x 240;
// a touch or the pointer reads the image's own pixel wherever the page draws it.
TEST(BrowserView, ThePageFitsAPhoneAndADesktop) {
    if (!haveBrowser()) GTEST_SKIP() << "needs chromium, node and tests/browser/node_modules (scripts/install-deps.sh)";
    const ChromiumTurn turn;
    Server server("browser-sizes", {"--token", "t0ken"});
    ASSERT_NE(server.port, 0) << server.console();
    struct Page {
        const char* what;
        int width, height;
        bool upright;
    };
    for (const Page& p : {Page{"phone", 393, 851, true}, Page{"desktop", 1920, 1080, false}}) {
        SCOPED_TRACE(p.what);
        const std::string checks = Fixtures::writeFile(std::string("browser-") + p.what + ".json",
            "{\"frames\": 3, \"viewport\": {\"width\": " + std::to_string(p.width) + ", \"height\": " +
            std::to_string(p.height) + "}, \"within\": true, \"upright\": " + (p.upright ? "true" : "false") + ","
            "\"hover\": [{\"x\": 100, \"y\": 50, \"text\": \"2000 mm at (100, 50)\"}],"
            "\"tap\": {\"x\": 239, \"y\": 60, \"text\": \"3000 mm at (239, 60)\"}}\n");
        const std::string log = server.folder + "/chromium-" + p.what + ".log";
        const std::string command = "cd '" BROWSER_TESTS_DIR "' && node check-page.mjs 'http://127.0.0.1:" +
                                    std::to_string(server.port) + "/?token=t0ken' '" + checks + "' > '" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log);
        std::cout << readText(log);
    }
}

// The window's colours, read back from a real GLES context: the grabber plays the
// recording with `colouring` and draws its depth at the top-left; each point's pixel as GL
// drew it, once a depth frame has been drawn.
std::vector<ofColor> windowColours(DepthColouring colouring, const std::vector<std::pair<int, int>>& points,
                                   int rainbowNear = 500, int rainbowFar = 4500) {
    struct DepthApp : ofBaseApp {
        OpenNIGrabber grabber;
        DepthColouring colouring = DepthColouring::Grey;
        int rainbowNear = 500, rainbowFar = 4500;
        bool drawn = false;
        void setup() override {
            grabber.setDepthColouring(colouring);
            grabber.setRainbowRange(rainbowNear, rainbowFar);
            grabber.setupWithFile(bandsRecording());
        }
        void update() override {
            grabber.update();
            drawn = drawn || grabber.isDepthFrameNew;
        }
        void draw() override { grabber.drawDepth(); }
    };
    auto* app = new DepthApp;
    app->colouring = colouring;
    app->rainbowNear = rainbowNear;
    app->rainbowFar = rainbowFar;
    std::vector<ofColor> colours;
    ofSetupOpenGL(1280, 720, 0);
    ofSetFrameHook([&](unsigned long long frame) {
        if (!app->drawn && frame < 600) return true;
        for (const auto& point : points) colours.push_back(ofReadPixel(point.first, point.second));
        return false;
    });
    {
        ConsoleCapture quiet;
        ofRunApp(app);
    }
    ofSetFrameHook(nullptr);
    return colours;
}

// The page colours depth with the grabber's own tables: for the same recording, each
// colouring gives in Chromium the colours glReadPixels reads from the window.
TEST(BrowserView, ThePageColoursDepthAsTheWindowDoes) {
    if (!haveBrowser()) GTEST_SKIP() << "needs chromium, node and tests/browser/node_modules (scripts/install-deps.sh)";
    const ChromiumTurn turn;
    const std::vector<std::pair<int, int>> points = {{40, 100}, {120, 100}, {200, 100}, {40, 10}, {200, 230}};
    Server server("browser-colourings", {"--token", "t0ken"});
    ASSERT_NE(server.port, 0) << server.console();
    struct Mode {
        DepthColouring colouring;
        const char* name;
        int near, far;     // the window's rainbow range
        const char* page;  // what the page is told of the range ("" for nothing)
    };
    // On the page as in the window: a typed range, and the window's keys ([ nearer far
    // end, } farther near end, 250 mm a press) from there.
    const Mode modes[] = {
        {DepthColouring::Histogram, "histogram", 500, 4500, ""},
        {DepthColouring::Rainbow, "rainbow", 500, 4500, ""},
        {DepthColouring::Rainbow, "rainbow", 1250, 2750,
         ", \"rainbow\": {\"near\": 1000, \"far\": 3000}, \"keys\": [\"[\", \"}\"]"},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(std::string(mode.name) + " " + std::to_string(mode.near) + "-" + std::to_string(mode.far));
        const std::vector<ofColor> window = windowColours(mode.colouring, points, mode.near, mode.far);
        ASSERT_EQ(window.size(), points.size()) << "the window drew no depth frame";
        std::string pixels;
        for (std::size_t i = 0; i < points.size(); ++i) {
            const ofColor& c = window[i];
            pixels += std::string(pixels.empty() ? "" : ",") + "{\"canvas\": \"depth\", \"x\": " + std::to_string(points[i].first) +
                      ", \"y\": " + std::to_string(points[i].second) + ", \"rgba\": [" + std::to_string(c.r) + "," +
                      std::to_string(c.g) + "," + std::to_string(c.b) + ",255]}";
        }
        const std::string name = std::string(mode.name) + "-" + std::to_string(mode.near);
        const std::string checks = Fixtures::writeFile("browser-colouring-" + name + ".json",
            std::string("{\"frames\": 3, \"colouring\": \"") + mode.name + "\"" + mode.page + ", \"pixels\": [" + pixels + "]}\n");
        const std::string log = server.folder + "/chromium-" + name + ".log";
        const std::string command = "cd '" BROWSER_TESTS_DIR "' && node check-page.mjs 'http://127.0.0.1:" +
                                    std::to_string(server.port) + "/?token=t0ken' '" + checks + "' > '" + log + "' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readText(log);
        std::cout << readText(log);
    }
}

}  // namespace
