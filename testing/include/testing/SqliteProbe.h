#pragma once
// Reads an SQLite database the plain way, for tests that check what a program stored:
// every value as text, SQL NULL as an empty optional. Header only: the tests that use it
// link SQLite through the library they test.
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace VeltraTesting {

using SqlValue = std::optional<std::string>;
using SqlRow = std::vector<SqlValue>;

struct SqlResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> columns;
    std::vector<SqlRow> rows;
};

// Runs `sql` (no parameters) on its own connection; read-only unless `write` is set.
inline SqlResult SqlQuery(const std::string& path, const std::string& sql, bool write = false)
{
    SqlResult result;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, write ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        result.error = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close_v2(db);
        return result;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_stmt* stmt = nullptr;
    const char* tail = sql.c_str();
    result.ok = true;
    while (result.ok && tail && *tail) {
        if (sqlite3_prepare_v2(db, tail, -1, &stmt, &tail) != SQLITE_OK) {
            result.ok = false;
            result.error = sqlite3_errmsg(db);
            break;
        }
        if (!stmt)
            break;
        const int columns = sqlite3_column_count(stmt);
        if (columns > 0 && result.columns.empty())
            for (int i = 0; i < columns; ++i)
                result.columns.emplace_back(sqlite3_column_name(stmt, i));
        int rc = 0;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            SqlRow row;
            for (int i = 0; i < columns; ++i) {
                const auto* text = sqlite3_column_text(stmt, i);
                row.push_back(text ? SqlValue(reinterpret_cast<const char*>(text)) : SqlValue());
            }
            result.rows.push_back(std::move(row));
        }
        if (rc != SQLITE_DONE) {
            result.ok = false;
            result.error = sqlite3_errmsg(db);
        }
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
    sqlite3_close_v2(db);
    return result;
}

// The single value of a query that yields one; "error: ..." or "none" otherwise.
inline std::string SqlValueOf(const std::string& path, const std::string& sql)
{
    const SqlResult result = SqlQuery(path, sql);
    if (!result.ok)
        return "error: " + result.error;
    if (result.rows.size() != 1 || result.rows[0].empty())
        return "none";
    return result.rows[0][0].value_or("NULL");
}

} // namespace VeltraTesting
