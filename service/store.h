// The local service's store: accounts with password hashes and remaining
// seconds, hashed sign-in texts and the consumption record, in one SQLite
// file (WAL mode, busy time-out). One Store object is one connection; make
// one per call or per thread. Every change runs in a transaction.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct sqlite3;

namespace zelvo_service {

struct _CostEntry {
    int64_t time;        // seconds since the epoch
    std::string sign;    // "+" time added, "-" a job, "*" an exchange
    std::string amount;  // decimal text, "0.00" locally
    int64_t seconds;
};

struct _Account {
    std::string name;
    int64_t seconds;
};

class Store
{
public:
    enum Result { Ok = 0, NotFound, Exists, TooLow, Failed, TooHigh };

    // The most seconds an account can hold.
    static const int64_t kMaxSeconds = 2000000000;
    // Sign-ins not used for this long expire (30 days).
    static const int64_t kSignInLifetime = 30 * 24 * 3600;

    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // The store's file: $ZELVO_SERVICE_DB, else <APPDATA>/ZelvoStudio/service.db
    // (APPDATA from the environment, else $XDG_CONFIG_HOME or ~/.config).
    static std::string DefaultPath();

    // Opens (and creates when missing) the store; folders are made with mode
    // 0700 and a new file with mode 0600, an existing folder, store file and
    // refund record with looser modes are tightened to them. A store of an
    // older layout is brought up to date. Refunds that could not be written
    // earlier (ApplyPendingRefunds) are applied, and pending charges of
    // processes that have died are given back. False when it cannot be
    // opened for writing.
    bool Open(const std::string &path = DefaultPath());
    // Opens an existing store only for reading (also one on a read-only
    // medium or in a folder this user cannot write to).
    bool OpenReadOnly(const std::string &path = DefaultPath());
    const std::string &LastError() const { return m_error; }

    Result AddAccount(const std::string &name, const std::string &hash, int64_t seconds);
    Result FindAccount(const std::string &name, std::string *hash, int64_t *seconds);
    Result SetPasswordHash(const std::string &name, const std::string &hash, bool revokeSignIns);
    Result ListAccounts(std::vector<_Account> &out);
    // Adds seconds to an account with a "+" entry; TooHigh when the balance
    // would pass kMaxSeconds (checked inside the write).
    Result Grant(const std::string &name, int64_t seconds);

    // Sign-ins are kept by the digest of their text only. FindSignIn finds
    // one used within kSignInLifetime (and marks it used); an older one is
    // removed and not found.
    Result AddSignIn(const std::string &name, const std::string &digest);
    Result FindSignIn(const std::string &digest, std::string *name);
    Result RemoveSignIn(const std::string &digest);

    // Takes the seconds and adds a "-" entry in one transaction; TooLow when
    // the account holds fewer. *entry receives the entry's id. The charge is
    // pending until Settle or Refund: the same transaction records it with
    // this process, and a pending charge whose process has died is given back
    // by the next Open (a job killed midway costs nothing).
    Result Charge(const std::string &name, int64_t seconds, int64_t *entry);
    // Keeps a pending charge for good (its job delivered its result, or was
    // cancelled by its caller); NotFound when it is no longer pending.
    Result Settle(int64_t entry);
    // Gives the seconds of a charge back and removes its entry; NotFound when
    // the entry is gone (already refunded).
    Result Refund(const std::string &name, int64_t seconds, int64_t entry);
    // A refund that must not be lost: tried until the store takes it (a few
    // busy time-outs long); when it still cannot be written, it is recorded
    // beside the store and applied by the next Open. Ok when it was written
    // or recorded.
    Result RefundSurely(const std::string &name, int64_t seconds, int64_t entry);
    // The newest `count` entries after skipping `first` newer ones, oldest first.
    Result CostLog(const std::string &name, int first, int count, std::vector<_CostEntry> &out);

    // Invitation codes, kept by the digest of their text only. AddCode makes
    // an unused code worth `seconds` (Exists when the digest is known).
    // RedeemCode uses an unused code up for the account in one transaction:
    // the seconds are added and a "*" entry is recorded; NotFound for an
    // unknown account or an unknown or used code, TooHigh when the balance
    // would pass kMaxSeconds (the code then stays unused).
    Result AddCode(const std::string &digest, int64_t seconds);
    Result RedeemCode(const std::string &name, const std::string &digest, int64_t *seconds);
    Result CountCodes(int64_t *unused, int64_t *used);

    // Attempts at codes are limited per key (a user name, a client address)
    // to kCodeAttemptsPerMinute a minute, as many of them at once; the
    // counts are kept in the store, so every process that serves codes
    // shares them. TakeCodeAttempt counts one attempt for every key in one
    // transaction, or none and TooHigh, with *waitMs the milliseconds until
    // one is free again, while any key has used up its attempts.
    // ReturnCodeAttempt gives one back (a code that was right).
    static const int kCodeAttemptsPerMinute = 10;
    Result TakeCodeAttempt(const std::vector<std::string> &keys, int64_t *waitMs);
    Result ReturnCodeAttempt(const std::vector<std::string> &keys);

private:
    bool OpenWith(const std::string &path, bool readOnly);
    void ApplyPendingRefunds();
    void RefundChargesOfDeadProcesses();
    bool GiveBack(const std::string &name, int64_t seconds, int64_t entry, bool *given);
    bool Exec(const char *sql);
    bool Begin();
    bool Commit();
    void Rollback();
    bool AddEntry(const std::string &name, const char *sign, int64_t seconds, int64_t *id);
    Result CodeAttemptWait(const std::vector<std::string> &keys, int64_t now, int64_t *waitMs);

    sqlite3 *m_db = nullptr;
    std::string m_path;
    std::string m_error;
};

} // namespace zelvo_service
