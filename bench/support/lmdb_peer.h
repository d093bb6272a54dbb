// LMDB as its users would have it, for comparison. A failure ends the benchmark.
#pragma once

#include <filesystem>

#include <lmdb.h>

#include "base/bytes.h"

namespace qv::bench {

// The one table of a new environment. All work is inside a transaction.
class lmdb_table {
public:
    explicit lmdb_table(const std::filesystem::path& file);
    lmdb_table(const lmdb_table&) = delete;
    lmdb_table& operator=(const lmdb_table&) = delete;
    ~lmdb_table();

    void begin_writing() { begin(0); }
    void begin_reading() { begin(MDB_RDONLY); }

    // Returns when the changes are on the disk.
    void commit();

    void put(byte_view key, byte_view data);

    // Empty when the key is absent; valid until the next change.
    byte_view get(byte_view key);

private:
    void begin(unsigned flags);

    MDB_env* environment_ = nullptr;
    MDB_txn* transaction_ = nullptr;
    MDB_dbi table_ = 0;
};

}  // namespace qv::bench
