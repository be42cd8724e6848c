// Pieces shared by the library's calls.
#pragma once

#include <string>

namespace zelvo_service {

class Store;

// Handles are plain numbers: the lowest bit tells a local from a remote one.
int NewHandle(bool local);
bool IsLocalHandle(int handle);

// Sets errnum and returns -1, the library's failure result.
int Fail(int error);

// Opens the store; false (errnum set to 1) when it cannot be opened.
bool OpenStore(Store &store);

// The account of a sign-in text; 0, or the error number (3 for a text that
// is unknown or belongs to another user when `user` is given).
int CheckSignIn(Store &store, const char *signin, const char *user, std::string *name);

} // namespace zelvo_service
