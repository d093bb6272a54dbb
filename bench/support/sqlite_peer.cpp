/*
 * Wraps an SQLite connection and its prepared statements, turning error codes into exceptions. A
 * statement is compiled once, then restarted with new values and stepped row by row, with columns
 * read from the current row.
 */
#include "support/sqlite_peer.h"

#include <stdexcept>

namespace qv::bench {
namespace {

int check(int rc) {
    // A step reports a row or the end with codes of their own, which are not failures; the code is
    // returned so that step() can tell them apart.
    if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errstr(rc));
    return rc;
}

}  // namespace

sqlite_database::sqlite_database(const std::filesystem::path& file, int cache_kilobytes) {
    std::filesystem::remove(file);
    check(sqlite3_open_v2(file.c_str(), &connection_,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                          nullptr));
    // A negative cache_size counts kibibytes, while a positive one would count pages: 2000 here
    // gives -2000, about 2 MB.
    execute("PRAGMA cache_size = -" + std::to_string(cache_kilobytes));
}

void sqlite_database::execute(const std::string& sql) {
    check(sqlite3_exec(connection_, sql.c_str(), nullptr, nullptr, nullptr));
}

sqlite_statement::sqlite_statement(sqlite_database& database, const std::string& sql) {
    check(sqlite3_prepare_v2(database.connection(), sql.c_str(), -1, &statement_, nullptr));
}

bool sqlite_statement::step() {
    return check(sqlite3_step(statement_)) == SQLITE_ROW;
}

byte_view sqlite_statement::bytes(int column) {
    // The blob is asked for before its size, so that any conversion is done by then and the size
    // fits the pointer. The bytes belong to SQLite and last until the next step or reset.
    const void* start = sqlite3_column_blob(statement_, column);
    return bytes_at(start, sqlite3_column_bytes(statement_, column));
}

void sqlite_statement::bind(int parameter, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, parameter, value));
}

void sqlite_statement::bind(int parameter, std::string_view text) {
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must outlive the
    // run. Parameters count from 1.
    check(sqlite3_bind_text(statement_, parameter, text.data(), int(text.size()), SQLITE_STATIC));
}

void sqlite_statement::bind(int parameter, byte_view bytes) {
    check(sqlite3_bind_blob(statement_, parameter, bytes.data(), int(bytes.size()), SQLITE_STATIC));
}

}  // namespace qv::bench
