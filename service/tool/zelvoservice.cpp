// zelvo-service: manages the accounts of the local service's store.
//   zelvo-service user add NAME [--seconds N]   (password from standard input)
//   zelvo-service user passwd NAME              (new password from standard input)
//   zelvo-service user list
//   zelvo-service grant NAME SECONDS
//   zelvo-service code add CODE SECONDS
//   zelvo-service code list
//   zelvo-service serve [--bind ADDRESS] [--port PORT]
#include "service/passwords.h"
#include "service/store.h"
#include "service/tool/exchangeserver.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sodium.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

using zelvo_service::Store;

namespace {

const int64_t kDefaultSeconds = 36000;
const int64_t kMaxSeconds = 1000000000; // about 31 years
// The login window takes no longer names.
const size_t kMaxNameLength = 40;
const size_t kMinNewCodeLength = 10;

int Usage()
{
    std::cerr << "usage:\n"
                 "  zelvo-service user add NAME [--seconds N]   (password on standard input)\n"
                 "  zelvo-service user passwd NAME              (new password on standard input)\n"
                 "  zelvo-service user list\n"
                 "  zelvo-service grant NAME SECONDS\n"
                 "  zelvo-service code add CODE SECONDS\n"
                 "  zelvo-service code list\n"
                 "  zelvo-service serve [--bind ADDRESS] [--port PORT]   (defaults 127.0.0.1, 9080)\n";
    return 2;
}

int Error(const std::string &message)
{
    std::cerr << "zelvo-service: " << message << "\n";
    return 1;
}

// A name as it may be shown: printable ASCII as it is, every other byte as
// \xNN, at most 60 of them, so that a refused name cannot play tricks with
// the terminal.
std::string Shown(const std::string &text)
{
    std::string out;
    const size_t limit = 60;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (text.size() > limit)
        out += "...";
    return "\"" + out + "\"";
}

// 0 for a name the login window can take, else the exit code of the refusal
// (its message written).
int CheckName(const std::string &name)
{
    if (name.size() > kMaxNameLength)
        return Error("bad user name " + Shown(name) + " (at most 40 characters)");
    if (!zelvo_service::IsValidUserName(name))
        return Error("bad user name " + Shown(name) + " (letters, digits, @ and _ only)");
    return 0;
}

bool ParseSeconds(const char *text, int64_t &out, bool allowZero)
{
    if (!text || !*text)
        return false;
    int64_t v = 0;
    for (const char *p = text; *p; ++p) {
        if (*p < '0' || *p > '9')
            return false;
        v = v * 10 + (*p - '0');
        if (v > kMaxSeconds)
            return false;
    }
    if (v == 0 && !allowZero)
        return false;
    out = v;
    return true;
}

// One line from standard input, without echo when it is a terminal.
bool ReadPassword(std::string &password)
{
    password.clear();
    bool tty = isatty(STDIN_FILENO);
    struct termios saved;
    if (tty && tcgetattr(STDIN_FILENO, &saved) == 0) {
        struct termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        std::cerr << "password: " << std::flush;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        std::getline(std::cin, password);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    } else {
        std::getline(std::cin, password);
    }
    if (!password.empty() && password.back() == '\r')
        password.pop_back();
    return !password.empty();
}

// The login window accepts only these characters, so a password made of
// others could never be typed there.
bool IsValidPassword(const std::string &password)
{
    return zelvo_service::IsValidUserName(password);
}

bool OpenStore(Store &store)
{
    if (store.Open())
        return true;
    Error("cannot open the store " + Store::DefaultPath() + ": " + store.LastError());
    return false;
}

// Reads the new password from standard input and hashes it; 0, or the exit
// code of the refusal (its message already written).
int ReadNewPasswordHash(std::string &hash)
{
    std::string password;
    if (!ReadPassword(password))
        return Error("empty password");
    if (!IsValidPassword(password)) {
        sodium_memzero(&password[0], password.size());
        return Error("bad password (letters, digits, @ and _ only)");
    }
    const bool ok = zelvo_service::HashPassword(password, hash);
    sodium_memzero(&password[0], password.size());
    return ok ? 0 : Error("cannot hash the password");
}

int AddUser(const std::string &name, int64_t seconds)
{
    if (int rc = CheckName(name))
        return rc;
    std::string hash;
    if (int rc = ReadNewPasswordHash(hash))
        return rc;
    Store store;
    if (!OpenStore(store))
        return 1;
    switch (store.AddAccount(name, hash, seconds)) {
    case Store::Ok:
        std::cout << "added user " << name << " with " << seconds << " seconds\n";
        return 0;
    case Store::Exists: return Error("user " + name + " already exists");
    default: return Error("cannot write the store: " + store.LastError());
    }
}

int ChangePassword(const std::string &name)
{
    if (int rc = CheckName(name))
        return rc;
    Store store;
    if (!OpenStore(store))
        return 1;
    if (store.FindAccount(name, nullptr, nullptr) == Store::NotFound)
        return Error("unknown user " + name);
    std::string hash;
    if (int rc = ReadNewPasswordHash(hash))
        return rc;
    // A password set here ends the user's sign-ins.
    switch (store.SetPasswordHash(name, hash, true)) {
    case Store::Ok:
        std::cout << "changed the password of " << name << "\n";
        return 0;
    case Store::NotFound: return Error("unknown user " + name);
    default: return Error("cannot write the store: " + store.LastError());
    }
}

int ListUsers()
{
    // Listing writes nothing, so a store that cannot be written (a
    // read-only copy, another user's folder) is listed all the same.
    Store store;
    if (!store.Open()) {
        const std::string error = store.LastError();
        if (!store.OpenReadOnly())
            return Error("cannot open the store " + Store::DefaultPath() + ": " + error);
    }
    std::vector<zelvo_service::_Account> accounts;
    if (store.ListAccounts(accounts) != Store::Ok)
        return Error("cannot read the store: " + store.LastError());
    for (const auto &a : accounts)
        std::cout << a.name << "\t" << a.seconds << "\n";
    return 0;
}

int Grant(const std::string &name, const char *secondsText)
{
    int64_t seconds = 0;
    if (int rc = CheckName(name))
        return rc;
    if (!ParseSeconds(secondsText, seconds, false))
        return Error("bad number of seconds " + Shown(secondsText) + " (1 to 1000000000)");
    Store store;
    if (!OpenStore(store))
        return 1;
    switch (store.Grant(name, seconds)) {
    case Store::Ok:
        std::cout << "granted " << seconds << " seconds to " << name << "\n";
        return 0;
    case Store::TooHigh: return Error("too many seconds: an account holds at most 2000000000");
    case Store::NotFound: return Error("unknown user " + name);
    default: return Error("cannot write the store: " + store.LastError());
    }
}

int AddCode(const std::string &code, const char *secondsText)
{
    int64_t seconds = 0;
    // New codes are long enough that guessing, at the service's few
    // attempts a minute, never finds one; shorter ones made earlier still
    // redeem.
    if (code.size() < kMinNewCodeLength || !zelvo_service::IsValidExchangeCode(code))
        return Error("bad code " + Shown(code) + " (10 to 64 letters, digits and -)");
    if (!ParseSeconds(secondsText, seconds, false))
        return Error("bad number of seconds " + Shown(secondsText) + " (1 to 1000000000)");
    Store store;
    if (!OpenStore(store))
        return 1;
    // Only the code's digest is kept.
    switch (store.AddCode(zelvo_service::SignInDigest(code), seconds)) {
    case Store::Ok:
        std::cout << "added a code worth " << seconds << " seconds\n";
        return 0;
    case Store::Exists: return Error("the code exists already");
    default: return Error("cannot write the store: " + store.LastError());
    }
}

int ListCodes()
{
    Store store;
    if (!store.Open()) {
        const std::string error = store.LastError();
        if (!store.OpenReadOnly())
            return Error("cannot open the store " + Store::DefaultPath() + ": " + error);
    }
    int64_t unused = 0, used = 0;
    if (store.CountCodes(&unused, &used) != Store::Ok)
        return Error("cannot read the store: " + store.LastError());
    std::cout << "unused\t" << unused << "\nused\t" << used << "\n";
    return 0;
}

int Serve(const std::vector<std::string> &args)
{
    std::string address = "127.0.0.1";
    int64_t port = 9080;
    for (size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return Usage();
        if (args[i] == "--bind") {
            address = args[i + 1];
        } else if (args[i] == "--port") {
            if (!ParseSeconds(args[i + 1].c_str(), port, true) || port > 65535)
                return Error("bad port " + Shown(args[i + 1]) + " (0 to 65535; 0 takes a free one)");
        } else {
            return Usage();
        }
    }
    // The store must open before anything is answered.
    {
        Store store;
        if (!OpenStore(store))
            return 1;
    }
    return zelvo_service::ServeExchange(address, static_cast<int>(port));
}

} // namespace

int main(int argc, char *argv[])
{
    if (!zelvo_service::InitSodium())
        return Error("libsodium cannot be initialised");
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 1 && args[0] == "user") {
        if (args.size() == 2 && args[1] == "list")
            return ListUsers();
        if (args.size() == 3 && args[1] == "passwd")
            return ChangePassword(args[2]);
        if (args.size() >= 3 && args[1] == "add") {
            int64_t seconds = kDefaultSeconds;
            if (args.size() == 5 && args[3] == "--seconds") {
                if (!ParseSeconds(args[4].c_str(), seconds, true))
                    return Error("bad number of seconds " + Shown(args[4]) + " (0 to 1000000000)");
            } else if (args.size() != 3) {
                return Usage();
            }
            return AddUser(args[2], seconds);
        }
        return Usage();
    }
    if (args.size() == 3 && args[0] == "grant")
        return Grant(args[1], args[2].c_str());
    if (args.size() == 4 && args[0] == "code" && args[1] == "add")
        return AddCode(args[2], args[3].c_str());
    if (args.size() == 2 && args[0] == "code" && args[1] == "list")
        return ListCodes();
    if (args.size() >= 1 && args[0] == "serve")
        return Serve(args);
    return Usage();
}
