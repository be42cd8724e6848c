/*
 * Serves the code exchange over HTTP with libmicrohttpd and credits the seconds in the store.
 * ServeExchange starts the daemon and then sleeps until a signal ends it, while the daemon's
 * threads call Answer for the requests. Answer checks head size, path and method before it passes
 * the id on to AnswerExchange, and Send queues the reply. Each exchange that passes the format
 * checks opens its own Store, so the threads share no connection.
 */
#include "service/tool/exchangeserver.h"

#include "service/passwords.h"
#include "service/store.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <microhttpd.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>

namespace zelvo_service {

namespace {

const char *const kExchangePath = "/codeWebService/interfaceDoCharge.corvane";
const char *const kRefusal = "兑换失败：兑换码无效或已使用";
const char *const kTextType = "text/plain; charset=utf-8";
// The request line and the headers together.
const size_t kMaxRequestHead = 8192;
const unsigned kMaxConnections = 64;
const unsigned kRequestSeconds = 10;
const unsigned kThreads = 4;
// The login window takes no longer names.
const size_t kMaxNameLength = 40;

struct HeadSize {
    size_t bytes = 0;
};

// The library calls this once per header or argument; MHD_YES asks for the next one. Only the
// sizes are used, so a key without a value does no harm.
MHD_Result CountHeader(void *cls, MHD_ValueKind, const char *key, size_t keySize,
                       const char *, size_t valueSize)
{
    (void)key;
    static_cast<HeadSize *>(cls)->bytes += keySize + valueSize + 4; // ": " and CRLF
    return MHD_YES;
}

MHD_Result Send(MHD_Connection *connection, unsigned status, const std::string &body,
                const char *allow = nullptr)
{
    // The body may be a local string of the caller, gone before the library sends it, hence the
    // copy.
    MHD_Response *response = MHD_create_response_from_buffer(
        body.size(), const_cast<char *>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, kTextType);
    if (allow)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, allow);
    const MHD_Result r = MHD_queue_response(connection, status, response);
    // Gives up only this function's reference; a queued response is kept by the library until it
    // is sent.
    MHD_destroy_response(response);
    return r;
}

MHD_Result Answer(void *, MHD_Connection *connection, const char *url, const char *method,
                  const char *, const char *, size_t *uploadSize, void **state)
{
    // Whatever a client uploads is not read: the answer goes out at the
    // first call and the connection is closed after it.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    (void)state;
    HeadSize head;
    head.bytes = std::strlen(method) + std::strlen(url) + 12;
    MHD_get_connection_values_n(connection, MHD_HEADER_KIND, CountHeader, &head);
    // The url comes without its query, so the arguments are added separately. With four bytes
    // added per pair here too, the sum is an estimate.
    MHD_get_connection_values_n(connection, MHD_GET_ARGUMENT_KIND, CountHeader, &head);
    if (head.bytes > kMaxRequestHead)
        return Send(connection, MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "Request Header Fields Too Large");
    if (std::strcmp(url, kExchangePath) != 0)
        return Send(connection, MHD_HTTP_NOT_FOUND, "Not Found");
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0)
        return Send(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Method Not Allowed", "GET");
    const char *value = nullptr;
    size_t valueSize = 0;
    std::string id;
    // The value is taken with its length, not up to a zero byte. A missing id stays empty, has no
    // comma and so gets the ordinary refusal.
    if (MHD_lookup_connection_value_n(connection, MHD_GET_ARGUMENT_KIND, "id", 2, &value, &valueSize) == MHD_YES
        && value)
        id.assign(value, valueSize);
    std::string body;
    const int status = AnswerExchange(id, body);
    return Send(connection, static_cast<unsigned>(status), body);
}

} // namespace

int AnswerExchange(const std::string &id, std::string &body)
{
    // Set first, so that each early return with 200 carries the same text.
    body = kRefusal;
    const size_t comma = id.find(',');
    if (comma == std::string::npos)
        return 200;
    // "USER1,AB-12" gives "USER1" and "AB-12"; a further comma would stay in the code.
    const std::string user = id.substr(0, comma);
    const std::string code = id.substr(comma + 1);
    // Malformed requests end here, before a store is opened for them.
    if (user.size() > kMaxNameLength || !IsValidUserName(user) || !IsValidExchangeCode(code))
        return 200;
    Store store;
    if (!store.Open()) {
        body = "Service Unavailable";
        return 503;
    }
    int64_t seconds = 0;
    // The store knows codes only by digest, so this must be the same function the tool's AddCode
    // uses, or no code would be found.
    switch (store.RedeemCode(user, SignInDigest(code), &seconds)) {
    case Store::Ok:
        // Whole minutes, rounded down: 3650 seconds are shown as 60, though the account receives
        // all 3650.
        body = "兑换成功！\n您已获得" + std::to_string(seconds / 60) + "分钟使用时长";
        return 200;
    case Store::NotFound:
    case Store::TooHigh:
        return 200;
    default:
        body = "Service Unavailable";
        return 503;
    }
}

int ServeExchange(const std::string &address, int port)
{
    // Large enough and aligned for both address families; zeroed so that the fields not set below
    // are 0.
    sockaddr_storage storage;
    std::memset(&storage, 0, sizeof storage);
    socklen_t length = 0;
    unsigned ipv6 = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    // inet_pton takes numeric addresses only, so a host name such as "localhost" ends in the error
    // below.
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
    // Otherwise writing to a connection the client has closed could end the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    // The pool's threads share the limit of 64 connections, and each connection gets 3 * 8192 / 2
    // = 12288 bytes of memory.
    MHD_Daemon *daemon = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | ipv6, static_cast<uint16_t>(port), nullptr,
        nullptr, &Answer, nullptr,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr *>(&storage),
        MHD_OPTION_THREAD_POOL_SIZE, kThreads,
        MHD_OPTION_CONNECTION_LIMIT, kMaxConnections,
        MHD_OPTION_CONNECTION_TIMEOUT, kRequestSeconds,
        // Room for the request head and the answer; a longer head is
        // refused by the library itself.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(3 * kMaxRequestHead / 2),
        MHD_OPTION_END);
    if (!daemon) {
        std::cerr << "zelvo-service: cannot listen on " << address << ":" << port << ": "
                  << std::strerror(errno) << "\n";
        return 1;
    }
    // For port 0 the system picks a free port, so the real number must be asked from the daemon.
    // The line is flushed at once for a reader behind a pipe.
    const MHD_DaemonInfo *info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    const int bound = info ? info->port : port;
    std::cout << "serving on " << address << ":" << bound << std::endl;
    int received = 0;
    // A nonzero answer means that no signal was taken, so the wait is repeated.
    while (sigwait(&signals, &received) != 0) {
    }
    // Stops the daemon's threads before returning, so no Answer is still running when the tool
    // exits.
    MHD_stop_daemon(daemon);
    return 0;
}

} // namespace zelvo_service
