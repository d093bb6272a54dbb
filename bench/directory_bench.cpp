// A directory search by name and a fetch of the hit, through the client and the real server: among
// 3,000 users it should take at most twice what it takes among 30.
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/text.h"
#include "installer/directory/client.h"
#include "support/bench.h"
#include "support/commands.h"
#include "support/network.h"

namespace qv::bench {
namespace {

using namespace installer;

// Prints an unexpected status in hexadecimal and ends the process with exit code 2.
void expect(dir_status status) {
    if (status != 0) {
        std::fprintf(stderr, "directory status %x\n", status);
        std::exit(2);
    }
}

// Both add_users() and look_up() build names here, so a number leads to the same user in both: 7
// gives USER00007.
std::string user_name(int n) {
    return format("USER%05d", n);
}

// The range excludes to, so adding 0 to 30 and then 30 to 3,000 creates no user twice.
void add_users(dir_conversation conversation, int from, int to) {
    for (int n = from; n < to; ++n) {
        inst_dirrec record;
        record.user.account = 1;
        set_field(record.user.user_name, user_name(n));
        set_field(record.user.surname, format("Surname %d", n));
        inst_dirrec_header header{};
        header.kind = inst_dir_kind::user;
        // The header's name is the one that look_up() searches for, so it must come from the same
        // number as the record's.
        set_field(header.name, user_name(n));
        dir_object_id id = dc_null_id();
        expect(dir_create_with_header(conversation, header, record, id));
    }
}

// Looks up users spread over all that there are.
void look_up(dir_conversation conversation, int count, int lookups) {
    // Users 0 to count - 1 must have been added already, as the fetch below relies on a hit.
    for (int n = 0; n < lookups; ++n) {
        inst_dirrec_search criteria;
        criteria.kind = inst_dir_kind::user;
        // 7919 is prime and divides neither 30 nor 3,000, so the lookups repeat no user until all
        // have had a turn. Among 3,000, lookup 1 asks for user 1919; among 30, the 200 lookups
        // reach each user six or seven times.
        set_field(criteria.name, user_name(n * 7919 % count));
        std::optional<dir_object_id> found;
        expect(dir_search_objects(conversation, dir_no_limit, dir_no_limit, std::span(&criteria, 1),
                                  [&](const dir_search_entry& hit) {
                                      found = hit.id;
                                      return 0;
                                  }));
        inst_dirrec_header header{};
        inst_dirrec record;
        // Dereferencing found is valid only because the search has set it.
        expect(dir_fetch_with_header(conversation, *found, header, record));
    }
}

}  // namespace

void run() {
    constexpr int few = 30, many = 3000, lookups = 200, rounds = 5;
    test::put_on_network();
    test::this_machine().copy_in(test::built("bin/tamrend"), "C:\\QV\\tamrend.exe");
    test::this_machine().make_directory("C:\\qv\\database");
    // The program and its database folder must be in place before the server starts, and the
    // server before the conversation is opened.
    const test::process server(test::process_options{.directory = "C:\\QV"},
                               test::this_machine().host("C:\\QV\\tamrend.exe"),
                               std::vector<std::string>{"-c16"});
    const dir_conversation conversation = test::connect_to_server();

    // The small directory is timed before it grows, because both measurements use the same server
    // and database.
    add_users(conversation, 0, few);
    const double among_few = best_seconds([&] { look_up(conversation, few, lookups); }, rounds);
    add_users(conversation, few, many);
    const double among_many = best_seconds([&] { look_up(conversation, many, lookups); }, rounds);
    // Seconds for 200 lookups become milliseconds for one: 0.2 s gives 1 ms.
    ratio_at_most(2, "directory search by name and fetch", "ms",
                  {"3000 users", among_many * 1e3 / lookups},
                  {"30 users", among_few * 1e3 / lookups});
}

}  // namespace qv::bench
