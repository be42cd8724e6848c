#include "service/tool/exchangeserver.h"

#include "service/passwords.h"
#include "service/store.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iostream>
#include <microhttpd.h>
#include <mutex>
#include <netinet/in.h>
#include <pthread.h>
#include <set>
#include <sys/socket.h>
#include <vector>

namespace zelvo_service {

namespace {

using Clock = std::chrono::steady_clock;

const char *const kExchangePath = "/codeWebService/interfaceDoCharge.corvane";
const char *const kRefusal = "兑换失败：兑换码无效或已使用";
const char *const kTextType = "text/plain; charset=utf-8";
// The request line and the headers together.
const size_t kMaxRequestHead = 8192;
// Enough for many slow clients at once; one address holds only a few.
const unsigned kMaxConnections = 512;
const unsigned kConnectionsPerAddress = 8;
// A request must have arrived within this time from its connection's start,
// and no connection stays silent longer.
const unsigned kRequestSeconds = 10;
// A request being answered may wait for a busy store (up to its busy
// time-out) before its connection is cut.
const unsigned kAnswerSeconds = 30;
const unsigned kThreads = 4;
// The login window takes no longer names.
const size_t kMaxNameLength = 40;

// One open connection, watched for its deadline.
struct Watched {
    MHD_socket fd = MHD_INVALID_SOCKET;
    Clock::time_point start;
    sockaddr_storage peer;
    socklen_t peerLength = 0;
    bool answering = false;
    bool cut = false;
};

// The open connections of the server, by the library's notifications.
struct Watch {
    std::mutex mutex;
    std::set<Watched *> open;
};

void NotifyConnection(void *cls, MHD_Connection *connection, void **context,
                      MHD_ConnectionNotificationCode code)
{
    auto *watch = static_cast<Watch *>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info)
            return;
        auto *w = new Watched;
        w->fd = info->connect_fd;
        w->start = Clock::now();
        w->peerLength = sizeof w->peer;
        if (getpeername(w->fd, reinterpret_cast<sockaddr *>(&w->peer), &w->peerLength) != 0)
            w->peerLength = 0;
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->open.insert(w);
        *context = w;
        return;
    }
    // Told before the library closes the socket, so the sweep never sees
    // a number that another connection may have taken since.
    auto *w = static_cast<Watched *>(*context);
    if (!w)
        return;
    {
        std::lock_guard<std::mutex> lock(watch->mutex);
        watch->open.erase(w);
    }
    delete w;
    *context = nullptr;
}

// Whether the socket still leads to the peer it was opened with.
bool SamePeer(const Watched &w)
{
    sockaddr_storage now;
    socklen_t length = sizeof now;
    return w.peerLength != 0 && getpeername(w.fd, reinterpret_cast<sockaddr *>(&now), &length) == 0
           && length == w.peerLength && std::memcmp(&now, &w.peer, length) == 0;
}

// Cuts the connections past their deadline: a shut-down socket reads as
// closed, and the library then closes it as it would any other.
void CutLateConnections(Watch &watch)
{
    const Clock::time_point now = Clock::now();
    std::lock_guard<std::mutex> lock(watch.mutex);
    for (Watched *w : watch.open) {
        const auto limit = std::chrono::seconds(w->answering ? kAnswerSeconds : kRequestSeconds);
        if (!w->cut && now - w->start >= limit) {
            if (SamePeer(*w))
                shutdown(w->fd, SHUT_RDWR);
            w->cut = true;
        }
    }
}

void MarkAnswering(Watch &watch, MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (!info || !info->socket_context)
        return;
    std::lock_guard<std::mutex> lock(watch.mutex);
    static_cast<Watched *>(info->socket_context)->answering = true;
}

// The client's address as the attempts at codes are counted: IPv4 as it
// is (also when mapped into IPv6), IPv6 by its /64 network, which one
// client usually holds whole.
std::string ClientKey(MHD_Connection *connection)
{
    const MHD_ConnectionInfo *info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr)
        return std::string();
    char text[INET6_ADDRSTRLEN] = {0};
    if (info->client_addr->sa_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(info->client_addr);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    } else if (info->client_addr->sa_family == AF_INET6) {
        in6_addr a = reinterpret_cast<const sockaddr_in6 *>(info->client_addr)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&a)) {
            inet_ntop(AF_INET, &a.s6_addr[12], text, sizeof text);
        } else {
            std::memset(&a.s6_addr[8], 0, 8);
            inet_ntop(AF_INET6, &a, text, sizeof text);
            return std::string(text) + "/64";
        }
    }
    return text;
}

MHD_Result Send(MHD_Connection *connection, unsigned status, const std::string &body,
                const char *allow = nullptr, int64_t retryAfter = 0)
{
    MHD_Response *response = MHD_create_response_from_buffer(
        body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kTextType);
    // One request a connection: its deadline is the request's.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    if (allow)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    if (retryAfter > 0)
        MHD_add_response_header(response, MHD_HTTP_HEADER_RETRY_AFTER, std::to_string(retryAfter).c_str());
    const MHD_Result r = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return r;
}

MHD_Result Answer(void *cls, MHD_Connection *connection, const char *url, const char *method,
                  const char *, const char *, size_t *uploadSize, void **state)
{
    // Whatever a client uploads is not read: the answer goes out at the
    // first call and the connection is closed after it.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    (void)state;
    MarkAnswering(*static_cast<Watch *>(cls), connection);
    // The library refuses a head much longer than its memory allows; one
    // between that and our limit is refused here.
    const MHD_ConnectionInfo *head = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (head && head->header_size > kMaxRequestHead)
        return Send(connection, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "Request Header Fields Too Large");
    if (std::strcmp(url, kExchangePath) != 0)
        return Send(connection, MHD_HTTP_NOT_FOUND, "Not Found");
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
        return Send(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed", "GET");
    const char *value = nullptr;
    size_t valueSize = 0;
    std::string id;
    if (MHD_lookup_connection_value_n(connection, MHD_GET_ARGUMENT_KIND, "id", 2, &value, &valueSize) == MHD_YES
        && value)
        id.assign(value, valueSize);
    const _ExchangeAnswer answer = AnswerExchange(id, ClientKey(connection));
    return Send(connection, static_cast<unsigned>(answer.status), answer.body, nullptr, answer.retryAfter);
}

_ExchangeAnswer Unavailable()
{
    _ExchangeAnswer a;
    a.status = MHD_HTTP_SERVICE_UNAVAILABLE;
    a.body = "Service Unavailable";
    return a;
}

} // namespace

_ExchangeAnswer AnswerExchange(const std::string &id, const std::string &client)
{
    _ExchangeAnswer answer;
    answer.body = kRefusal;
    const size_t comma = id.find(',');
    if (comma == std::string::npos)
        return answer;
    const std::string user = id.substr(0, comma);
    const std::string code = id.substr(comma + 1);
    // A code that could never have been made is not looked up, nor counted.
    if (user.size() > kMaxNameLength || !IsValidUserName(user) || !IsValidExchangeCode(code))
        return answer;
    Store store;
    if (!store.Open())
        return Unavailable();
    std::vector<std::string> keys{"user:" + user};
    if (!client.empty())
        keys.push_back("address:" + client);
    int64_t waitMs = 0;
    switch (store.TakeCodeAttempt(keys, &waitMs)) {
    case Store::Ok:
        break;
    case Store::TooHigh:
        answer.status = MHD_HTTP_TOO_MANY_REQUESTS;
        answer.body = "Too Many Requests";
        answer.retryAfter = (waitMs + 999) / 1000;
        return answer;
    default:
        return Unavailable();
    }
    int64_t seconds = 0;
    switch (store.RedeemCode(user, SignInDigest(code), &seconds)) {
    case Store::Ok:
        // A right code is no guess: its attempt is given back.
        store.ReturnCodeAttempt(keys);
        answer.body = "兑换成功！\n您已获得" + std::to_string(seconds / 60) + "分钟使用时长";
        return answer;
    case Store::TooHigh:
        store.ReturnCodeAttempt(keys);
        return answer;
    case Store::NotFound:
        return answer;
    default:
        return Unavailable();
    }
}

int ServeExchange(const std::string &address, int port)
{
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    socklen_t length = 0;
    unsigned ipv6 = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof *v6;
        ipv6 = MHD_USE_IPv6;
    } else {
        std::cerr << "zelvo-service: bad address " << address << " (an IPv4 or IPv6 address)\n";
        return 1;
    }
    (void)length;

    // The signals are taken by sigwait below; the server's threads, started
    // after this, inherit the blocked mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Watch watch;
    MHD_Daemon *daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | ipv6, static_cast<uint16_t>(port), nullptr,
        nullptr, &Answer, &watch,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&storage),
        MHD_OPTION_THREAD_POOL_SIZE, kThreads,
        MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, kConnectionsPerAddress,
        // Silence; the whole request's deadline is kept by the sweep below.
        MHD_OPTION_CONNECTION_TIMEOUT, kRequestSeconds,
        MHD_OPTION_NOTIFY_CONNECTION, &NotifyConnection, &watch,
        // Room for the request head and the answer; a longer head is
        // refused by the library itself.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(3 * kMaxRequestHead / 2),
        MHD_OPTION_END);
    if (!daemon) {
        std::cerr << "zelvo-service: cannot listen on " << address << ":" << port << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    const int bound = info ? info->port : port;
    std::cout << "serving on " << address << ":" << bound << std::endl;
    // Between signals, the connections past their deadline are cut, five
    // times a second.
    const timespec sweep = {0, 200 * 1000 * 1000};
    while (sigtimedwait(&signals, nullptr, &sweep) < 0)
        CutLateConnections(watch);
    MHD_stop_daemon(daemon);
    return 0;
}

} // namespace zelvo_service
