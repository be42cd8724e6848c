// The exchange service under slow clients and code guessing; run by hand:
//   build/tests/bench_exchange [SECONDS] [TOOL]
// Starts `zelvo-service serve` on a free port of 127.0.0.1 with a store of
// its own, then for SECONDS (30) each: slow clients that send their
// requests in pieces (and connect again whenever they are cut) while one
// normal request goes out every second from another address, and at the
// end 16 threads guessing 4,000 codes of one user (from one address, then
// from 16). Prints, per phase, how many normal requests were answered and
// how fast, and how many guesses were checked.
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
const std::string kPath = "/codeWebService/interfaceDoCharge.corvane";

double MsSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

int Connect(const std::string &from, int port, bool blocking)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &a.sin_addr);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

// One whole request on a new connection; the status (0: none within
// `timeoutMs`).
int Request(const std::string &from, int port, const std::string &id, int timeoutMs)
{
    const int fd = Connect(from, port, true);
    if (fd < 0)
        return 0;
    timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string request = "GET " + kPath + "?id=" + id + " HTTP/1.1\r\nHost: a\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string in;
    char buffer[1024];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
        in.append(buffer, static_cast<size_t>(n));
    close(fd);
    return in.compare(0, 7, "HTTP/1.") == 0 && in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
}

struct Slow {
    std::string from;
    int fd = -1;
    int pieces = 0;
};

struct Phase {
    const char *name;
    int clients;
    int addresses;
    int everyMs;
    bool lines; // header lines, else single bytes
};

void RunPhase(const Phase &phase, int port, int seconds)
{
    std::vector<Slow> slow(static_cast<size_t>(phase.clients));
    for (size_t i = 0; i < slow.size(); ++i)
        slow[i].from = "127.0.1." + std::to_string(1 + i % static_cast<size_t>(phase.addresses));
    std::atomic<bool> done(false);
    std::vector<double> times;
    int asked = 0;
    std::thread normal([&]() {
        while (!done) {
            const Clock::time_point t = Clock::now();
            // Each from an address of its own, so that no count of wrong
            // codes comes near its limit.
            const std::string from = "127.0.2." + std::to_string(1 + asked % 200);
            const int status = Request(from, port, "user" + std::to_string(asked) + ",Wrong-00000", 15000);
            ++asked;
            if (status != 0)
                times.push_back(MsSince(t));
            const double left = 1000 - MsSince(t);
            if (left > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(left)));
        }
    });
    const std::string line = "GET " + kPath + "?id=a,b HTTP/1.1\r\n";
    long connections = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    while (MsSince(start) < seconds * 1000.0) {
        if (Clock::now() >= next) {
            for (Slow &s : slow) {
                if (s.fd < 0) {
                    s.fd = Connect(s.from, port, false);
                    s.pieces = 0;
                    ++connections;
                    continue;
                }
                const std::string piece = !phase.lines ? line.substr(static_cast<size_t>(s.pieces) % line.size(), 1)
                                          : s.pieces == 0 ? line : std::string("X-Pad: 1\r\n");
                if (send(s.fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0)
                    ++s.pieces;
            }
            next += std::chrono::milliseconds(phase.everyMs);
        }
        // A client the server has closed connects again at its next turn.
        for (Slow &s : slow) {
            if (s.fd < 0)
                continue;
            pollfd p = {s.fd, POLLIN | POLLRDHUP, 0};
            char buffer[256];
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLRDHUP | POLLIN))
                && recv(s.fd, buffer, sizeof buffer, MSG_DONTWAIT) <= 0) {
                close(s.fd);
                s.fd = -1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    done = true;
    normal.join();
    for (Slow &s : slow)
        if (s.fd >= 0)
            close(s.fd);
    std::sort(times.begin(), times.end());
    const double median = times.empty() ? 0 : times[times.size() / 2];
    const double slowest = times.empty() ? 0 : times.back();
    std::printf("%-52s normal requests answered %3zu of %3d, median %7.1f ms, slowest %7.1f ms;"
                " slow connections made %ld\n",
                phase.name, times.size(), asked, median, slowest, connections);
}

// 4,000 wrong codes of one user from 16 threads, which send from `addresses`
// addresses.
void RunGuessing(int port, int addresses)
{
    std::atomic<int> checked(0), limited(0), other(0);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&, t]() {
            for (int i = 0; i < 250; ++i) {
                const std::string from = "127.0.3." + std::to_string(addresses + 1 + t % addresses);
                const int status = Request(from, port, "bench" + std::to_string(addresses) + ",Guess-" + std::to_string(t * 1000 + i), 15000);
                (status == 200 ? checked : status == 429 ? limited : other)++;
            }
        });
    }
    for (auto &t : threads)
        t.join();
    const std::string name = "4,000 wrong codes of one user, 16 threads, " + std::to_string(addresses)
                             + (addresses == 1 ? " address" : " addresses");
    std::printf("%-52s %d checked, %d answered 429, %d not answered, in %.1f s\n", name.c_str(),
                checked.load(), limited.load(), other.load(), MsSince(start) / 1000);
}

} // namespace

int main(int argc, char *argv[])
{
    const int seconds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 30;
    std::string tool;
    if (argc > 2) {
        tool = argv[2];
    } else {
        const std::string self = argv[0];
        const size_t slash = self.find_last_of('/');
        tool = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/../bin/zelvo-service";
    }
    char folder[] = "/tmp/bench-exchange-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    setenv("ZELVO_SERVICE_DB", (std::string(folder) + "/service.db").c_str(), 1);
    if (std::system(("printf 'pw_bench\\n' | '" + tool + "' user add bench > /dev/null").c_str()) != 0) {
        std::fprintf(stderr, "cannot run %s\n", tool.c_str());
        return 1;
    }
    int out[2];
    if (pipe(out) != 0)
        return 1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char *args[] = {tool.c_str(), "serve", "--bind", "127.0.0.1", "--port", "0", nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, const_cast<char **>(args), environ) != 0)
        return 1;
    close(out[1]);
    std::string said;
    char c;
    while (said.find('\n') == std::string::npos && read(out[0], &c, 1) == 1)
        said += c;
    const size_t colon = said.rfind(':');
    const int port = colon == std::string::npos ? 0 : std::atoi(said.c_str() + colon + 1);
    if (port <= 0) {
        std::fprintf(stderr, "the service did not start: %s\n", said.c_str());
        return 1;
    }
    std::printf("zelvo-service on port %d, %d s a phase\n", port, seconds);
    const Phase phases[] = {
        {"64 clients of one address, a byte every 8 s", 64, 1, 8000, false},
        {"100 clients of one address, a header line every 8 s", 100, 1, 8000, true},
        {"200 clients of 25 addresses, a byte every second", 200, 25, 1000, false},
    };
    for (const Phase &phase : phases)
        RunPhase(phase, port, seconds);
    RunGuessing(port, 1);
    RunGuessing(port, 16);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return 0;
}
