#include "service/store.h"

#include "service/sqlstatement.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sqlite3.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zelvo_service {

namespace {

const char *const kSchema =
    "CREATE TABLE IF NOT EXISTS accounts("
    " name TEXT PRIMARY KEY NOT NULL,"
    " hash TEXT NOT NULL,"
    " seconds INTEGER NOT NULL DEFAULT 0 CHECK(seconds >= 0));"
    "CREATE TABLE IF NOT EXISTS signins("
    " digest TEXT PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL REFERENCES accounts(name) ON DELETE CASCADE,"
    " created INTEGER NOT NULL,"
    " used INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE IF NOT EXISTS costlog("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " name TEXT NOT NULL,"
    " time INTEGER NOT NULL,"
    " sign TEXT NOT NULL,"
    " amount TEXT NOT NULL,"
    " seconds INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS costlog_by_name ON costlog(name, id);"
    // Attempts at invitation codes, per user name and per client address:
    // the time (in ms) at which a key's attempts have all run out again.
    "CREATE TABLE IF NOT EXISTS code_attempts("
    " key TEXT PRIMARY KEY NOT NULL,"
    " free_at INTEGER NOT NULL);"
    "CREATE INDEX IF NOT EXISTS code_attempts_by_time ON code_attempts(free_at);"
    "CREATE TABLE IF NOT EXISTS codes("
    " digest TEXT PRIMARY KEY NOT NULL,"
    " seconds INTEGER NOT NULL CHECK(seconds > 0),"
    " created INTEGER NOT NULL,"
    " used_by TEXT,"
    " used INTEGER);";

// Makes every missing folder of `dir` with mode 0700.
bool MakeFolders(const std::string &dir)
{
    if (dir.empty())
        return true;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    // Climbs to the nearest folder that exists, then creates on the way back: with only "/a"
    // present, "/a/b/c" makes "/a/b" first and "/a/b/c" after it. A slash at position 0 is the
    // root and ends the climb.
    size_t slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(dir.substr(0, slash)))
        return false;
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

std::string Env(const char *name)
{
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// Takes away the permission bits beyond `mode` from a file or folder of
// this user (a store copied in with mode 0644, say).
void Tighten(const std::string &path, mode_t mode)
{
    struct stat st;
    // lstat looks at a link itself, so links are left alone, as are missing files and those of
    // other users.
    if (lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode) || st.st_uid != geteuid())
        return;
    // Bits are only removed, never added: 0644 against 0600 has 0044 too many and becomes 0600,
    // while 0400 stays 0400.
    if ((st.st_mode & 07777 & ~mode) != 0)
        chmod(path.c_str(), st.st_mode & 07777 & mode);
}

std::string FolderOf(const std::string &path)
{
    // "service.db" gives ".", "/service.db" gives "/" and "/a/service.db" gives "/a".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// How long a call waits for a store that another connection is writing:
// 10 s ($ZELVO_SERVICE_BUSY_MS in milliseconds for tests).
int BusyTimeout()
{
    std::string text = Env("ZELVO_SERVICE_BUSY_MS");
    if (!text.empty()) {
        char *end = nullptr;
        long v = std::strtol(text.c_str(), &end, 10);
        // The whole text must be a number from 1 to 600000; "0" or "5s" falls back to the default.
        if (end && *end == '\0' && v > 0 && v <= 600000)
            return static_cast<int>(v);
    }
    return 10000;
}

// A path as an SQLite file URI.
std::string FileUri(const std::string &path)
{
    // Unescaped, a "?" or "#" in the path would end the file name early, and a "%" would start an
    // escape. "/a?b" becomes "file:/a%3fb", to which OpenWith can add its own query.
    std::string uri = "file:";
    for (char c : path) {
        if (c == '%')
            uri += "%25";
        else if (c == '?')
            uri += "%3f";
        else if (c == '#')
            uri += "%23";
        else
            uri += c;
    }
    return uri;
}

std::string RefundRecordPath(const std::string &store)
{
    return store + ".refunds";
}

// A charge stays pending, with the process whose job it pays for, until its
// job settles it (the result was delivered, or the caller cancelled) or its
// failure refunds it.
const char *const kPendingChargeSchema =
    "CREATE TABLE IF NOT EXISTS pending_charges("
    " entry INTEGER PRIMARY KEY NOT NULL,"
    " name TEXT NOT NULL,"
    " seconds INTEGER NOT NULL,"
    " boot TEXT NOT NULL,"
    " pid INTEGER NOT NULL,"
    " started INTEGER NOT NULL);";

std::string ReadSmallFile(const std::string &path)
{
    std::string text;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[1024];
    ssize_t n;
    while (text.size() < 65536 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return text;
}

// This boot of the machine: process ids and start times mean nothing across boots.
const std::string &BootId()
{
    static const std::string id = [] {
        std::string text = ReadSmallFile("/proc/sys/kernel/random/boot_id");
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }();
    return id;
}

// When the process started, in clock ticks since the boot (the 22nd field of
// /proc/PID/stat), so that a later process given the same id is told apart;
// -1 when there is no such process.
int64_t ProcessStart(int64_t pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may hold blanks and parentheses itself.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return -1;
    char *end = nullptr;
    const long long start = std::strtoll(field.c_str(), &end, 10);
    return end && *end == '\0' ? start : -1;
}

bool ProcessAlive(const std::string &boot, int64_t pid, int64_t started)
{
    if (boot != BootId())
        return false;
    if (pid <= 0)
        return false;
    if (access("/proc/self/stat", R_OK) != 0) // no /proc: the id alone decides
        return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    return ProcessStart(pid) == started;
}

} // namespace

Store::~Store()
{
    if (m_db)
        sqlite3_close_v2(m_db);
}

std::string Store::DefaultPath()
{
    // This variable names the file itself, while the ones below name a base folder. A variable
    // that is set but empty counts as unset. With only HOME=/h the result is
    // "/h/.config/ZelvoStudio/service.db".
    std::string path = Env("ZELVO_SERVICE_DB");
    if (!path.empty())
        return path;
    std::string base = Env("APPDATA");
    if (base.empty())
        base = Env("XDG_CONFIG_HOME");
    if (base.empty()) {
        std::string home = Env("HOME");
        base = (home.empty() ? std::string(".") : home) + "/.config";
    }
    return base + "/ZelvoStudio/service.db";
}

bool Store::Open(const std::string &path)
{
    return OpenWith(path, false);
}

bool Store::OpenReadOnly(const std::string &path)
{
    return OpenWith(path, true);
}

bool Store::OpenWith(const std::string &path, bool readOnly)
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path = path;
    m_error.clear();
    struct stat st;
    if (readOnly) {
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_error = "no store at " + path;
            return false;
        }
        // A store in a folder this user cannot write to has no room for the
        // shared-memory file of WAL mode: it is then read as it lies.
        for (const char *query : {"?mode=ro", "?immutable=1"}) {
            if (sqlite3_open_v2((FileUri(path) + query).c_str(), &m_db,
                                SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                                nullptr) == SQLITE_OK) {
                sqlite3_busy_timeout(m_db, BusyTimeout());
                SqlStatement probe(m_db, "SELECT count(*) FROM accounts");
                if (probe.Step() == 1)
                    return true;
            }
            m_error = m_db ? sqlite3_errmsg(m_db) : "cannot open " + path;
            sqlite3_close_v2(m_db);
            m_db = nullptr;
        }
        return false;
    }
    const std::string folder = FolderOf(path);
    if (!MakeFolders(folder)) {
        m_error = "cannot create the folder of " + path;
        return false;
    }
    if (stat(path.c_str(), &st) != 0) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            m_error = "cannot create " + path;
            return false;
        }
        ::close(fd);
    }
    Tighten(folder, 0700);
    for (const char *suffix : {"", "-wal", "-shm", ".refunds"})
        Tighten(path + suffix, 0600);
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        m_error = m_db ? sqlite3_errmsg(m_db) : "cannot open " + path;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    if (sqlite3_db_readonly(m_db, "main") == 1) {
        m_error = path + " is not writable";
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_busy_timeout(m_db, BusyTimeout());
    // Turning a store that is not yet in WAL mode (a new one, or one of an
    // older layout) to it needs the store to itself for a moment; the busy
    // time-out does not cover that, so another opener is waited for here.
    std::string mode;
    for (int waited = 0;; waited += 20) {
        SqlStatement wal(m_db, "PRAGMA journal_mode=WAL");
        if (wal.Step() == 1)
            mode = wal.Text(0);
        else if ((sqlite3_errcode(m_db) & 0xff) == SQLITE_BUSY && waited < BusyTimeout()) {
            usleep(20000);
            continue;
        }
        break;
    }
    // Missing tables are made (a statement that finds them there changes
    // nothing and takes no write lock). Stores made before sign-ins expired
    // have no column for their last use: it is added under the write lock
    // and looked for again there, so that processes opening such a store at
    // once do not each try the same change.
    bool ready = mode == "wal" && Exec("PRAGMA foreign_keys=ON") && Exec(kSchema) && Exec(kPendingChargeSchema);
    auto haveUsed = [this]() {
        SqlStatement columns(m_db, "PRAGMA table_info(signins)");
        bool found = false;
        while (columns.Step() == 1)
            found = found || columns.Text(1) == "used";
        return found;
    };
    if (ready && !haveUsed()) {
        ready = Begin()
                && (haveUsed() || Exec("ALTER TABLE signins ADD COLUMN used INTEGER NOT NULL DEFAULT 0"))
                && Commit();
    }
    if (!ready) {
        const std::string error = m_error.empty() ? "cannot prepare the store " + path : m_error;
        Rollback();
        m_error = error;
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    ApplyPendingRefunds();
    RefundChargesOfDeadProcesses();
    return true;
}

void Store::ApplyPendingRefunds()
{
    const std::string record = RefundRecordPath(m_path);
    int fd = ::open(record.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    // One process applies them; the others go on and leave them to it.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    if (text.empty() || !Begin()) {
        ::close(fd);
        return;
    }
    std::istringstream lines(text);
    std::string line;
    bool ok = true;
    while (ok && std::getline(lines, line)) {
        std::istringstream fields(line);
        int64_t entry = 0, seconds = 0;
        std::string name;
        if (!(fields >> entry >> seconds >> name) || seconds < 0)
            continue;
        bool given = false;
        ok = GiveBack(name, seconds, entry, &given);
    }
    if (ok && Commit()) {
        if (ftruncate(fd, 0) != 0)
            m_error = "cannot clear " + record;
    } else {
        Rollback();
    }
    ::close(fd);
}

void Store::RefundChargesOfDeadProcesses()
{
    struct Pending {
        int64_t entry, seconds, pid, started;
        std::string name, boot;
    };
    auto deadOnes = [this](std::vector<Pending> &out) {
        out.clear();
        SqlStatement st(m_db, "SELECT entry, name, seconds, boot, pid, started FROM pending_charges");
        int r;
        while ((r = st.Step()) == 1) {
            Pending p{st.Int(0), st.Int(2), st.Int(4), st.Int(5), st.Text(1), st.Text(3)};
            if (!ProcessAlive(p.boot, p.pid, p.started))
                out.push_back(p);
        }
        return r == 0;
    };
    // Most opens find nothing and only read.
    std::vector<Pending> dead;
    if (!deadOnes(dead) || dead.empty())
        return;
    // Another process may settle them at the same time: they are read again
    // under the write lock, and each charge is given back only while its
    // entry is there. A busy store leaves them to a later open.
    if (!Begin())
        return;
    bool ok = deadOnes(dead);
    for (size_t i = 0; ok && i < dead.size(); ++i) {
        bool given = false;
        ok = GiveBack(dead[i].name, dead[i].seconds, dead[i].entry, &given);
    }
    if (!ok || !Commit())
        Rollback();
}

// Inside a transaction: gives the seconds of a charge back when its entry is
// still there (*given then true) and ends its pending record either way, so a
// refund applied twice gives nothing twice. False on a failed statement.
bool Store::GiveBack(const std::string &name, int64_t seconds, int64_t entry, bool *given)
{
    *given = false;
    SqlStatement del(m_db, "DELETE FROM costlog WHERE id = ?1 AND name = ?2 AND sign = '-'");
    if (!del.Bind(1, entry) || !del.Bind(2, name) || !del.Run())
        return false;
    if (sqlite3_changes(m_db) == 1) {
        SqlStatement add(m_db, "UPDATE accounts SET seconds = seconds + ?2 WHERE name = ?1");
        if (!add.Bind(1, name) || !add.Bind(2, seconds) || !add.Run() || sqlite3_changes(m_db) != 1)
            return false;
        *given = true;
    }
    SqlStatement end(m_db, "DELETE FROM pending_charges WHERE entry = ?1");
    return end.Bind(1, entry) && end.Run();
}

bool Store::Exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        m_error = message ? message : "SQL error";
        sqlite3_free(message);
        return false;
    }
    return true;
}

bool Store::Begin() { return m_db && Exec("BEGIN IMMEDIATE"); }
bool Store::Commit() { return Exec("COMMIT"); }
// Ends a transaction that failed, keeping the error that made it fail (a
// failed COMMIT has already ended it, and a ROLLBACK would only say so). A
// statement refused inside it leaves its reason with the connection only:
// it is taken from there, so that the refusal can say why.
void Store::Rollback()
{
    if (m_db && !sqlite3_get_autocommit(m_db)) {
        const int code = sqlite3_errcode(m_db);
        if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
            m_error = sqlite3_errmsg(m_db);
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

// Must run inside the caller's transaction, so that the row stands or falls with the balance
// change. The sign is "+" for seconds granted, "-" for a charge and "*" for a redeemed code; only
// "-" rows can be refunded.
bool Store::AddEntry(const std::string &name, const char *sign, int64_t seconds, int64_t *id)
{
    SqlStatement st(m_db, "INSERT INTO costlog(name, time, sign, amount, seconds)"
                          " VALUES(?1, ?2, ?3, '0.00', ?4)");
    if (!st.Bind(1, name) || !st.Bind(2, static_cast<int64_t>(std::time(nullptr)))
        || !st.Bind(3, std::string(sign)) || !st.Bind(4, seconds) || !st.Run())
        return false;
    if (id)
        *id = sqlite3_last_insert_rowid(m_db);
    return true;
}

Store::Result Store::AddAccount(const std::string &name, const std::string &hash, int64_t seconds)
{
    if (seconds < 0 || !Begin())
        return Failed;
    {
        SqlStatement find(m_db, "SELECT 1 FROM accounts WHERE name = ?1");
        if (!find.Bind(1, name)) {
            Rollback();
            return Failed;
        }
        int r = find.Step();
        // A row means the name is taken, an error means Failed, and only a clean 0 goes on to the
        // insert.
        if (r != 0) {
            Rollback();
            return r == 1 ? Exists : Failed;
        }
    }
    SqlStatement add(m_db, "INSERT INTO accounts(name, hash, seconds) VALUES(?1, ?2, ?3)");
    // The chain stops at its first failure, so Commit is reached only when all before it worked,
    // and one Rollback serves every case. A starting balance of 0 gets no log row.
    if (!add.Bind(1, name) || !add.Bind(2, hash) || !add.Bind(3, seconds) || !add.Run()
        || (seconds > 0 && !AddEntry(name, "+", seconds, nullptr)) || !Commit()) {
        Rollback();
        return Failed;
    }
    return Ok;
}

// Opens no transaction, so it can also run inside one; Grant and RedeemCode use it so, with null
// outputs, just to learn whether the account exists.
Store::Result Store::FindAccount(const std::string &name, std::string *hash, int64_t *seconds)
{
    SqlStatement st(m_db, "SELECT hash, seconds FROM accounts WHERE name = ?1");
    if (!st.Bind(1, name))
        return Failed;
    int r = st.Step();
    if (r != 1)
        return r == 0 ? NotFound : Failed;
    if (hash)
        *hash = st.Text(0);
    if (seconds)
        *seconds = st.Int(1);
    return Ok;
}

Store::Result Store::SetPasswordHash(const std::string &name, const std::string &hash,
                                     bool revokeSignIns)
{
    if (!Begin())
        return Failed;
    SqlStatement st(m_db, "UPDATE accounts SET hash = ?2 WHERE name = ?1");
    if (!st.Bind(1, name) || !st.Bind(2, hash) || !st.Run()) {
        Rollback();
        return Failed;
    }
    // SQLite counts the rows matched, even if the value stays the same, so 0 means there is no
    // such account.
    if (sqlite3_changes(m_db) != 1) {
        Rollback();
        return NotFound;
    }
    // In the same transaction as the new hash, so there is no moment when the new password holds
    // and the old sign-ins still work.
    if (revokeSignIns) {
        SqlStatement del(m_db, "DELETE FROM signins WHERE name = ?1");
        if (!del.Bind(1, name) || !del.Run()) {
            Rollback();
            return Failed;
        }
    }
    // A COMMIT that fails can leave the transaction open, and the next Begin would then fail;
    // hence the Rollback.
    return Commit() ? Ok : (Rollback(), Failed);
}

Store::Result Store::ListAccounts(std::vector<_Account> &out)
{
    out.clear();
    SqlStatement st(m_db, "SELECT name, seconds FROM accounts ORDER BY name");
    int r;
    // If a step fails midway, the rows read so far stay in the list and the result is Failed.
    while ((r = st.Step()) == 1)
        out.push_back({st.Text(0), st.Int(1)});
    return r == 0 ? Ok : Failed;
}

Store::Result Store::Grant(const std::string &name, int64_t seconds)
{
    if (seconds <= 0 || seconds > kMaxSeconds || !Begin())
        return Failed;
    // The cap is checked by the write itself, so grants made at once by two
    // processes cannot lift a balance past it together.
    SqlStatement st(m_db, "UPDATE accounts SET seconds = seconds + ?2 WHERE name = ?1"
                          " AND seconds <= ?3 - ?2");
    // The room left is compared, not the sum, so the test cannot overflow: with a cap of 1000 and
    // a grant of 300, a balance of 700 passes and 701 changes no row.
    if (!st.Bind(1, name) || !st.Bind(2, seconds) || !st.Bind(3, kMaxSeconds) || !st.Run()) {
        Rollback();
        return Failed;
    }
    if (sqlite3_changes(m_db) != 1) {
        // No changed row means either no account or a balance too near the cap. Looking before the
        // Rollback keeps the write lock, so the answer fits the state the update saw.
        Result r = FindAccount(name, nullptr, nullptr);
        Rollback();
        return r == Ok ? TooHigh : r == NotFound ? NotFound : Failed;
    }
    if (!AddEntry(name, "+", seconds, nullptr) || !Commit()) {
        Rollback();
        return Failed;
    }
    return Ok;
}

Store::Result Store::AddSignIn(const std::string &name, const std::string &digest)
{
    if (!Begin())
        return Failed;
    SqlStatement st(m_db, "INSERT INTO signins(digest, name, created) VALUES(?1, ?2, ?3)");
    // An unknown name breaks the foreign key and a repeated digest the primary key; both come back
    // as Failed.
    if (!st.Bind(1, digest) || !st.Bind(2, name)
        || !st.Bind(3, static_cast<int64_t>(std::time(nullptr))) || !st.Run() || !Commit()) {
        Rollback();
        return Failed;
    }
    return Ok;
}

Store::Result Store::FindSignIn(const std::string &digest, std::string *name)
{
    std::string owner;
    int64_t last = 0;
    {
        // With two arguments max is a plain function of one row, not an aggregate, so an unknown
        // digest gives no row. The block ends the read before any of the writes below.
        SqlStatement st(m_db, "SELECT name, max(created, used) FROM signins WHERE digest = ?1");
        if (!st.Bind(1, digest))
            return Failed;
        int r = st.Step();
        if (r != 1)
            return r == 0 ? NotFound : Failed;
        owner = st.Text(0);
        last = st.Int(1);
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now - last > kSignInLifetime) {
        RemoveSignIn(digest); // expired: gone for good, whatever this removal gives
        return NotFound;
    }
    // The last use is kept to the hour, so that most calls only read.
    if (now - last > 3600 && Begin()) {
        SqlStatement use(m_db, "UPDATE signins SET used = ?2 WHERE digest = ?1");
        if (!use.Bind(1, digest) || !use.Bind(2, now) || !use.Run() || !Commit())
            Rollback();
    }
    if (name)
        *name = owner;
    return Ok;
}

Store::Result Store::RemoveSignIn(const std::string &digest)
{
    if (!Begin())
        return Failed;
    SqlStatement st(m_db, "DELETE FROM signins WHERE digest = ?1");
    if (!st.Bind(1, digest) || !st.Run()) {
        Rollback();
        return Failed;
    }
    bool removed = sqlite3_changes(m_db) == 1;
    if (!Commit()) {
        Rollback();
        return Failed;
    }
    return removed ? Ok : NotFound;
}

Store::Result Store::Charge(const std::string &name, int64_t seconds, int64_t *entry)
{
    if (seconds < 0 || !Begin())
        return Failed;
    SqlStatement st(m_db, "UPDATE accounts SET seconds = seconds - ?2"
                          " WHERE name = ?1 AND seconds >= ?2");
    if (!st.Bind(1, name) || !st.Bind(2, seconds) || !st.Run()) {
        Rollback();
        return Failed;
    }
    if (sqlite3_changes(m_db) != 1) {
        Rollback();
        return FindAccount(name, nullptr, nullptr) == Ok ? TooLow : NotFound;
    }
    int64_t id = 0;
    if (!AddEntry(name, "-", seconds, &id)) {
        Rollback();
        return Failed;
    }
    SqlStatement pending(m_db, "INSERT INTO pending_charges(entry, name, seconds, boot, pid, started)"
                               " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    const int64_t pid = static_cast<int64_t>(getpid());
    if (!pending.Bind(1, id) || !pending.Bind(2, name) || !pending.Bind(3, seconds)
        || !pending.Bind(4, BootId()) || !pending.Bind(5, pid) || !pending.Bind(6, ProcessStart(pid))
        || !pending.Run() || !Commit()) {
        Rollback();
        return Failed;
    }
    if (entry)
        *entry = id;
    return Ok;
}

Store::Result Store::Settle(int64_t entry)
{
    if (!Begin())
        return Failed;
    SqlStatement st(m_db, "DELETE FROM pending_charges WHERE entry = ?1");
    if (!st.Bind(1, entry) || !st.Run()) {
        Rollback();
        return Failed;
    }
    const bool settled = sqlite3_changes(m_db) == 1;
    if (!Commit()) {
        Rollback();
        return Failed;
    }
    return settled ? Ok : NotFound;
}

Store::Result Store::Refund(const std::string &name, int64_t seconds, int64_t entry)
{
    if (seconds < 0 || !Begin())
        return Failed;
    bool given = false;
    if (!GiveBack(name, seconds, entry, &given)) {
        Rollback();
        return Failed;
    }
    if (!Commit()) {
        Rollback();
        return Failed;
    }
    return given ? Ok : NotFound;
}

Store::Result Store::RefundSurely(const std::string &name, int64_t seconds, int64_t entry)
{
    // Each attempt can wait for the full busy timeout, so with the default of 10 s three of them
    // may take about 30 s.
    for (int attempt = 0; attempt < 3; ++attempt) {
        Result r = Refund(name, seconds, entry);
        if (r == Ok || r == NotFound) // NotFound: given back already
            return Ok;
    }
    // The store stays busy or cannot be written: the refund is recorded
    // beside it and applied by the next call that opens it.
    const std::string record = RefundRecordPath(m_path);
    int fd = ::open(record.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_error = "cannot record a refund in " + record;
        return Failed;
    }
    // Waits for the lock, unlike ApplyPendingRefunds. A line appended while that method was
    // between its read and its truncation would be wiped without being applied.
    bool ok = flock(fd, LOCK_EX) == 0;
    const std::string line = std::to_string(entry) + ' ' + std::to_string(seconds) + ' ' + name + '\n';
    ok = ok && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // fsync stands first so that it runs even after a failed write. Ok then means the refund is on
    // record, though the balance changes only at the next writable open.
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok)
        m_error = "cannot record a refund in " + record;
    return ok ? Ok : Failed;
}

Store::Result Store::CostLog(const std::string &name, int first, int count,
                             std::vector<_CostEntry> &out)
{
    out.clear();
    if (first < 0)
        first = 0;
    // This also keeps a negative count away from LIMIT, which SQLite would take as no limit.
    if (count <= 0)
        return Ok;
    // Positions count back from the newest entry: for ids 1 to 5, first 1 and count 2 read 4 and
    // then 3.
    SqlStatement st(m_db, "SELECT time, sign, amount, seconds FROM costlog WHERE name = ?1"
                          " ORDER BY id DESC LIMIT ?2 OFFSET ?3");
    if (!st.Bind(1, name) || !st.Bind(2, static_cast<int64_t>(count))
        || !st.Bind(3, static_cast<int64_t>(first)))
        return Failed;
    int r;
    while ((r = st.Step()) == 1)
        out.push_back({st.Int(0), st.Text(1), st.Text(2), st.Int(3)});
    if (r != 0)
        return Failed;
    // Turned round so that the page runs from oldest to newest, 3 before 4 in that case.
    std::vector<_CostEntry> reversed(out.rbegin(), out.rend());
    out.swap(reversed);
    return Ok;
}

Store::Result Store::AddCode(const std::string &digest, int64_t seconds)
{
    if (seconds <= 0 || seconds > kMaxSeconds || !Begin())
        return Failed;
    // OR IGNORE makes a digest that is already there a change of no rows, reported as Exists. It
    // would pass over a broken CHECK just as silently, so the range of seconds is tested
    // beforehand.
    SqlStatement st(m_db, "INSERT OR IGNORE INTO codes(digest, seconds, created) VALUES(?1, ?2, ?3)");
    if (!st.Bind(1, digest) || !st.Bind(2, seconds)
        || !st.Bind(3, static_cast<int64_t>(std::time(nullptr))) || !st.Run()) {
        Rollback();
        return Failed;
    }
    const bool added = sqlite3_changes(m_db) == 1;
    if (!Commit()) {
        Rollback();
        return Failed;
    }
    return added ? Ok : Exists;
}

Store::Result Store::RedeemCode(const std::string &name, const std::string &digest, int64_t *seconds)
{
    // BEGIN IMMEDIATE takes the write lock first, so two redemptions of one
    // code at once are serialised and only the first finds it unused.
    if (!Begin())
        return Failed;
    int64_t worth = 0;
    {
        SqlStatement find(m_db, "SELECT seconds FROM codes WHERE digest = ?1 AND used_by IS NULL");
        if (!find.Bind(1, digest)) {
            Rollback();
            return Failed;
        }
        const int r = find.Step();
        // An unknown code and a used one look the same to the caller: both give NotFound.
        if (r != 1) {
            Rollback();
            return r == 0 ? NotFound : Failed;
        }
        worth = find.Int(0);
    }
    SqlStatement add(m_db, "UPDATE accounts SET seconds = seconds + ?2 WHERE name = ?1"
                           " AND seconds <= ?3 - ?2");
    if (!add.Bind(1, name) || !add.Bind(2, worth) || !add.Bind(3, kMaxSeconds) || !add.Run()) {
        Rollback();
        return Failed;
    }
    // The code has not been marked yet, so after TooHigh it can still be redeemed later.
    if (sqlite3_changes(m_db) != 1) {
        const Result r = FindAccount(name, nullptr, nullptr);
        Rollback();
        return r == Ok ? TooHigh : r == NotFound ? NotFound : Failed;
    }
    SqlStatement use(m_db, "UPDATE codes SET used_by = ?2, used = ?3 WHERE digest = ?1 AND used_by IS NULL");
    // The change count has to be read before AddEntry, whose own insert would replace it. Marking
    // the code, raising the balance and logging are committed together.
    if (!use.Bind(1, digest) || !use.Bind(2, name)
        || !use.Bind(3, static_cast<int64_t>(std::time(nullptr))) || !use.Run()
        || sqlite3_changes(m_db) != 1 || !AddEntry(name, "*", worth, nullptr) || !Commit()) {
        Rollback();
        return Failed;
    }
    // Set only after the commit, so a failed call leaves the caller's value as it was.
    if (seconds)
        *seconds = worth;
    return Ok;
}

namespace {

// Milliseconds since the epoch: the attempt counts are shared by processes.
int64_t NowMs()
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// One attempt holds a key for this long; kCodeAttemptsPerMinute of them at
// once fill the minute.
const int64_t kAttemptMs = 60000 / Store::kCodeAttemptsPerMinute;
const int64_t kAttemptWindowMs = 60000;

} // namespace

Store::Result Store::CodeAttemptWait(const std::vector<std::string> &keys, int64_t now,
                                     int64_t *waitMs)
{
    // Each attempt moves a key's free_at on by kAttemptMs from now or from
    // where it stood; one more is allowed while that stays within the
    // window from now.
    *waitMs = 0;
    for (const std::string &key : keys) {
        SqlStatement st(m_db, "SELECT free_at FROM code_attempts WHERE key = ?1");
        if (!st.Bind(1, key))
            return Failed;
        const int r = st.Step();
        if (r < 0)
            return Failed;
        const int64_t freeAt = r == 1 ? st.Int(0) : now;
        const int64_t over = std::max(freeAt, now) + kAttemptMs - now - kAttemptWindowMs;
        *waitMs = std::max(*waitMs, over);
    }
    return Ok;
}

Store::Result Store::TakeCodeAttempt(const std::vector<std::string> &keys, int64_t *waitMs)
{
    const int64_t now = NowMs();
    int64_t wait = 0;
    // A flood of attempts past the limit only reads.
    if (CodeAttemptWait(keys, now, &wait) != Ok)
        return Failed;
    if (wait <= 0) {
        if (!Begin())
            return Failed;
        // Again under the write lock: another process may have taken the
        // last attempt meanwhile.
        if (CodeAttemptWait(keys, now, &wait) != Ok) {
            Rollback();
            return Failed;
        }
    }
    if (wait > 0) {
        if (sqlite3_get_autocommit(m_db) == 0)
            Rollback();
        if (waitMs)
            *waitMs = wait;
        return TooHigh;
    }
    for (const std::string &key : keys) {
        SqlStatement st(m_db, "INSERT INTO code_attempts(key, free_at) VALUES(?1, ?2 + ?3)"
                              " ON CONFLICT(key) DO UPDATE SET free_at = max(free_at, ?2) + ?3");
        if (!st.Bind(1, key) || !st.Bind(2, now) || !st.Bind(3, kAttemptMs) || !st.Run()) {
            Rollback();
            return Failed;
        }
    }
    // Keys whose attempts have all run out again are forgotten.
    SqlStatement old(m_db, "DELETE FROM code_attempts WHERE free_at < ?1");
    if (!old.Bind(1, now) || !old.Run() || !Commit()) {
        Rollback();
        return Failed;
    }
    if (waitMs)
        *waitMs = 0;
    return Ok;
}

Store::Result Store::ReturnCodeAttempt(const std::vector<std::string> &keys)
{
    if (!Begin())
        return Failed;
    for (const std::string &key : keys) {
        SqlStatement st(m_db, "UPDATE code_attempts SET free_at = free_at - ?2 WHERE key = ?1");
        if (!st.Bind(1, key) || !st.Bind(2, kAttemptMs) || !st.Run()) {
            Rollback();
            return Failed;
        }
    }
    return Commit() ? Ok : (Rollback(), Failed);
}

Store::Result Store::CountCodes(int64_t *unused, int64_t *used)
{
    // count(used_by) passes over NULL, so it counts the redeemed codes: of 5 codes with 2
    // redeemed, the row is 3 and 2.
    SqlStatement st(m_db, "SELECT count(*) - count(used_by), count(used_by) FROM codes");
    if (st.Step() != 1)
        return Failed;
    if (unused)
        *unused = st.Int(0);
    if (used)
        *used = st.Int(1);
    return Ok;
}

} // namespace zelvo_service
