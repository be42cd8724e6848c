// The local exchange web service: answers the invitation-code exchange of
// the program's exchange window over HTTP and credits the local store.
#pragma once

#include <string>

namespace zelvo_service {

// The answer to one exchange request: `id` is the percent-decoded value of
// the query's "id" ("USER,CODE"; the first comma ends the user name).
// Returns the HTTP status (200, or 503 when the store cannot be opened) and
// sets `body`. A known user with an unused code gets the code's seconds;
// every other case gets the same refusal, so that the answer does not tell
// whether a user exists.
int AnswerExchange(const std::string &id, std::string &body);

// Serves on the address and port (0: a free port) until SIGINT or SIGTERM;
// prints "serving on ADDRESS:PORT" once it listens. The exit code of the
// tool: 0 after a signal, 1 when it cannot listen.
int ServeExchange(const std::string &address, int port);

} // namespace zelvo_service
