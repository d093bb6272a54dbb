// The object store beside LMDB and SQLite.
#include <algorithm>
#include <random>
#include <stdexcept>

#include "objst/fixture.h"
#include "objst/segments.h"
#include "support/bench.h"
#include "support/lmdb_peer.h"
#include "support/machine.h"
#include "support/sqlite_peer.h"

namespace qv::bench {
namespace {

// SQLite takes this figure as it is, while the object store is given bytes: 4,096 x 1,024 =
// 4,194,304.
constexpr int cache_kilobytes = 4096;
constexpr int rounds = 5;
const byte_vector object_data(200, 'x');

void must(objst_error rc) {
    if (rc != OBJST_OK)
        throw std::runtime_error("the object store answered " + std::to_string(rc));
}

void open_new(test::store& db) {
    must(test::store::create());
    must(db.open_first(false, cache_kilobytes * 1024));
}

// Stores count objects in one exclusive transaction. Each object is begun, filled and committed by
// itself, but only the commit at the end closes the transaction; a count of 1 therefore pays for a
// whole commit per object.
void add_objects(test::store& db, int count) {
    must(OBJST_begin_transaction_exclu(db));
    for (int added = 0; added < count; ++added) {
        dc_object_id id = test::id_numbered(0);
        must(OBJST_beg_obj_create_new(db, &id));
        must(objst::append_data(db, object_data, true, 0));
        must(OBJST_commit_object(db));
    }
    must(db.commit());
}

// The best time of one call of each, in microseconds. They take turns, and so share any noise.
std::vector<double> race(int calls, const std::vector<std::function<void()>>& contenders) {
    std::vector<double> best(contenders.size(), 1e9);
    // Each contender makes all its calls as one timed block, and the best block counts. With 1,024
    // calls, a block of 0.5 s gives about 488 us a call.
    for (int round = 0; round < rounds; ++round)
        for (std::size_t who = 0; who < contenders.size(); ++who)
            best[who] = std::min(best[who], 1e6 / calls * seconds([&] {
                                                for (int call = 0; call < calls; ++call)
                                                    contenders[who]();
                                            }));
    return best;
}

constexpr const char* create_table = "CREATE TABLE objects (id INTEGER PRIMARY KEY, data BLOB)";
// The id is left out, so SQLite numbers the rows of a new table from 1 upwards. random_fetches()
// depends on that.
constexpr const char* insert_row = "INSERT INTO objects (data) VALUES (?)";

void durable_commits() {
    test::store db;
    open_new(db);
    lmdb_table lmdb(test::scratch_folder() / "commits.lmdb");
    // Runs on through all the rounds, so each put adds a new key and never replaces an old one.
    std::uint32_t key = 0;
    sqlite_database sqlite(test::scratch_folder() / "commits.sqlite", cache_kilobytes);
    // In WAL mode, FULL syncs the log at each commit, where NORMAL would not. The insert below
    // runs without BEGIN, so each step is a commit of its own, like a call of the other two.
    sqlite.execute("PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL");
    sqlite.execute(create_table);
    sqlite_statement insert(sqlite, insert_row);

    // A round fills as much of the store file as one growth adds, so each pays for one.
    const std::vector<double> times =
        race(1024, {[&] { add_objects(db, 1); },
                    [&] {
                        lmdb.begin_writing();
                        lmdb.put(bytes_of(be32(++key)), object_data);
                        lmdb.commit();
                    },
                    [&] { insert.with(byte_view(object_data)).step(); }});
    const char* const what = "durable commit of one small object";
    ratio_at_most(1, what, "us", {"OBJST", times[0]}, {"LMDB", times[1]});
    ratio_at_most(1, what, "us", {"OBJST", times[0]}, {"SQLite (WAL)", times[2]});
}

void random_fetches() {
    // 100,000 objects of 200 bytes are 20 MB, about five times the cache, so many fetches have to
    // go beyond it.
    constexpr int objects = 100000, batch = 1000;
    test::store db;
    open_new(db);
    for (int added = 0; added < objects; added += batch)
        add_objects(db, batch);

    sqlite_database sqlite(test::scratch_folder() / "fetches.sqlite", cache_kilobytes);
    sqlite.execute(create_table);
    sqlite_statement insert(sqlite, insert_row);
    sqlite.execute("BEGIN");
    for (int added = 0; added < objects; ++added)
        insert.with(byte_view(object_data)).step();
    // The second BEGIN puts all selects into one transaction, as the object store's fetches are
    // below, so neither side starts one per fetch.
    sqlite.execute("COMMIT; BEGIN");
    sqlite_statement select(sqlite, "SELECT data FROM objects WHERE id = ?");

    // The default seed makes the sequence the same in each run. Both contenders draw from it, so
    // they look up different ids.
    std::minstd_rand random;
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    std::size_t bytes = 0;
    const auto ours = [&] {
        // Ids 1 to 100,000 are asked for, which relies on a new store numbering its objects from
        // 1.
        must(objst::fetch(db, test::id_numbered(1 + random() % objects), buffer, nullptr,
                          [&](const dc_object_id&, objst_segment& segment, int, bool) {
                              bytes += objst::length_of(segment);
                              return true;
                          }));
    };
    const auto theirs = [&] {
        if (select.with(std::int64_t(1 + random() % objects)).step())
            bytes += select.bytes(0).size();
    };
    must(OBJST_begin_transaction_fetch(db));
    const std::vector<double> times = race(objects, {ours, theirs});
    must(db.commit());
    // Both sides add to the same count: 2 x 5 rounds x 100,000 fetches x 200 bytes = 200,000,000.
    // A fetch that finds nothing adds nothing and shows up here.
    if (bytes != 2 * rounds * objects * object_data.size())
        throw std::runtime_error("objects are missing");
    ratio_at_most(1, "random fetch among 100,000 objects of 200 bytes", "us", {"OBJST", times[0]},
                  {"SQLite", times[1]});
}

}  // namespace

void run() {
    durable_commits();
    random_fetches();
}

}  // namespace qv::bench
