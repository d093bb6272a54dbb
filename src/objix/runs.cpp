/*
 * Divides elements into runs by size and key prefix, then writes each run into a container and
 * points a ram-key at it. A record too large for a container forms a run alone, and what doesn't
 * fit goes on in a chain.
 */
#include "objix/runs.h"

#include "base/status.h"
#include "objix/free_list.h"
#include "objix/long_record.h"

namespace qv::objix {
namespace {

// With containers of 6000, an area start of 100 and elements of 1500, the end goes 1600, 3100,
// 4600 and stops past 4000, giving three. Had the third taken 4000, the end would be 7100, so it
// is left for the next run.
std::size_t run_length_by_size(const geometry& sizes, run elements) {
    const std::uint32_t two_thirds = sizes.container_size * 2 / 3;
    std::uint32_t end = sizes.area_start;
    std::size_t length = 0;
    do
        end += elements[length++].size();
    while (end <= two_thirds && length < std::min<std::size_t>(elements.size(), sizes.slots));
    return end > sizes.container_size && length > 1 ? length - 1 : length;
}

std::size_t run_length(const database& db, run elements) {
    std::size_t length = run_length_by_size(db.sizes, elements);
    if (length == elements.size())
        return length;
    const byte_view prefix = cut_to(elements[length].key, db.sizes.prefix_length);
    const auto shares_prefix = [&](const element& other) {
        return db.order(cut_to(other.key, db.sizes.prefix_length), prefix) == 0;
    };
    // If the first element shares the prefix too, the whole run is one group and is cut by size.
    // Otherwise the run gives up its tail: A A B B before another B becomes A A.
    if (!shares_prefix(elements.front()))
        while (length > 1 && shares_prefix(elements[length - 1]))
            --length;
    return length;
}

}  // namespace

std::vector<run> cut_into_runs(const database& db, run elements) {
    std::vector<run> runs;
    while (!elements.empty()) {
        // A run has at least one element, so the loop ends.
        runs.push_back(elements.first(run_length(db, elements)));
        elements = elements.subspan(runs.back().size());
    }
    return runs;
}

std::uint32_t containers_for(const geometry& sizes, std::span<const run> runs) {
    std::uint32_t count = 0;
    // The first element can stand for its run because a long record has no others beside it.
    for (const run elements : runs)
        count += containers_for(sizes, elements.front());
    return count;
}

objix_error write_run(database& db, const cursor& place, pinned_container& held, run elements) {
    byte_view rest;
    // Insert returns how many bytes of data it took, so rest is what the last element has left
    // over for the chain.
    for (const element& next : elements)
        rest = next.data.subspan(held.insert(held.count(), next.key, next.data));
    QV_TRY(db.cache.write(held, container_type::data));
    QV_TRY(write_chain(db, held, elements.front().key, rest));

    // The ram-key is filled in after the container and its chain have been written without error.
    ramkey& leading_to = db.ramkeys.at(place);
    leading_to.container = held.number();
    leading_to.used_end = held.used_end();
    db.ramkeys.set_first_key(place, elements.front().key);
    return OBJIX_OK;
}

objix_error add_run(database& db, cursor& place, run elements) {
    // Insert may move place to another segment, and write_run needs the place as it is afterwards.
    QV_TRY(db.ramkeys.insert(place));
    pinned_container held;
    QV_TRY(allocate_container(db, held));
    return write_run(db, place, held, elements);
}

}  // namespace qv::objix
