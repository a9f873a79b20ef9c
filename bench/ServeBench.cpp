// The browser view under load: the built viewer serving the virtual sensor (depthview
// --serve, a process of its own), and 1, 4 and 8 WebSocket clients in this process, at
// 320 x 240 and 640 x 480. For each: frames a second each client received, the server's
// CPU per frame per client, and the latency from the frame being taken from the grabber to
// its arrival here (both on this machine's monotonic clock). Then, with --stalled, a
// client that never reads for a minute beside a reading one: the server's memory.
//   build/bin/serve_bench [SECONDS=10] [--stalled]
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/WebSocket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Reads the monotonic clock, which every process on the machine shares, so a time taken in the
// server can be subtracted from one taken here. Nanoseconds are cut to whole microseconds: 2 s and
// 1999 ns give 2000001.
std::uint64_t nowMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

// Reads to the end of the stream instead of asking for the size first, since files under /proc
// report a size of 0. A file that cannot be opened gives an empty string, which the callers take
// as "nothing there yet".
std::string readText(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Adds fields 14 and 15 of the stat line, the user and system time in clock ticks, and divides by
// the ticks in a second: 250 ticks at 100 a second are 2.5 s. Splitting at blanks works only while
// the program's name, field 2, contains none.
double cpuSeconds(pid_t pid) {
    std::istringstream stat(readText("/proc/" + std::to_string(pid) + "/stat"));
    std::string field;
    double ticks = 0;
    for (int i = 1; i <= 15 && stat >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long rssKb(pid_t pid) {
    std::istringstream status(readText("/proc/" + std::to_string(pid) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        // The label is six characters long; atol then skips the padding and stops at the unit.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

// Owns one viewer process and its temporary folder from construction to destruction. A port still
// 0 after the constructor means the server never announced itself, so callers test it before
// connecting.
struct Server {
    pid_t pid = -1;
    unsigned short port = 0;
    std::string folder;
    Server(const std::string& viewer, const std::string& openni, int width, int height) {
        char pattern[] = "/tmp/serve-bench-XXXXXX";
        // mkdtemp writes the final name into its argument, so the pattern has to be a writable
        // array.
        folder = mkdtemp(pattern);
        const std::string mode = "<MapOutputMode xRes=\"" + std::to_string(width) + "\" yRes=\"" + std::to_string(height) +
                                 "\" FPS=\"30\"/>";
        // The stream is a temporary, closed at the end of this statement, so the configuration is
        // complete on disk before the child starts.
        std::ofstream(folder + "/sensor.xml")
            << "<OpenNI><Log writeToConsole=\"false\" writeToFile=\"false\"/><ProductionNodes>"
            << "<Node type=\"Depth\" name=\"Depth1\"><Configuration>" << mode << "</Configuration></Node>"
            << "<Node type=\"Image\" name=\"Image1\"><Configuration>" << mode
            << "<PixelFormat>RGB24</PixelFormat></Configuration></Node></ProductionNodes></OpenNI>\n";
        std::fflush(stdout);  // the child must not inherit what is still buffered
        pid = fork();
        if (pid == 0) {
            setenv("OPEN_NI_INSTALL_PATH", openni.c_str(), 1);
            if (freopen((folder + "/console.log").c_str(), "w", stdout) == nullptr) _exit(126);
            if (freopen((folder + "/errors.log").c_str(), "w", stderr) == nullptr) _exit(126);
            // Port 0 lets the system pick a free one; the viewer prints the number, and the parent
            // finds it in console.log.
            execl(viewer.c_str(), "depthview", "--serve", "127.0.0.1:0", (folder + "/sensor.xml").c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and stream flushing that
            // the child copied from the parent.
            _exit(127);
        }
        const std::string said = "serving on http://127.0.0.1:";
        // Polls up to 500 times, 20 ms apart, so about 10 s at most. The line must have its
        // newline before the number is read, or a half-written 45123 could be taken as 451.
        for (int i = 0; i < 500 && port == 0; ++i) {
            const std::string out = readText(folder + "/console.log");
            const std::size_t at = out.find(said);
            if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
                port = static_cast<unsigned short>(std::atoi(out.c_str() + at + said.size()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~Server() {
        kill(pid, SIGTERM);
        // Waiting reaps the child and makes sure it has stopped writing to the folder before that
        // is removed.
        waitpid(pid, nullptr, 0);
        if (std::system(("rm -rf '" + folder + "'").c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", folder.c_str());
    }
};

struct ClientResult {
    int frames = 0;
    std::vector<double> latencyMs;
};

// Runs on a thread of its own and writes only to its own result. The deadline is checked between
// frames, so a client waiting in receiveFrame can outlast it.
void runClient(unsigned short port, std::chrono::steady_clock::time_point until, ClientResult& result) {
    try {
        Poco::Net::HTTPClientSession session("127.0.0.1", port);
        Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/stream", Poco::Net::HTTPMessage::HTTP_1_1);
        Poco::Net::HTTPResponse response;
        Poco::Net::WebSocket socket(session, request, response);
        // A silence of 5 s raises a Poco exception, which ends this client below; the frames
        // counted until then stay in the result.
        socket.setReceiveTimeout(Poco::Timespan(5, 0));
        Poco::Buffer<char> buffer(0);
        while (std::chrono::steady_clock::now() < until) {
            // receiveFrame appends to the buffer, so without emptying it the bytes at offset 40
            // would remain those of the first frame.
            buffer.resize(0);
            int flags = 0;
            if (socket.receiveFrame(buffer, flags) <= 0) break;
            // Taken before the frame is unpacked, so that work does not count as latency.
            const std::uint64_t arrived = nowMicros();
            std::uint64_t taken = 0;
            // The time of capture is the 8 bytes at offset 40, hence the minimum of 48. It is
            // copied out because that address need not be aligned for a 64-bit read.
            if (buffer.size() >= 48) std::memcpy(&taken, buffer.begin() + 40, 8);
            result.latencyMs.push_back(static_cast<double>(arrived - taken) / 1000.0);
            ++result.frames;
        }
        socket.shutdown();
    } catch (const Poco::Exception& e) {
        std::fprintf(stderr, "client: %s\n", e.displayText().c_str());
    }
}

// Takes a copy because it sorts. The index is rounded down, with no interpolation: for 10 values,
// p = 0.95 gives 8.55 and so the ninth smallest.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    // The duration is read from the first argument only, so "--stalled 20" still measures for 10
    // s.
    const int seconds = argc > 1 && argv[1][0] != '-' ? std::atoi(argv[1]) : 10;
    bool stalled = false;
    for (int i = 1; i < argc; ++i) stalled = stalled || std::string(argv[i]) == "--stalled";
    char self[4096] = {};
    // readlink adds no terminating zero; the zeroed array, with its last byte held back, supplies
    // it.
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    const std::string bin = std::string(self).substr(0, std::string(self).rfind('/'));
    const std::string viewer = bin + "/depthview", openni = bin + "/../openni";

    std::printf("%-9s %-7s %-10s %-12s %-18s %-12s %-12s\n", "size", "clients", "fps each", "frames sent", "CPU ms/frame/client",
                "latency p50", "latency p95");
    for (auto [width, height] : {std::pair<int, int>{320, 240}, std::pair<int, int>{640, 480}}) {
        for (int clients : {1, 4, 8}) {
            // Each row gets a fresh server, stopped at the end of the iteration, so no load or
            // memory carries over to the next.
            Server server(viewer, openni, width, height);
            if (server.port == 0) {
                std::fprintf(stderr, "serve_bench: the server did not start: %s\n", readText(server.folder + "/errors.log").c_str());
                return 1;
            }
            // CPU time the viewer spends on starting up during this second stays out of the
            // measurement.
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const double cpuBefore = cpuSeconds(server.pid);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
            // Sized before the threads start and never resized, so the references they hold stay
            // valid, and no lock is needed as each has its own element.
            std::vector<ClientResult> results(static_cast<std::size_t>(clients));
            std::vector<std::thread> threads;
            for (int c = 0; c < clients; ++c) threads.emplace_back(runClient, server.port, until, std::ref(results[static_cast<std::size_t>(c)]));
            // The results may be read only after the joins, and the CPU reading then covers every
            // client's whole run.
            for (auto& t : threads) t.join();
            const double cpu = cpuSeconds(server.pid) - cpuBefore;
            int frames = 0;
            std::vector<double> latencies;
            for (const auto& r : results) {
                frames += r.frames;
                latencies.insert(latencies.end(), r.latencyMs.begin(), r.latencyMs.end());
            }
            // The frames are summed over the clients, so dividing the CPU time by them already
            // gives the cost per frame per client: 1200 frames to 4 clients in 10 s are 30 a
            // second each, and 0.6 s of CPU is 0.5 ms.
            std::printf("%dx%-5d %-7d %-10.1f %-12d %-18.3f %-9.1f ms %-9.1f ms\n", width, height, clients,
                        static_cast<double>(frames) / clients / seconds, frames, frames > 0 ? cpu * 1000.0 / frames : 0.0,
                        percentile(latencies, 0.5), percentile(latencies, 0.95));
        }
    }
    if (!stalled) return 0;

    // A client that completes the WebSocket handshake and never reads, beside a reading one.
    Server server(viewer, openni, 640, 480);
    // A plain socket, so nothing reads on its behalf: even the handshake's reply stays unread
    // while the server goes on sending.
    Poco::Net::StreamSocket quiet(Poco::Net::SocketAddress("127.0.0.1", server.port));
    const std::string handshake =
        "GET /stream HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    quiet.sendBytes(handshake.data(), static_cast<int>(handshake.size()));
    ClientResult reading;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::thread reader(runClient, server.port, until, std::ref(reading));
    std::printf("\na client that never reads, 640 x 480, beside one that does: the server's resident memory\n");
    // Seven readings with six pauses of 10 s between them, matching the reader's 60 s deadline.
    for (int s = 0; s <= 60; s += 10) {
        std::printf("  %2d s: %ld kB\n", s, rssKb(server.pid));
        std::fflush(stdout);
        if (s < 60) std::this_thread::sleep_for(std::chrono::seconds(10));
    }
    reader.join();
    // Prints the console text after its first line. Without a newline, npos + 1 wraps to 0 and the
    // whole text is printed.
    std::printf("  the reading client got %d frames (%.1f a second); the server said: %s", reading.frames,
                reading.frames / 60.0, readText(server.folder + "/console.log").substr(readText(server.folder + "/console.log").find('\n') + 1).c_str());
    return 0;
}
