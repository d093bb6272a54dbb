// Creation parameters from the number of records expected.
#include <algorithm>

#include <quillmarsh/objix.h>

#include "objix/geometry.h"
#include "objix/shared_format.h"

namespace qv::objix {
namespace {

using number = std::int64_t;

constexpr number max_given_container = 32000;
constexpr number max_computed_container = 0x7c00;
constexpr number usual_container = 8192;
constexpr number sector = 512;
constexpr number many_keys = 10000;
constexpr number record_overhead = 12;
constexpr number container_overhead = 58;

// A container may be as little as a third full.
constexpr number slack = 3;
constexpr number most_segments = 300;

// The record lengths are those of key and data together. While a fit is sought expected_keys grows
// towards most_keys, and the rest stays as given.
struct demand {
    number most_keys, expected_keys;
    number shortest_record, longest_record;
    std::int32_t ramkey_length;
};

// Those that are 0 are yet to be computed.
struct sizes {
    number ramkey_maxcnt, containersize, data_segment_size;
};

// Rounds up: 512 stays 512 and 513 becomes 1024.
number whole_sectors(number bytes) {
    return (bytes + sector - 1) / sector * sector;
}

// Even the longest record must fit into a container by itself: 100 bytes and the overhead make
// 158, so one sector of 512.
number least_container(const demand& d) {
    return whole_sectors(d.longest_record + container_overhead);
}

// A small database gets a container sized for all its records: 50 of 100 bytes need 112 each, 5600
// in all, so 5632. The usual size is the upper limit unless the longest record needs more, as one
// of 9000 bytes does with 9216.
number container_for_records(const demand& d) {
    const number all = whole_sectors((d.longest_record + record_overhead) * d.expected_keys);
    const number size = d.expected_keys > many_keys ? usual_container : all;
    return std::max(std::min(size, usual_container), least_container(d));
}

// Larger containers need fewer ram-keys.
number container_for_ramkeys(number ramkey_bytes) {
    constexpr struct {
        number above, size;
    } steps[] = {{4000000, max_computed_container},
                 {3000000, 0x6000},
                 {2000000, 0x5000},
                 {1000000, 0x4000},
                 {100000, 0x3000}};
    // The first step passed decides, so the steps must stay in falling order. The limits are
    // exclusive: 100000 bytes still give the usual size.
    for (const auto& step : steps)
        if (ramkey_bytes > step.above)
            return step.size;
    return usual_container;
}

number segment_for_ramkeys(number ramkey_bytes) {
    constexpr number largest = 0xfc00;
    constexpr struct { number below, parts; } steps[] = {{100, 1}, {10000, 5}, {10 * largest, 10}};
    // The steps rise, and the first one not reached decides: 5000 bytes give segments of 1000.
    // Just below the last limit, 645120, a tenth is 64511, so no result exceeds the largest.
    for (const auto& step : steps)
        if (ramkey_bytes < step.below)
            return ramkey_bytes / step.parts;
    return largest;
}

number ramkeys_for(number keys, number containersize, const demand& d) {
    // With 40 records to a container, 1000 keys give 25 * 3 + 3 = 78 ram-keys. The 3 added at the
    // end make up for the division rounding down, and leave room when there are few keys or none.
    return keys / elements_per_container(containersize, d.shortest_record) * slack + slack;
}

sizes complete(sizes s, const demand& d) {
    const auto ramkey_bytes = [&] {
        return ramkeys_for(d.expected_keys, s.containersize, d) * ramkey_size(d.ramkey_length);
    };
    // The container size comes first because both other values depend on it, and ramkey_bytes
    // reads it anew at each call. Only the usual size may grow here: a smaller one means few
    // records, and a larger one was forced by the longest record.
    if (s.containersize == 0) {
        s.containersize = container_for_records(d);
        if (s.containersize == usual_container)
            s.containersize = container_for_ramkeys(ramkey_bytes());
    }
    if (s.ramkey_maxcnt == 0)
        s.ramkey_maxcnt = ramkeys_for(d.most_keys, s.containersize, d);
    if (s.data_segment_size == 0)
        s.data_segment_size = std::max<number>(segment_for_ramkeys(ramkey_bytes()),
                                               least_segment_size(d.ramkey_length));
    return s;
}

number segments_for(const sizes& s, const demand& d) {
    // One segment more than the whole quotient: 78 ram-keys at 20 to a segment need 4, and 80 get
    // 5.
    return s.ramkey_maxcnt / (s.data_segment_size / ramkey_size(d.ramkey_length)) + 1;
}

bool fits(const sizes& s, const demand& d) {
    // The directory shares one segment with the state, so the entries that fit behind the state
    // limit the number of segments, and 300 is the limit in any case.
    const number segments = std::min<number>(
        (max_segment_size - sizeof(shared_state)) / entry_size(d.ramkey_length), most_segments);
    const number records = segments * (s.data_segment_size / ramkey_size(d.ramkey_length)) *
                           elements_per_container(s.containersize, d.shortest_record) / slack;
    // Both are needed: the first uses containers a third full and the keys expected, the second
    // the ram-key count, which may have been given by the caller.
    return d.expected_keys <= records && segments_for(s, d) <= segments;
}

bool in_range(const sizes& given, const demand& d) {
    if (given.containersize > max_given_container || given.data_segment_size > max_segment_size ||
        d.ramkey_length > OBJIX_MAX_RAMKEY_LENGTH || d.shortest_record > d.longest_record)
        return false;
    // A segment smaller than one ram-key would make segments_for divide by zero. 0 is let through,
    // since complete then works out a size.
    if (given.data_segment_size != 0 && given.data_segment_size < ramkey_size(d.ramkey_length))
        return false;
    if (given.containersize == 0)
        return least_container(d) <= max_computed_container;
    // A container that holds no record would make ramkeys_for divide by zero.
    return elements_per_container(given.containersize, d.shortest_record) > 0;
}

}  // namespace
}  // namespace qv::objix

// The three pointers from ramkey_maxcnt on are read as well as written, where 0 asks for a value
// to be computed. All five results are written on success alone, so after a refusal the caller's
// values are unchanged.
int OBJIX_size_parameters(int32_t most_keys, int32_t expected_keys, int32_t minlen_of_keys,
                          int32_t maxlen_of_keys, int32_t minlen_of_data, int32_t maxlen_of_data,
                          int32_t ramkey_length, int32_t* ramkey_maxcnt, int32_t* containersize,
                          int32_t* data_segment_size, int32_t* segment_count,
                          int32_t* memory_size) {
    using namespace qv::objix;
    constexpr number close_enough = 100;
    constexpr number steps_to_most = 10;

    const sizes given{*ramkey_maxcnt, *containersize, *data_segment_size};
    // Widened before adding, so two large 32-bit lengths cannot overflow.
    demand d{most_keys, expected_keys, number(minlen_of_keys) + minlen_of_data,
             number(maxlen_of_keys) + maxlen_of_data, ramkey_length};
    if (std::min({most_keys, expected_keys, minlen_of_keys, maxlen_of_keys, minlen_of_data,
                  maxlen_of_data, ramkey_length, *ramkey_maxcnt, *containersize,
                  *data_segment_size}) < 0 ||
        !in_range(given, d))
        return OBJIX_SIZE_OUT_OF_RANGE;

    sizes s = complete(given, d);
    while (!fits(s, d)) {
        if (d.expected_keys >= d.most_keys - close_enough)
            return OBJIX_SIZE_NO_FIT;
        // Expecting more keys leads complete to larger sizes. From 1000 towards 11000 the next
        // values are 2000 and 2900. The gap is over 100 here, so each step adds at least 10 and
        // the loop ends.
        d.expected_keys += (d.most_keys - d.expected_keys) / steps_to_most;
        // Starts again from what was given, as a size computed in the last round would otherwise
        // count as fixed.
        s = complete(given, d);
    }
    // The count returned is one higher, for the segment with the state and the directory.
    const number segments = segments_for(s, d);
    *ramkey_maxcnt = int32_t(s.ramkey_maxcnt);
    *containersize = int32_t(s.containersize);
    *data_segment_size = int32_t(s.data_segment_size);
    *segment_count = int32_t(segments + 1);
    *memory_size = int32_t(segments * (s.data_segment_size + entry_size(ramkey_length)) +
                           sizeof(shared_state));
    return OBJIX_SIZE_FITTED;
}
