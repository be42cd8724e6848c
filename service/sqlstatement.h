// A prepared SQLite statement with bound values, finalised on destruction.
#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvo_service {

class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const char *sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool IsValid() const { return m_stmt != nullptr; }
    // Parameters are numbered from 1, as in SQLite.
    bool Bind(int index, const std::string &value);
    bool Bind(int index, int64_t value);
    // One step: 1 a row is ready, 0 done, -1 an error.
    int Step();
    // Runs the statement to its end; true when it completed.
    bool Run();

    int64_t Int(int column) const;
    std::string Text(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
};

} // namespace zelvo_service
