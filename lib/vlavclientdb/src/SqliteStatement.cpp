/*
 * Wraps one prepared SQLite statement: it is compiled in the constructor, filled by Bind, run by
 * Step, Execute or EachRow, and finalized in the destructor. Nothing throws on an SQLite error; a
 * failed call returns false or -1 and leaves its message in m_error. After a failed preparation
 * m_stmt is null, and Bind and Step then fail without calling SQLite. The connection is only
 * borrowed.
 */
#include "vlavclientdb/SqliteStatement.h"

#include <sqlite3.h>

#include <utility>
#include <vector>

namespace VELTRA {

SqliteStatement::SqliteStatement(sqlite3* db, const std::string& sql) : m_db(db), m_sql(sql)
{
    if (!db) {
        m_error = "no database";
        return;
    }
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK) {
        m_error = sqlite3_errmsg(db);
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqliteStatement::~SqliteStatement() { finalize(); }

// The source is left without a statement, so its destructor has nothing to finalize and the handle
// has one owner.
SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_sql(std::move(other.m_sql)),
      m_error(std::move(other.m_error))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        finalize();
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_sql = std::move(other.m_sql);
        m_error = std::move(other.m_error);
    }
    return *this;
}

void SqliteStatement::finalize()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void SqliteStatement::fail() { m_error = m_db ? sqlite3_errmsg(m_db) : "no database"; }

bool SqliteStatement::Bind(int index, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's string may change or
    // vanish before the statement runs.
    if (!m_stmt || sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
                       SQLITE_OK) {
        fail();
        return false;
    }
    return true;
}

bool SqliteStatement::Bind(int index, int32_t value)
{
    if (!m_stmt || sqlite3_bind_int(m_stmt, index, value) != SQLITE_OK) {
        fail();
        return false;
    }
    return true;
}

bool SqliteStatement::Bind(int index, int64_t value)
{
    if (!m_stmt || sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value)) != SQLITE_OK) {
        fail();
        return false;
    }
    return true;
}

// Returns 1 for a row, 0 at the end and -1 on an error.
int SqliteStatement::Step()
{
    if (!m_stmt)
        return -1;
    switch (sqlite3_step(m_stmt)) {
    case SQLITE_ROW:
        return 1;
    case SQLITE_DONE:
        return 0;
    default:
        fail();
        return -1;
    }
}

bool SqliteStatement::Execute()
{
    int rc = 0;
    while ((rc = Step()) == 1) {
    }
    return rc == 0;
}

// sqlite3_reset alone would keep the old values. Clearing them makes a parameter that is not bound
// again NULL.
void SqliteStatement::Reset()
{
    if (!m_stmt)
        return;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int SqliteStatement::ColumnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

// Null for an SQL NULL. The pointer belongs to SQLite and lasts only until the next step, reset or
// finalize.
const char* SqliteStatement::ColumnText(int column) const
{
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
}

const char* SqliteStatement::ColumnName(int column) const { return sqlite3_column_name(m_stmt, column); }

// The callback must copy what it wants to keep, because the next Step invalidates the values.
// False means that an error ended the rows early.
bool SqliteStatement::EachRow(RowCallback callback, void* context)
{
    const int columns = ColumnCount();
    std::vector<char*> values(columns);
    std::vector<char*> names(columns);
    int rc = 0;
    while ((rc = Step()) == 1) {
        for (int i = 0; i < columns; ++i) {
            values[i] = const_cast<char*>(ColumnText(i));
            names[i] = const_cast<char*>(ColumnName(i));
        }
        callback(context, columns, values.data(), names.data());
    }
    return rc >= 0;
}

} // namespace VELTRA
