// The local store beside SQLite: users of the directory with the same indexes and cache.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <quillmarsh/dc_store.h>

#include "support/bench.h"
#include "support/machine.h"
#include "support/sqlite_peer.h"

namespace qv::bench {
namespace {

constexpr int users = 100000, small_count = 10000, batch = 1000;
// Both stores get this same size, so neither gains from a larger cache.
constexpr int size_kb = 16384;
// 100,000 users over 2,000 surnames make 50 users for each, the number that the equal select below
// reports.
constexpr int surnames = 2000, given_names = 200, owners = 100;

// user is the class handed to dc_create(). The others are attributes; operator_item appears only
// in queries, where it carries the comparison of a term.
constexpr dc_ident user{0, 95}, name{0, 22}, owner{0, 65}, object_value{0, 66}, object_date{0, 68},
    flags{0, 109}, account{0, 71}, surname{0, 158}, given_name{0, 159}, operator_item{0, 1};

// Throws with the name of the call and its result, so a failure inside the timed loops can be
// placed.
void must(dc_error rc, const char* what) {
    if (rc != DC_OK)
        throw std::runtime_error(std::string(what) + " answered " + std::to_string(rc));
}

struct user_values {
    std::string name, surname, given_name;
    dc_object_id owner;
    std::uint32_t value, flags, account;
    std::uint8_t date[6];
};

// Derives a user from its number alone. Both stores are filled from it, and the selects work out
// the values they want from it again, so no list of users has to be kept.
user_values values_of(int n) {
    user_values v{};
    char text[32];
    std::snprintf(text, sizeof text, "USER%06d", n);
    v.name = text;
    // 7919 shares no factor with 2,000, so any 2,000 users in a row have different surnames. User
    // 1 gets SURNAME1919.
    std::snprintf(text, sizeof text, "SURNAME%04d", (n * 7919) % surnames);
    v.surname = text;
    std::snprintf(text, sizeof text, "GIVEN%03d", (n * 104729) % given_names);
    v.given_name = text;
    v.owner = dc_type_id(96);
    // Owners are numbered 1 to 100, which gives 1,000 users to each. The number is copied bytewise
    // because it lies at offset 2, which need not be aligned for 32 bits.
    const std::uint32_t owner_number = 1 + std::uint32_t(n % owners);
    std::memcpy(v.owner.bytes + 2, &owner_number, sizeof owner_number);
    v.value = std::uint32_t(n % 7);
    v.flags = 1;
    v.account = std::uint32_t(n % 50);
    // Only the fourth and the sixth byte vary, with periods of 28 and 60, so the dates repeat
    // after 420 users.
    const std::uint8_t date[6] = {20, 26, 12, std::uint8_t(1 + n % 28), 10, std::uint8_t(n % 60)};
    std::memcpy(v.date, date, sizeof date);
    return v;
}

// The length is passed along, so the terminating zero is not part of the value.
void put_text(dc_obj_handle object, const dc_ident& attribute, const std::string& text) {
    must(dc_put_attr(object, &attribute, text.data(), int32_t(text.size())), "dc_put_attr");
}

void put_number(dc_obj_handle object, const dc_ident& attribute, std::uint32_t number) {
    must(dc_put_attr(object, &attribute, &number, 4), "dc_put_attr");
}

// Makes and opens the store, then names it to dc_use_store(), since the dc_ calls that follow take
// no store handle. dc_init() must have run before.
struct our_store {
    dcst_descriptor descriptor{};
    dcst_handle handle{};

    our_store() {
        OS_create_dir("C:/db");
        dcst_define(&descriptor, 0x95, "C:/db/", nullptr, "C:/db/", size_kb, 0);
        // The open is tried only if the create has succeeded.
        if (dcst_create(&handle, &descriptor) != 0 || dcst_open(&handle, &descriptor) != 0)
            throw std::runtime_error("the store cannot be made");
        must(dc_use_store(&handle), "dc_use_store");
        // Comes before the first add(), so that no user is stored before the index entries are
        // enabled.
        must(dc_enable_index_entries(&handle), "dc_enable_index_entries");
    }
    ~our_store() { dcst_close_last(&handle); }

    void add(int from, int to) {
        // A transaction takes 1,000 users, or what is left: adding 10,000 to 100,000 takes 90
        // transactions. their_store::add() cuts its batches in the same way.
        for (int first = from; first < to; first += batch) {
            must(dc_start_writing(0), "dc_start_writing");
            for (int n = first; n < std::min(to, first + batch); ++n) {
                const user_values v = values_of(n);
                dc_obj_handle object = 0;
                must(dc_create(&user, &object), "dc_create");
                put_text(object, name, v.name);
                must(dc_put_attr(object, &owner, &v.owner, sizeof v.owner), "dc_put_attr");
                put_number(object, object_value, v.value);
                must(dc_put_attr(object, &object_date, v.date, sizeof v.date), "dc_put_attr");
                put_number(object, flags, v.flags);
                put_number(object, account, v.account);
                put_text(object, surname, v.surname);
                put_text(object, given_name, v.given_name);
                dc_object_id id = dc_null_id();
                must(dc_store_obj(object, 0, &id, nullptr, nullptr), "dc_store_obj");
            }
            must(dc_commit(), "dc_commit");
        }
    }

    // Terms of (attribute, value, comparison), combined by AND; the objects found are fetched.
    int select(const std::vector<std::tuple<const dc_ident*, std::string, int>>& terms) {
        // The query is itself an object of class user, whose attributes hold the terms until
        // dc_exe_make_cmd() turns it into a command.
        dc_obj_handle query = 0;
        must(dc_create(&user, &query), "dc_create");
        // The operator must directly follow the value that it belongs to: two terms become value,
        // operator, value, operator.
        for (const auto& [attribute, value, comparison] : terms) {
            put_text(query, *attribute, value);
            put_number(query, operator_item, DC_SELECT_OPERATOR(comparison, DC_SELECT_AND));
        }
        must(dc_exe_make_cmd(query, DC_MODE_SELECT), "dc_exe_make_cmd");
        // The set has to be named before the command runs, as the command has no other place for
        // its hits. The list of classes ends with a null pointer.
        dc_set_handle found = 0;
        const dc_ident* const classes[] = {&user, nullptr};
        must(dc_set_select_context(classes, 0, &found), "dc_set_select_context");
        // The read transaction spans the search and the fetches in the callback below, up to
        // dc_end_reading().
        must(dc_start_reading(), "dc_start_reading");
        must(dc_execute_cmd(query, nullptr, nullptr), "dc_execute_cmd");
        int fetched = 0;
        must(dc_set_inspect(
                 found,
                 [](int32_t length, uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3,
                    uint32_t*, void* count) {
                     // The callback gets an id as its length and four words, and puts it together
                     // again to fetch the object.
                     const uint32_t words[] = {word0, word1, word2, word3};
                     dc_object_id id{length};
                     std::memcpy(id.bytes, words, sizeof id.bytes);
                     dc_obj_handle object = 0;
                     must(dc_fetch(&object, id), "dc_fetch");
                     char text[64];
                     // Holds the room in text before the call, so it has to be set anew for each
                     // object.
                     int32_t text_length = sizeof text;
                     must(dc_get_attr(object, &given_name, text, &text_length), "dc_get_attr");
                     // Dropped for each hit; otherwise the fetched objects would pile up over
                     // thousands of selects.
                     dc_drop(&object);
                     ++*static_cast<int*>(count);
                     return 0;
                 },
                 &fetched),
             "dc_set_inspect");
        must(dc_end_reading(), "dc_end_reading");
        // The query and the set belong to this call and are released here, after the inspection
        // has finished with them.
        dc_drop(&query);
        dc_set_delete(&found);
        return fetched;
    }
};

struct their_store {
    sqlite_database db{test::scratch_folder() / "users.sqlite", size_kb};
    sqlite_statement* insert = nullptr;

    their_store() {
        // The unique index on name lets an equal select there stop at a single row, as names are
        // built from the user's number.
        db.execute(
            "CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT, owner BLOB, object_value "
            "INTEGER, object_date BLOB, flags INTEGER, account INTEGER, surname TEXT, given_name "
            "TEXT);"
            "CREATE UNIQUE INDEX by_name ON users (name);"
            "CREATE INDEX by_owner ON users (owner);"
            "CREATE INDEX by_date ON users (object_date);"
            "CREATE INDEX by_account ON users (account);"
            "CREATE INDEX by_surname ON users (surname);"
            "CREATE INDEX by_given_name ON users (given_name);");
    }

    void add(int from, int to) {
        sqlite_statement statement(db,
                                   "INSERT INTO users (name, owner, object_value, object_date, "
                                   "flags, account, surname, given_name) VALUES (?, ?, ?, ?, ?, "
                                   "?, ?, ?)");
        for (int first = from; first < to; first += batch) {
            db.execute("BEGIN");
            for (int n = first; n < std::min(to, first + batch); ++n) {
                // The views bound below point into v, which therefore has to live until step() is
                // done.
                const user_values v = values_of(n);
                statement
                    .with(std::string_view(v.name), byte_view(v.owner.bytes, DC_ID_LOCAL_LENGTH),
                          std::int64_t(v.value), byte_view(v.date, sizeof v.date),
                          std::int64_t(v.flags), std::int64_t(v.account),
                          std::string_view(v.surname), std::string_view(v.given_name))
                    .step();
            }
            db.execute("COMMIT");
        }
    }

    // Takes a statement with its values already bound. It must select all columns of users,
    // because column 8, counted from 0, is given_name, the attribute that our_store::select()
    // reads from each hit.
    int select(sqlite_statement& statement) {
        int found = 0;
        while (statement.step()) {
            statement.bytes(8);
            ++found;
        }
        return found;
    }
};

constexpr int rounds = 5;

// Returns the best microseconds per call of each side. The callbacks return how many users they
// found, and the totals must agree in each round, so a fast but incomplete answer is not accepted.
// Both callbacks must therefore ask for the same things in the same order.
std::pair<double, double> race(const std::function<int()>& ours, const std::function<int()>& theirs,
                               int calls) {
    double best_ours = 1e9, best_theirs = 1e9;
    for (int round = 0; round < rounds; ++round) {
        int a = 0, b = 0;
        best_ours = std::min(best_ours, seconds([&] {
                                            for (int call = 0; call < calls; ++call)
                                                a += ours();
                                        }) * 1e6 /
                                            calls);
        best_theirs = std::min(best_theirs, seconds([&] {
                                                for (int call = 0; call < calls; ++call)
                                                    b += theirs();
                                            }) * 1e6 /
                                                calls);
        if (a != b)
            throw std::runtime_error("the stores found " + std::to_string(a) + " and " +
                                     std::to_string(b));
    }
    return {best_ours, best_theirs};
}

}  // namespace

void run() {
    // Has to come before our_store, whose constructor already makes dc_ calls.
    dc_init();
    our_store ours;
    their_store theirs;

    // An equal select on a unique value, with 10,000 users and again with 100,000.
    ours.add(0, small_count);
    theirs.add(0, small_count);
    sqlite_statement by_name(theirs.db, "SELECT * FROM users WHERE name = ?");
    // 37 shares no factor with 10,000, so the 5 x 2,000 calls of a race ask for each of the first
    // 10,000 users once. Call 300 asks for user 11,100 % 10,000 = 1,100.
    int probe = 0;
    const auto our_name = [&] {
        return ours.select({{&name, values_of(probe++ * 37 % small_count).name, DC_SELECT_EQUAL}});
    };
    // A counter of its own for each side: one shared counter would give the two sides different
    // users.
    int their_probe = 0;
    const auto their_name = [&] {
        // Kept in a variable because the statement is given only a view of it, which must stay
        // valid until the rows are read.
        const std::string wanted = values_of(their_probe++ * 37 % small_count).name;
        return theirs.select(by_name.with(std::string_view(wanted)));
    };
    const auto [small_ours, small_theirs] = race(our_name, their_name, 2000);

    // Measured once and without rounds, since the same users can't be added a second time under
    // the unique index.
    const double stored = seconds([&] { ours.add(small_count, users); });
    const double their_stored = seconds([&] { theirs.add(small_count, users); });
    // Turns seconds for 90,000 users into milliseconds per batch of 1,000: 9 s x 11.1 gives 100
    // ms.
    const double per_batch = 1e3 * batch / (users - small_count);
    ratio_at_most(1, "storing 1,000 users in a transaction", "ms", {"ours", stored * per_batch},
                  {"SQLite", their_stored * per_batch});

    // Starting again from 0 repeats the names of the first race, so the size of the store is what
    // differs between the two.
    probe = their_probe = 0;
    const auto [large_ours, large_theirs] = race(our_name, their_name, 2000);
    // Sets our store against itself: ten times the users may at most double the time.
    ratio_at_most(2, "equal select on a unique value, 100,000 users against 10,000", "us",
                  {"100,000", large_ours}, {"10,000", small_ours});
    ratio_at_most(1, "equal select on a unique value with fetch", "us", {"ours", large_ours},
                  {"SQLite", large_theirs});
    (void)small_theirs;

    // The counters run on from 10,000. The 1,000 calls of this race take users in a row, so no
    // surname is asked for twice.
    sqlite_statement by_surname(theirs.db, "SELECT * FROM users WHERE surname = ?");
    const auto [equal_ours, equal_theirs] = race(
        [&] {
            return ours.select({{&surname, values_of(probe++).surname, DC_SELECT_EQUAL}});
        },
        [&] {
            const std::string wanted = values_of(their_probe++).surname;
            return theirs.select(by_surname.with(std::string_view(wanted)));
        },
        200);
    ratio_at_most(1, "equal select of 50 users with fetch", "us", {"ours", equal_ours},
                  {"SQLite", equal_theirs});

    // The range stands in for a prefix: ':' comes right after '9' in ASCII, so SURNAME012: lies
    // above SURNAME0129 and below SURNAME0130.
    sqlite_statement prefix(theirs.db, "SELECT * FROM users WHERE surname >= ? AND surname < ?");
    const auto [prefix_ours, prefix_theirs] = race(
        [&] {
            char wanted[16];
            // Three of the four digits leave ten surnames open, SURNAME0120 to SURNAME0129 for 12,
            // and at 50 users each that makes 500.
            std::snprintf(wanted, sizeof wanted, "SURNAME%03d", probe++ % 200);
            return ours.select({{&surname, wanted, DC_SELECT_BEGINS_WITH}});
        },
        [&] {
            char from[16], to[16];
            std::snprintf(from, sizeof from, "SURNAME%03d", their_probe % 200);
            // Only the second bound advances the counter, so both are built from the same number.
            std::snprintf(to, sizeof to, "SURNAME%03d:", their_probe++ % 200);
            return theirs.select(prefix.with(std::string_view(from), std::string_view(to)));
        },
        50);
    ratio_at_most(1, "prefix select of 500 users with fetch", "us", {"ours", prefix_ours},
                  {"SQLite", prefix_theirs});

    sqlite_statement both(theirs.db, "SELECT * FROM users WHERE surname = ? AND given_name = ?");
    const auto [and_ours, and_theirs] = race(
        [&] {
            // Both terms come from one stored user, so a select finds at least that one.
            const user_values v = values_of(probe++);
            return ours.select({{&surname, v.surname, DC_SELECT_EQUAL},
                                {&given_name, v.given_name, DC_SELECT_EQUAL}});
        },
        [&] {
            // Held in a variable until the select returns, because the statement is given views of
            // its strings.
            const user_values v = values_of(their_probe++);
            return theirs.select(
                both.with(std::string_view(v.surname), std::string_view(v.given_name)));
        },
        200);
    ratio_at_most(1, "AND of two equal terms with fetch", "us", {"ours", and_ours},
                  {"SQLite", and_theirs});
}

}  // namespace qv::bench
