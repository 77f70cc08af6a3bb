// linkemu: a network link between a client and a server on this machine, for
// the network benchmarks.
//
//   linkemu LISTEN_PORT TARGET_PORT [--rtt-ms X] [--mbit Y] [--stats FILE]
//
// Every connection taken on 127.0.0.1:LISTEN_PORT is carried to
// 127.0.0.1:TARGET_PORT over a link of its own in each direction: a one-way
// delay of half the round trip, and, with --mbit, a bandwidth: the link sends
// segments of at most kSegment bytes one after another at that rate, so a
// segment read at time t arrives at max(t, end of the one before) + its
// length / rate + the delay. Segments arrive in order. Without a delay or a
// rate the bytes go straight through.
//
// When a connection ends, one line of counters is appended to the stats file
// (standard error without one): the bytes and reads of each direction, and
// its "turns", the reads that follow a read in the other direction: for a
// request-and-answer protocol, the round trips.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr size_t kSegment = 1448;        // what one TCP segment carries
constexpr size_t kMaxQueued = 8u << 20;  // bytes waiting on a link, at most

double gDelay = 0;  // seconds, one way
double gRate = 0;   // bytes per second; 0: no limit
FILE* gStats = stderr;
std::mutex gStatsMutex;

/// One direction of one connection.
class TLink {
  public:
    TLink(int from, int to, std::atomic<int>& lastReader, int side)
        : FFrom(from), FTo(to), FLastReader(lastReader), FSide(side) {}

    void Run() {
        std::thread writer([this] { Write(); });
        Read();
        writer.join();
    }
    long long Bytes() const { return FBytes; }
    long long Reads() const { return FReads; }
    long long Turns() const { return FTurns; }

  private:
    struct TSegment {
        std::vector<char> bytes;
        TClock::time_point due;
        bool end = false;
    };

    void Read() {
        std::vector<char> buffer(64 * 1024);
        TClock::time_point linkFree = TClock::now();
        for (;;) {
            const ssize_t got = ::read(FFrom, buffer.data(), buffer.size());
            if (got <= 0)
                break;
            ++FReads;
            FBytes += got;
            if (FLastReader.exchange(FSide) != FSide)
                ++FTurns;
            const TClock::time_point now = TClock::now();
            for (size_t at = 0; at < size_t(got); at += kSegment) {
                const size_t length = std::min(kSegment, size_t(got) - at);
                TSegment segment{{buffer.begin() + at, buffer.begin() + at + length}, now};
                if (gRate > 0) {
                    linkFree = std::max(now, linkFree) +
                               std::chrono::duration_cast<TClock::duration>(
                                   std::chrono::duration<double>(length / gRate));
                    segment.due = linkFree;
                }
                segment.due += std::chrono::duration_cast<TClock::duration>(
                    std::chrono::duration<double>(gDelay));
                Push(std::move(segment));
            }
        }
        TSegment end;
        end.end = true;
        Push(std::move(end));
    }

    void Push(TSegment segment) {
        std::unique_lock<std::mutex> lock(FMutex);
        FRoom.wait(lock, [this] { return FQueued < kMaxQueued; });
        FQueued += segment.bytes.size();
        FQueue.push_back(std::move(segment));
        FReady.notify_one();
    }

    void Write() {
        for (;;) {
            TSegment segment;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FReady.wait(lock, [this] { return !FQueue.empty(); });
                segment = std::move(FQueue.front());
                FQueue.pop_front();
                FQueued -= segment.bytes.size();
                FRoom.notify_one();
            }
            if (segment.end)
                break;
            std::this_thread::sleep_until(segment.due);
            for (size_t at = 0; at < segment.bytes.size();) {
                const ssize_t put =
                    ::write(FTo, segment.bytes.data() + at, segment.bytes.size() - at);
                if (put <= 0)
                    return;
                at += size_t(put);
            }
        }
        ::shutdown(FTo, SHUT_WR);
    }

    int FFrom, FTo;
    std::atomic<int>& FLastReader;
    int FSide;
    long long FBytes = 0, FReads = 0, FTurns = 0;
    std::mutex FMutex;
    std::condition_variable FReady, FRoom;
    std::deque<TSegment> FQueue;
    size_t FQueued = 0;
};

int Listen(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        std::perror("linkemu: listen");
        std::exit(1);
    }
    return fd;
}

int ConnectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void Carry(int client, int targetPort, int id) {
    const int server = ConnectTo(targetPort);
    if (server < 0) {
        ::close(client);
        return;
    }
    for (int fd : {client, server}) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
    const auto start = TClock::now();
    std::atomic<int> lastReader{-1};
    TLink up(client, server, lastReader, 0), down(server, client, lastReader, 1);
    std::thread upThread([&] { up.Run(); });
    down.Run();
    upThread.join();
    ::close(client);
    ::close(server);
    const double seconds = std::chrono::duration<double>(TClock::now() - start).count();
    const std::lock_guard<std::mutex> lock(gStatsMutex);
    std::fprintf(gStats,
                 "conn=%d dur=%.3f up_bytes=%lld up_reads=%lld up_turns=%lld down_bytes=%lld "
                 "down_reads=%lld down_turns=%lld\n",
                 id, seconds, up.Bytes(), up.Reads(), up.Turns(), down.Bytes(), down.Reads(),
                 down.Turns());
    std::fflush(gStats);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: linkemu LISTEN_PORT TARGET_PORT [--rtt-ms X] [--mbit Y] "
                     "[--stats FILE]\n");
        return 64;
    }
    const int listenPort = std::atoi(argv[1]);
    const int targetPort = std::atoi(argv[2]);
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--rtt-ms")
            gDelay = std::atof(argv[i + 1]) / 2000.0;
        else if (option == "--mbit")
            gRate = std::atof(argv[i + 1]) * 1e6 / 8;
        else if (option == "--stats" && !(gStats = std::fopen(argv[i + 1], "a")))
            return std::perror("linkemu: stats"), 1;
    }
    const int listener = Listen(listenPort);
    for (int id = 1;; ++id) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client >= 0)
            std::thread(Carry, client, targetPort, id).detach();
    }
}
