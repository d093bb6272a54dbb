// The keyed record engine beside LMDB, SQLite and Berkeley DB: random 16-byte keys, 32-byte data.
#include <algorithm>
#include <array>
#include <stdexcept>

#include <db.h>

#include "objix/records.h"
#include "support/bench.h"
#include "support/lmdb_peer.h"
#include "support/machine.h"
#include "support/sqlite_peer.h"

namespace qv::bench {
namespace {

constexpr int cache_megabytes = 14;
constexpr int cache_bytes = cache_megabytes << 20;
// A record is 48 bytes of key and data, so few comes to 4.8 MB, within the 14 MB cache, and many
// to 48 MB, well beyond it.
constexpr std::uint32_t few = 100'000, many = 1'000'000;

using key = std::array<std::uint64_t, 2>;
using value = std::array<std::uint64_t, 4>;

// Scrambles a number, so that no list of keys has to be kept in memory.
std::uint64_t scrambled(std::uint64_t x) {
    // These are the mixing steps of SplitMix64. Shifts bind tighter than ^, so each step is x ^ (x
    // >> n). Each step can be undone, so different numbers never give the same result.
    x = (x ^ x >> 30) * 0xbf58476d1ce4e5b9;
    x = (x ^ x >> 27) * 0x94d049bb133111eb;
    return x ^ x >> 31;
}

// The first half alone keeps the keys distinct, since number + 1 differs for each record. The 1 is
// added because scrambled(0) is 0.
key key_of(std::uint64_t number) {
    return {scrambled(number + 1), scrambled(~number)};
}

// The number goes first, where number_in() reads it back; the other three words only fill the
// record up to 32 bytes.
value value_of(std::uint64_t number) {
    return {number, 1, 2, 3};
}

// Every record once, in another order than that of the inserts.
std::uint64_t fetched_at(std::uint32_t step, std::uint32_t count) {
    // 7919 shares no factor with 100,000 or 1,000,000, so the remainders repeat only after count
    // steps. Step 13 of 100,000 gives 102,947 and so record 2,947. The product needs 64 bits: step
    // 999,999 takes it to about 7.9 billion.
    return step * std::uint64_t(7919) % count;
}

void require(bool holds) {
    if (!holds)
        throw std::runtime_error("a database call failed");
}

// A record of another length than 32 bytes counts as a failure, so a cut-off record can't add a
// plausible number to the sum.
std::uint64_t number_in(byte_view data) {
    require(data.size() == sizeof(value));
    return byte_reader(data).read<std::uint64_t>();
}

// Each engine below makes a new database. fill() ends with it on the disk; the readers add up the
// numbers in the records that they get.
class objix_engine {
public:
    // The flag picks both the file names and the last argument of the open call, so the private
    // and the shared variant work on files of their own.
    explicit objix_engine(bool is_private = true) {
        std::int32_t memory = cache_bytes;
        const char* name = is_private ? "private" : "shared";
        require(OBJIX_create("data.", name, "keys.", name, 0, 16, 20'000, 8192, 16'384, 16, 16, 32,
                             32) == OBJIX_OK);
        require(OBJIX_open_first(&handle_, "data.", name, "keys.", name, 0, OBJIX_compare_keys,
                                 OBJIX_copy_key, name, &memory, is_private) == OBJIX_OK);
    }
    ~objix_engine() { OBJIX_close_last(handle_); }

    // All records go in under a single write lock, and the save comes before the unlock, so the
    // time of a fill includes it.
    void fill(std::uint32_t count) {
        require(OBJIX_write_lock(handle_) == OBJIX_OK);
        // The callback leaves the data alone: it only reports the size that it is given as the
        // record's length, and 0 as its result.
        const objix_modify_fn store = [](const void*, std::uint32_t, void*, std::uint32_t size,
                                         std::uint32_t* length) {
            *length = size;
            return 0;
        };
        for (std::uint32_t i = 0; i < count; ++i) {
            const key name = key_of(i);
            value data = value_of(i);
            require(OBJIX_modify(handle_, &name, sizeof name, &data, sizeof data, store, nullptr) ==
                    OBJIX_OK);
        }
        require(OBJIX_save(handle_) == OBJIX_OK && OBJIX_unlock(handle_) == OBJIX_OK);
    }

    std::uint64_t fetch(std::uint32_t count) {
        std::uint64_t sum = 0;
        // One lock covers all the fetches, so its cost is spread over them and hardly shows in the
        // time of one.
        require(OBJIX_read_lock(handle_) == OBJIX_OK);
        for (std::uint32_t i = 0; i < count; ++i)
            sum += read(key_of(fetched_at(i, count)), OBJIX_FETCH_EQ);
        require(OBJIX_unlock(handle_) == OBJIX_OK);
        return sum;
    }

    // A single call walks the table: the callback in read() answers true after each record, and
    // the fetch goes on from there. That no record was left out shows in the sum that measure()
    // checks.
    std::uint64_t scan() { return read({}, OBJIX_FETCH_GE); }

private:
    // Serves single fetches and the scan alike. The buffer has room for one record, so its number
    // must be added up inside the callback, before the next record arrives.
    std::uint64_t read(const key& name, objix_fetch_operation operation) {
        std::uint64_t sum = 0;
        value buffer;
        require(objix::fetch(handle_, bytes_of(name), operation, writable_bytes_of(buffer),
                             [&](byte_view, byte_span data) {
                                 sum += number_in(data);
                                 return true;
                             }) == OBJIX_OK);
        return sum;
    }

    objix_handle handle_ = nullptr;
};

// Has no scan(), which measure() notices at compile time and leaves out.
class lmdb_engine {
public:
    void fill(std::uint32_t count) {
        table_.begin_writing();
        for (std::uint32_t i = 0; i < count; ++i)
            table_.put(bytes_of(key_of(i)), bytes_of(value_of(i)));
        table_.commit();
    }

    std::uint64_t fetch(std::uint32_t count) {
        std::uint64_t sum = 0;
        table_.begin_reading();
        for (std::uint32_t i = 0; i < count; ++i)
            sum += number_in(table_.get(bytes_of(key_of(fetched_at(i, count)))));
        table_.commit();
        return sum;
    }

private:
    lmdb_table table_{test::this_machine().host("C:\\lmdb")};
};

class sqlite_engine {
public:
    // WITHOUT ROWID keeps the data in the primary key's own tree, so a fetch needs one search
    // instead of one in an index and another in the table.
    sqlite_engine() { db_.execute("CREATE TABLE t (k BLOB PRIMARY KEY, v BLOB) WITHOUT ROWID"); }

    void fill(std::uint32_t count) {
        sqlite_statement insert(db_, "INSERT INTO t VALUES (?, ?)");
        // Without this transaction each insert would be committed by itself.
        db_.execute("BEGIN");
        for (std::uint32_t i = 0; i < count; ++i)
            insert.with(bytes_of(key_of(i)), bytes_of(value_of(i))).step();
        db_.execute("COMMIT");
    }

    std::uint64_t fetch(std::uint32_t count) {
        std::uint64_t sum = 0;
        sqlite_statement select(db_, "SELECT v FROM t WHERE k = ?");
        db_.execute("BEGIN");
        for (std::uint32_t i = 0; i < count; ++i) {
            // step() must deliver a row; a missing key is a failure and not a zero in the sum.
            require(select.with(bytes_of(key_of(fetched_at(i, count)))).step());
            sum += number_in(select.bytes(0));
        }
        // A select that still stands on a row would hold the read transaction open beyond the
        // COMMIT.
        select.reset();
        db_.execute("COMMIT");
        return sum;
    }

    std::uint64_t scan() {
        std::uint64_t sum = 0;
        // The order is that of the primary key, so SQLite can walk the tree without sorting.
        // Columns count from 0, which makes v column 1.
        for (sqlite_statement select(db_, "SELECT k, v FROM t ORDER BY k"); select.step();)
            sum += number_in(select.bytes(1));
        return sum;
    }

private:
    // This cache is given in kilobytes: 14,680,064 bytes become 14,336.
    sqlite_database db_{test::this_machine().host("C:\\sqlite"), cache_bytes / 1024};
};

class berkeley_engine {
public:
    berkeley_engine() {
        require(db_create(&db_, nullptr, 0) == 0);
        // The arguments are gigabytes, bytes and the number of caches. The size must be set before
        // the database is opened.
        require(db_->set_cachesize(db_, 0, cache_bytes, 1) == 0);
        // DB_TRUNCATE empties a file left by an earlier round, so the inserts start from nothing
        // each time.
        require(db_->open(db_, nullptr, test::this_machine().host("C:\\berkeley").c_str(), nullptr,
                          DB_BTREE, DB_CREATE | DB_TRUNCATE, 0) == 0);
    }
    ~berkeley_engine() { db_->close(db_, 0); }

    void fill(std::uint32_t count) {
        for (std::uint32_t i = 0; i < count; ++i) {
            key name = key_of(i);
            value data = value_of(i);
            DBT k{&name, sizeof name}, v{&data, sizeof data};
            require(db_->put(db_, nullptr, &k, &v, 0) == 0);
        }
        // Puts the cached pages on the disk, as the save and the commits do in the other engines.
        require(db_->sync(db_, 0) == 0);
    }

    std::uint64_t fetch(std::uint32_t count) {
        std::uint64_t sum = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            key name = key_of(fetched_at(i, count));
            // A DBT has to be zeroed before use. With no flags set, the memory behind v belongs to
            // the database and holds only until a later call, so the number is taken out at once.
            DBT k{&name, sizeof name}, v{};
            require(db_->get(db_, nullptr, &k, &v, 0) == 0);
            sum += number_in(bytes_at(v.data, v.size));
        }
        return sum;
    }

    std::uint64_t scan() {
        std::uint64_t sum = 0;
        DBC* cursor = nullptr;
        require(db_->cursor(db_, nullptr, &cursor, 0) == 0);
        // On a new cursor DB_NEXT starts at the first record. The loop ends on any result but 0,
        // an error included; the sum in measure() would then be too small.
        for (DBT k{}, v{}; cursor->get(cursor, &k, &v, DB_NEXT) == 0;)
            sum += number_in(bytes_at(v.data, v.size));
        cursor->close(cursor);
        return sum;
    }

private:
    DB* db_ = nullptr;
};

// The best milliseconds so far.
struct times {
    // 1e9 ms is more than eleven days, so the first measurement replaces it. The scan of an engine
    // without scan() keeps this value and must not be compared.
    double fill = 1e9, fetch = 1e9, scan = 1e9;
};

// Takes a new engine for each call. Opening and closing it fall outside the timed parts, and fill
// must come first because the readers expect its records.
template <typename Engine>
void measure(Engine&& engine, std::uint32_t count, times& best) {
    const auto keep_best = [](double& milliseconds, const auto& work) {
        milliseconds = std::min(milliseconds, 1000 * seconds(work));
    };
    // The sum of 0 to count - 1, which each reader must return: 4,999,950,000 for 100,000 records,
    // too much for 32 bits.
    const std::uint64_t sum = std::uint64_t(count) * (count - 1) / 2;
    keep_best(best.fill, [&] { engine.fill(count); });
    keep_best(best.fetch, [&] { require(engine.fetch(count) == sum); });
    if constexpr (requires { engine.scan(); })
        keep_best(best.scan, [&] { require(engine.scan() == sum); });
}

void within_the_cache() {
    times ours, shared, lmdb, sqlite;
    // The engines take turns within a round, so a slow spell of the machine is less likely to hit
    // just one of them.
    for (int round = 0; round < 9; ++round) {
        measure(objix_engine(), few, ours);
        measure(objix_engine(false), few, shared);
        measure(lmdb_engine(), few, lmdb);
        measure(sqlite_engine(), few, sqlite);
    }
    ratio_at_most(1, "100,000: insert and save", "ms", {"OBJIX", ours.fill}, {"LMDB", lmdb.fill});
    ratio_at_most(1, "100,000: fetch", "ms", {"OBJIX", ours.fetch}, {"LMDB", lmdb.fetch});
    ratio_at_most(1, "100,000: scan", "ms", {"OBJIX", ours.scan}, {"SQLite", sqlite.scan});
    ratio_at_most(1.5, "100,000: fetch under one read lock", "ms", {"shared", shared.fetch},
                  {"private", ours.fetch});
}

void beyond_the_cache() {
    times ours, sqlite, berkeley;
    for (int round = 0; round < 2; ++round) {
        measure(objix_engine(), many, ours);
        measure(sqlite_engine(), many, sqlite);
        measure(berkeley_engine(), many, berkeley);
    }
    // The member pointer selects one of the three times. The rival is the faster of the two for
    // that time, so it may be SQLite in one line and Berkeley DB in another.
    const auto compare = [&](std::string_view what, double times::*time) {
        const figure better = sqlite.*time < berkeley.*time ? figure{"SQLite", sqlite.*time}
                                                            : figure{"Berkeley DB", berkeley.*time};
        ratio_at_most(1, what, "ms", {"OBJIX", ours.*time}, better);
    };
    compare("1,000,000: insert and save", &times::fill);
    compare("1,000,000: fetch", &times::fetch);
    compare("1,000,000: scan", &times::scan);
}

// First of all, while the peak is still our own.
void memory() {
    times unused;
    measure(objix_engine(), many, unused);
    // The limit is 14 + 8 = 22 MB, less than half of the 48 MB of keys and data, so an engine that
    // kept all records in memory would exceed it.
    ratio_at_most(1, "1,000,000: peak memory of the process", "MB", {"OBJIX", peak_megabytes()},
                  {"offer + 8", cache_megabytes + 8});
}

}  // namespace

void run() {
    memory();
    within_the_cache();
    beyond_the_cache();
}

}  // namespace qv::bench
