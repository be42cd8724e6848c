// The local exchange web service: answers the invitation-code exchange of
// the program's exchange window over HTTP and credits the local store.
#pragma once

#include <cstdint>
#include <string>

namespace zelvo_service {

struct _ExchangeAnswer {
    int status = 200;
    std::string body;
    int64_t retryAfter = 0; // seconds, for a 429
};

// The answer to one exchange request: `id` is the percent-decoded value of
// the query's "id" ("USER,CODE"; the first comma ends the user name),
// `client` the client's address (IPv6 ones by their /64 network). A known
// user with an unused code gets the code's seconds (200); every other code
// gets the same refusal (200), so that the answer does not tell whether a
// user exists. Wrong codes are limited per user and per client address
// (Store::TakeCodeAttempt): past the limit nothing is checked and the
// answer is 429 with the seconds to wait. A store that cannot be opened,
// read or written gives 503 and credits nothing.
_ExchangeAnswer AnswerExchange(const std::string &id, const std::string &client);

// Serves on the address and port (0: a free port) until SIGINT or SIGTERM;
// prints "serving on ADDRESS:PORT" once it listens. A connection must bring
// its whole request within 10 s of its start, whatever it trickles, and one
// client address holds at most 8 connections at once. The exit code of the
// tool: 0 after a signal, 1 when it cannot listen.
int ServeExchange(const std::string &address, int port);

} // namespace zelvo_service
