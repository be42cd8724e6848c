/*
 * Turns passwords into argon2id hash strings and checks them, makes random sign-in texts with
 * their SHA-256 digests, and tests names and codes by their characters. The calls that use
 * libsodium go through InitSodium first, so a caller needs no set-up of its own. A password that
 * cannot be hashed leaves an empty hash, and an empty hash can never verify.
 */
#include "service/passwords.h"

#include <mutex>
#include <sodium.h>
#include <vector>

namespace zelvo_service {

namespace {

std::string Hex(const unsigned char *bytes, size_t n)
{
    // Two digits for each byte plus the closing zero that sodium_bin2hex writes: 16 bytes need 33
    // chars and give a string of 32.
    std::vector<char> text(n * 2 + 1);
    sodium_bin2hex(text.data(), text.size(), bytes, n);
    return std::string(text.data(), n * 2);
}

const std::string &DummyHash()
{
    // Made once per process, at the first check against an empty hash. If that hashing fails, the
    // text stays empty and VerifyPassword answers false.
    static std::string hash;
    static std::once_flag once;
    std::call_once(once, [] {
        unsigned char secret[16];
        randombytes_buf(secret, sizeof secret);
        HashPassword(Hex(secret, sizeof secret), hash);
    });
    return hash;
}

} // namespace

bool InitSodium()
{
    // sodium_init gives 1 when the library is already set up, so only a negative result is a
    // failure.
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool IsValidUserName(const std::string &name)
{
    if (name.empty())
        return false;
    for (unsigned char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                  || c == '@' || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

bool HashPassword(const std::string &password, std::string &hash)
{
    hash.clear();
    if (!InitSodium())
        return false;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    hash = out;
    return true;
}

bool VerifyPassword(const std::string &hash, const std::string &password)
{
    if (!InitSodium())
        return false;
    const std::string &h = hash.empty() ? DummyHash() : hash;
    if (h.empty())
        return false;
    bool ok = crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
    // The second test keeps the dummy hash from ever letting a user in.
    return ok && !hash.empty();
}

std::string NewSignInText()
{
    InitSodium();
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    std::string text = Hex(bytes, sizeof bytes);
    sodium_memzero(bytes, sizeof bytes);
    return text;
}

bool IsValidExchangeCode(const std::string &code)
{
    if (code.size() < 4 || code.size() > 64)
        return false;
    for (unsigned char c : code) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

std::string SignInDigest(const std::string &signin)
{
    InitSodium();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(signin.data()),
                       signin.size());
    return Hex(digest, sizeof digest);
}

} // namespace zelvo_service
