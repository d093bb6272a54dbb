// SQLite as its users would have it, for comparison. A failure ends the benchmark.
#pragma once

#include <filesystem>
#include <string>

#include <sqlite3.h>

#include "base/bytes.h"

namespace qv::bench {

// A new database, for one thread, with SQLite's own defaults but for the size of the cache.
class sqlite_database {
public:
    sqlite_database(const std::filesystem::path& file, int cache_kilobytes);
    sqlite_database(const sqlite_database&) = delete;
    sqlite_database& operator=(const sqlite_database&) = delete;
    ~sqlite_database() { sqlite3_close_v2(connection_); }

    void execute(const std::string& sql);
    sqlite3* connection() const { return connection_; }

private:
    sqlite3* connection_ = nullptr;
};

class sqlite_statement {
public:
    sqlite_statement(sqlite_database& database, const std::string& sql);
    sqlite_statement(const sqlite_statement&) = delete;
    sqlite_statement& operator=(const sqlite_statement&) = delete;
    ~sqlite_statement() { sqlite3_finalize(statement_); }

    // Starts it anew with these values, which must live while it runs: integers, texts and bytes.
    template <typename... Values>
    sqlite_statement& with(const Values&... values) {
        reset();
        [[maybe_unused]] int parameter = 0;
        (bind(++parameter, values), ...);
        return *this;
    }

    // Runs it up to its next row; false at its end.
    bool step();

    // Ends it before its last row.
    void reset() { sqlite3_reset(statement_); }

    // The columns of the current row, from 0.
    std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
    byte_view bytes(int column);

private:
    void bind(int parameter, std::int64_t value);
    void bind(int parameter, std::string_view text);
    void bind(int parameter, byte_view bytes);

    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace qv::bench
