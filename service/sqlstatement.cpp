/*
 * Wraps one SQLite statement from preparing to finalising. A statement that could not be prepared
 * is held as null, and the other methods then fail or give 0 or empty text, so callers may chain
 * Bind and Run and test just the result.
 */
#include "service/sqlstatement.h"

#include <sqlite3.h>

namespace zelvo_service {

SqlStatement::SqlStatement(sqlite3 *db, const char *sql)
{
    if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_stmt);
}

bool SqlStatement::Bind(int index, const std::string &value)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
    return m_stmt && sqlite3_bind_text(m_stmt, index, value.data(), static_cast<int>(value.size()),
                                       SQLITE_TRANSIENT) == SQLITE_OK;
}

bool SqlStatement::Bind(int index, int64_t value)
{
    return m_stmt && sqlite3_bind_int64(m_stmt, index, value) == SQLITE_OK;
}

int SqlStatement::Step()
{
    if (!m_stmt)
        return -1;
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return 1;
    if (rc == SQLITE_DONE)
        return 0;
    return -1;
}

bool SqlStatement::Run()
{
    int rc;
    while ((rc = Step()) == 1) {
    }
    return rc == 0;
}

int64_t SqlStatement::Int(int column) const
{
    return m_stmt ? sqlite3_column_int64(m_stmt, column) : 0;
}

std::string SqlStatement::Text(int column) const
{
    if (!m_stmt)
        return std::string();
    // The text is fetched before its length, because fetching may convert the value and change its
    // size. NULL becomes an empty string.
    const unsigned char *p = sqlite3_column_text(m_stmt, column);
    int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string(reinterpret_cast<const char *>(p), static_cast<size_t>(n)) : std::string();
}

} // namespace zelvo_service
