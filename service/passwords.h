// Password hashes (argon2id through libsodium), sign-in texts and their
// digests, and the rule for user names.
#pragma once

#include <string>

namespace zelvo_service {

// Initialises libsodium once; false when it cannot be used.
bool InitSodium();

// True for a non-empty name of ASCII letters, digits, "@" and "_".
bool IsValidUserName(const std::string &name);

// True for an invitation code: 4 to 64 ASCII letters, digits and "-".
bool IsValidExchangeCode(const std::string &code);

// An argon2id hash text of the password; false when hashing failed.
bool HashPassword(const std::string &password, std::string &hash);
// True when the password matches the hash. An empty hash is checked against
// a hash of a random password, so an unknown user costs the same time.
bool VerifyPassword(const std::string &hash, const std::string &password);

// 32 random bytes as 64 lower-case hex digits.
std::string NewSignInText();
// The SHA-256 of a sign-in text as hex; the store keeps only this.
std::string SignInDigest(const std::string &signin);

} // namespace zelvo_service
