// Holds the write lock of a store for a while, as another process writing a
// long transaction would: storelocker DB SECONDS. Prints "locked" once it
// holds the lock. SECONDS "-" holds it until standard input ends, so a test
// decides when it goes, however slow the machine is.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char *argv[])
{
    if (argc != 3)
        return 2;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 30000);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    if (argv[2][0] == '-' && argv[2][1] == '\0') {
        while (std::getchar() != EOF) {
        }
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(long(std::atof(argv[2]) * 1000)));
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
