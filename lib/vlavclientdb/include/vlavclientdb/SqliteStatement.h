#pragma once
// One prepared SQLite statement with its bound values, finalized when it goes away.
// Values only ever reach the database through the Bind calls: a statement's text holds
// table and column names and placeholders, never a value.
#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace VELTRA {

class SqliteStatement {
public:
    SqliteStatement() = default;
    // Prepares `sql` on `db`; valid() tells whether that worked (errorText() why not).
    SqliteStatement(sqlite3* db, const std::string& sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool valid() const { return m_stmt != nullptr; }
    const std::string& errorText() const { return m_error; }
    const std::string& sql() const { return m_sql; }
    sqlite3_stmt* get() const { return m_stmt; }

    // Parameters are numbered from 1. Each returns false when the value cannot be bound.
    bool Bind(int index, const std::string& text);
    bool Bind(int index, int32_t value);
    bool Bind(int index, int64_t value);

    // Runs a statement that returns no rows to its end; false (errorText() set) on failure.
    bool Execute();
    // Makes the statement ready for its next use: reset, every value unbound.
    void Reset();
    // Steps once: 1 a row is ready, 0 done, -1 failure (errorText() set).
    int Step();
    int ColumnCount() const;
    // The column's value as text; null for SQL NULL.
    const char* ColumnText(int column) const;
    const char* ColumnName(int column) const;

    // A row handler in the form sqlite3_exec uses: the context, the column count, the
    // values as text (null for SQL NULL) and the column names; its result is ignored.
    using RowCallback = int (*)(void* context, int columns, char** values, char** names);
    // Steps to the end, handing every row to `callback`; false (errorText() set) when a
    // step fails, after the rows read so far.
    bool EachRow(RowCallback callback, void* context);

private:
    void finalize();
    void fail();

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_sql;
    std::string m_error;
};

} // namespace VELTRA
