// The library's calls. The local service runs here, in the caller's process,
// against the store; a remote handle fails every call with error 1.
#include "service/zelvoclient.h"

#include "service/codepage.h"
#include "service/passwords.h"
#include "service/serviceinternal.h"
#include "service/store.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sodium.h>
#include <string>
#include <vector>

// Serves a C interface for signing in and out, changing a password, reading the balance and cost
// log, building the recharge address, fingerprinting a media file and turning error numbers into
// text. The calls that need the store check the handle first, then open a Store of their own for
// that one call, so no session state lives in memory between calls. What links them is the sign-in
// text: subtitle_login hands it to the caller and stores its digest, and later calls look that
// digest up. Failures leave their number in errnum, which is per thread and so must be read on the
// thread that made the call.
__thread int errnum = 0;

namespace zelvo_service {

namespace {

std::atomic<int> g_handleCounter{0};

// Gives UTF-8; subtitle_strerror converts it for callers. A number without a case of its own gets
// the default text.
const char *Utf8ErrorText(int error)
{
    switch (error) {
    case ZELVO_ERR_CONNECT: return "无法连接服务";
    case ZELVO_ERR_LOGIN: return "用户名或密码错误";
    case ZELVO_ERR_SIGNIN: return "登录已失效，请重新登录";
    case ZELVO_ERR_OLD_PASSWORD: return "原密码错误";
    case ZELVO_ERR_BALANCE: return "剩余时长不足";
    case ZELVO_ERR_AUDIO: return "音频文件无法读取";
    case ZELVO_ERR_TEXT: return "文本文件无法读取";
    case ZELVO_ERR_MEDIA: return "媒体文件无法打开";
    case ZELVO_ERR_FAILED: return "处理失败";
    case ZELVO_ERR_CANCELLED: return "任务已取消";
    case ZELVO_ERR_NO_MODEL: return "未安装语音识别模型";
    default: return "未知错误";
    }
}

std::string Text(const char *s)
{
    return s ? std::string(s) : std::string();
}

std::string ProductHost()
{
    // A variable that is set but empty still counts as set: the result is then empty, not the
    // default host.
    const char *env = std::getenv("ZELVO_PRODUCT_HOST");
    std::string host = env ? env : ZELVO_DEFAULT_PRODUCT_HOST;
    // A host name, an IPv4 address or a bracketed IPv6 address, with an
    // optional port; anything else gives no address at all.
    for (unsigned char c : host) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                  || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok)
            return std::string();
    }
    return host;
}

} // namespace

int NewHandle(bool local)
{
    // The lowest bit carries the kind of handle. With the counter at 0, n is 1, giving 2 for a
    // local handle or 3 for a remote one; the next call gives 4 or 5. The atomic add keeps two
    // threads from drawing the same n.
    int n = (g_handleCounter.fetch_add(1) & 0x3fffffff) + 1;
    return n * 2 + (local ? 0 : 1);
}

// Judges the number alone, as no table of handles exists. Zero and negative values are refused, so
// a -1 from a failed call does not pass for a handle.
bool IsLocalHandle(int handle)
{
    return handle > 0 && (handle & 1) == 0;
}

// Returns -1 so that a call can set the error and leave in one statement; file_finger, which
// returns a pointer, ignores the value and returns null itself.
int Fail(int error)
{
    errnum = error;
    return -1;
}

// Sets errnum itself, so callers return -1 directly instead of going through Fail. Trouble with
// libsodium and with the store are both reported as ZELVO_ERR_CONNECT.
bool OpenStore(Store &store)
{
    if (!InitSodium() || !store.Open()) {
        errnum = ZELVO_ERR_CONNECT;
        return false;
    }
    return true;
}

// Returns the error number without touching errnum; the caller passes it to Fail. A null user
// accepts any owner, and name is written only on success.
int CheckSignIn(Store &store, const char *signin, const char *user, std::string *name)
{
    if (!signin || !*signin)
        return ZELVO_ERR_SIGNIN;
    std::string owner;
    Store::Result r = store.FindSignIn(SignInDigest(signin), &owner);
    // Kept apart from the sign-in error, so that a store that cannot answer is not reported as an
    // expired login.
    if (r == Store::Failed)
        return ZELVO_ERR_FAILED;
    if (r != Store::Ok || (user && owner != user))
        return ZELVO_ERR_SIGNIN;
    if (name)
        *name = owner;
    return 0;
}

// The common start of a call made on a user's behalf that answers a text:
// a local handle, somewhere to put the answer, an open store and a valid
// sign-in, whose owner goes to name. 0, or the failed call's result.
int OpenSignedCall(int handle, const char *signin, char **out, Store &store, std::string &name)
{
    // Cleared before any check, so the caller finds null after every failure, whichever step it
    // came from.
    if (out)
        *out = nullptr;
    if (!IsLocalHandle(handle))
        return Fail(ZELVO_ERR_CONNECT);
    if (!out)
        return Fail(ZELVO_ERR_FAILED);
    if (!OpenStore(store))
        return -1;
    if (int e = CheckSignIn(store, signin, nullptr, &name))
        return Fail(e);
    return 0;
}

} // namespace zelvo_service

using namespace zelvo_service;

extern "C" {

int subtitle_start(const char *host, int port)
{
    (void)port; // the local service needs no port
    errnum = 0;
    // Only the exact text "local" gives a local handle. Any other host, or null, still gets a
    // handle here, and the error shows at the first call that checks it.
    return NewHandle(host && std::strcmp(host, "local") == 0);
}

int subtitle_end(int handle)
{
    (void)handle; // handles hold nothing
    errnum = 0;
    return 0;
}

int subtitle_login(int handle, const char *user, const char *password, char **out_signin)
{
    errnum = 0;
    if (out_signin)
        *out_signin = nullptr;
    if (!IsLocalHandle(handle))
        return Fail(ZELVO_ERR_CONNECT);
    if (!out_signin)
        return Fail(ZELVO_ERR_FAILED);
    Store store;
    if (!OpenStore(store))
        return -1;
    std::string name = Text(user), pass = Text(password), hash;
    Store::Result r = Store::NotFound;
    // A malformed name skips the lookup and leaves r at NotFound, so it takes the same path as an
    // unknown user.
    if (IsValidUserName(name))
        r = store.FindAccount(name, &hash, nullptr);
    if (r == Store::Failed)
        return Fail(ZELVO_ERR_FAILED);
    // An unknown user is checked against a stand-in hash: same time, same error.
    bool ok = VerifyPassword(r == Store::Ok ? hash : std::string(), pass);
    // Wiped before the result is looked at, so that both outcomes clear this copy. The caller's
    // own buffer is not touched.
    sodium_memzero(&pass[0], pass.size());
    if (!ok)
        return Fail(ZELVO_ERR_LOGIN);
    std::string signin = NewSignInText();
    if (store.AddSignIn(name, SignInDigest(signin)) != Store::Ok)
        return Fail(ZELVO_ERR_FAILED);
    // A malloc block that passes to the caller; nothing here keeps or frees it.
    char *out = static_cast<char *>(std::malloc(signin.size() + 1));
    if (!out)
        return Fail(ZELVO_ERR_FAILED);
    std::memcpy(out, signin.c_str(), signin.size() + 1);
    sodium_memzero(&signin[0], signin.size());
    *out_signin = out;
    return 0;
}

int subtitle_logout(int handle, const char *signin)
{
    errnum = 0;
    if (!IsLocalHandle(handle))
        return Fail(ZELVO_ERR_CONNECT);
    if (!signin || !*signin)
        return Fail(ZELVO_ERR_SIGNIN);
    Store store;
    if (!OpenStore(store))
        return -1;
    Store::Result r = store.RemoveSignIn(SignInDigest(signin));
    // A text the store does not know is an error, not a silent success.
    if (r == Store::NotFound)
        return Fail(ZELVO_ERR_SIGNIN);
    if (r != Store::Ok)
        return Fail(ZELVO_ERR_FAILED);
    return 0;
}

// Takes no sign-in: the old password is the proof. An unknown user gets the same
// ZELVO_ERR_OLD_PASSWORD as a wrong password.
int subtitle_update(int handle, const char *user, const char *old_password,
                    const char *new_password)
{
    errnum = 0;
    if (!IsLocalHandle(handle))
        return Fail(ZELVO_ERR_CONNECT);
    Store store;
    if (!OpenStore(store))
        return -1;
    std::string name = Text(user), hash;
    Store::Result r = Store::NotFound;
    if (IsValidUserName(name))
        r = store.FindAccount(name, &hash, nullptr);
    if (r == Store::Failed)
        return Fail(ZELVO_ERR_FAILED);
    if (!VerifyPassword(r == Store::Ok ? hash : std::string(), Text(old_password)))
        return Fail(ZELVO_ERR_OLD_PASSWORD);
    std::string fresh = Text(new_password), newHash;
    if (fresh.empty())
        return Fail(ZELVO_ERR_FAILED);
    bool hashed = HashPassword(fresh, newHash);
    sodium_memzero(&fresh[0], fresh.size());
    // The caller's own sign-in stays valid: a password change keeps the login.
    if (!hashed || store.SetPasswordHash(name, newHash, false) != Store::Ok)
        return Fail(ZELVO_ERR_FAILED);
    return 0;
}

int subtitle_balance(int handle, const char *signin, char **out_seconds)
{
    // The answer points into this string, so the caller must not free it, and it holds only until
    // the next subtitle_balance on the same thread.
    static thread_local std::string result;
    errnum = 0;
    Store store;
    std::string name;
    if (int rc = OpenSignedCall(handle, signin, out_seconds, store, name))
        return rc;
    int64_t seconds = 0;
    if (store.FindAccount(name, nullptr, &seconds) != Store::Ok)
        return Fail(ZELVO_ERR_FAILED);
    result = std::to_string(seconds);
    *out_seconds = &result[0];
    return 0;
}

int subtitle_costlog(int handle, const char *signin, int first, int count, char **out_lines)
{
    static thread_local std::string result;
    errnum = 0;
    Store store;
    std::string name;
    if (int rc = OpenSignedCall(handle, signin, out_lines, store, name))
        return rc;
    std::vector<_CostEntry> entries;
    if (store.CostLog(name, first, count, entries) != Store::Ok)
        return Fail(ZELVO_ERR_FAILED);
    // With no entries the answer is an empty string, not null. Lines are parted by a newline, with
    // none after the last.
    result.clear();
    for (const _CostEntry &e : entries) {
        char when[32] = "";
        time_t t = static_cast<time_t>(e.time);
        struct tm local;
        // Uses the process's time zone. If the conversion fails, the time stays empty and the line
        // begins with a comma.
        if (localtime_r(&t, &local))
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        if (!result.empty())
            result += '\n';
        result += std::string(when) + ',' + e.sign + ',' + e.amount + ',' + std::to_string(e.seconds);
    }
    *out_lines = &result[0];
    return 0;
}

int subtitle_alipay(const char *signin, const char *user, char *buffer)
{
    (void)signin; // the address names no account: no sign-in text goes into it
    (void)user;
    errnum = 0;
    if (!buffer)
        return Fail(ZELVO_ERR_FAILED);
    std::string host = ProductHost();
    // Still counts as success, so the caller has to test for an empty buffer.
    if (host.empty()) {
        buffer[0] = '\0';
        return 0;
    }
    // The bound is fixed, not passed in: the caller's buffer must hold 4096 bytes.
    std::snprintf(buffer, 4096, "http://%s/recharge.dovx", host.c_str());
    return 0;
}

// Gives the SHA-256 as 64 hex digits in a malloc block the caller owns. Beyond two mebibytes the
// middle is not read, so files alike in size and at both ends get the same text.
char *file_finger(const char *media_path)
{
    errnum = 0;
    if (!media_path || !InitSodium()) {
        Fail(ZELVO_ERR_MEDIA);
        return nullptr;
    }
    FILE *f = std::fopen(media_path, "rb");
    if (!f) {
        Fail(ZELVO_ERR_MEDIA);
        return nullptr;
    }
    // The size and the first and last mebibyte: quick even for long films.
    const long piece = 1 << 20;
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    std::fseek(f, 0, SEEK_END);
    long long size = std::ftell(f);
    std::string head = std::to_string(size) + "\n";
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char *>(head.data()),
                              head.size());
    std::vector<unsigned char> buffer(piece);
    // ftell gives -1 on failure; the loop is then skipped and the digest thrown away.
    bool ok = size >= 0;
    for (int part = 0; ok && part < 2; ++part) {
        // The second piece never overlaps the first. For 3,000,000 bytes it starts at 1,951,424;
        // for 1,500,000 at 1,048,576, reading the remaining 451,424; for 500,000 it starts at the
        // end and adds nothing.
        long long at = part == 0 ? 0 : (size > 2 * piece ? size - piece : (size > piece ? piece : size));
        if (std::fseek(f, at, SEEK_SET) != 0) {
            ok = false;
            break;
        }
        size_t n = std::fread(buffer.data(), 1, buffer.size(), f);
        // A short read is normal at the end of the file, so only ferror tells a real failure.
        if (std::ferror(f))
            ok = false;
        crypto_hash_sha256_update(&state, buffer.data(), n);
    }
    std::fclose(f);
    if (!ok) {
        Fail(ZELVO_ERR_MEDIA);
        return nullptr;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&state, digest);
    char *out = static_cast<char *>(std::malloc(2 * sizeof digest + 1));
    if (!out) {
        Fail(ZELVO_ERR_FAILED);
        return nullptr;
    }
    sodium_bin2hex(out, 2 * sizeof digest + 1, digest, sizeof digest);
    return out;
}

const char *subtitle_strerror(int error)
{
    // The texts in the local code page, made once for every error number.
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        // Each text sits at the index of its error number, so one is pushed on every pass, "?" if
        // conversion fails. An error number above ZELVO_ERR_NO_MODEL needs this bound and the one
        // below raised.
        for (int i = 0; i <= ZELVO_ERR_NO_MODEL; ++i) {
            std::string local;
            if (!Utf8ToGb18030(Utf8ErrorText(i), local))
                local = "?";
            t.push_back(local);
        }
        return t;
    }();
    // Numbers out of range share entry 0. The pointer is into the static table, so it stays valid
    // between calls and must not be freed.
    return texts[error >= 1 && error <= ZELVO_ERR_NO_MODEL ? error : 0].c_str();
}

} // extern "C"
