/*
 * Wraps an LMDB environment in one file, with a single current transaction that every read and
 * write uses. A caller begins a transaction, puts or gets, and commits before beginning another.
 * Error codes become exceptions, except that an absent key reads as empty bytes.
 */
#include "support/lmdb_peer.h"

#include <stdexcept>
#include <utility>

namespace qv::bench {
namespace {

// The most the file can grow to, 4 GiB; a put beyond it fails. The cast comes first because the
// shift would overflow an int.
constexpr std::size_t map_size = std::size_t(4) << 30;
constexpr mdb_mode_t owner_only = 0600;

void check(int rc) {
    if (rc != MDB_SUCCESS)
        throw std::runtime_error(mdb_strerror(rc));
}

MDB_val value_of(byte_view bytes) {
    return {bytes.size(), const_cast<std::uint8_t*>(bytes.data())};
}

}  // namespace

lmdb_table::lmdb_table(const std::filesystem::path& file) {
    std::filesystem::remove(file);
    check(mdb_env_create(&environment_));
    check(mdb_env_set_mapsize(environment_, map_size));
    check(mdb_env_open(environment_, file.c_str(), MDB_NOSUBDIR, owner_only));
    begin_writing();
    // The null name selects the unnamed main table. Its handle can serve later transactions only
    // once this one is committed.
    check(mdb_dbi_open(transaction_, nullptr, 0, &table_));
    commit();
}

lmdb_table::~lmdb_table() {
    // After a commit the pointer is null, which LMDB ignores here; an unfinished transaction is
    // dropped.
    mdb_txn_abort(transaction_);
    mdb_env_close(environment_);
}

void lmdb_table::begin(unsigned flags) {
    check(mdb_txn_begin(environment_, nullptr, flags, &transaction_));
}

void lmdb_table::commit() {
    // LMDB frees the transaction even when the commit fails, so the member is cleared before
    // check() can throw; otherwise the destructor would abort freed memory.
    check(mdb_txn_commit(std::exchange(transaction_, nullptr)));
}

void lmdb_table::put(byte_view key, byte_view data) {
    MDB_val name = value_of(key), content = value_of(data);
    check(mdb_put(transaction_, table_, &name, &content, 0));
}

byte_view lmdb_table::get(byte_view key) {
    MDB_val name = value_of(key), content{};
    if (const int rc = mdb_get(transaction_, table_, &name, &content); rc != MDB_NOTFOUND)
        check(rc);
    return bytes_at(content.mv_data, content.mv_size);
}

}  // namespace qv::bench
