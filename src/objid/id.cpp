/*
 * Implements the C functions on object ids: reading and setting their fields, building ids from
 * bytes, comparing them, and changing their length by location parts. The length says how many
 * bytes count, and the location fields come last, so parts can be left off from the end.
 * Compressing drops trailing parts that equal the process's local context and expanding adds them
 * from it, so both depend on the context set last.
 */
#include <algorithm>

#include <quillmarsh/dc_id.h>

#include "objid/environment.h"
#include "objid/id_format.h"

using namespace qv;
using namespace qv::objid;

namespace {

// With an impossible length all bytes count as significant, and nothing is cleared.
void clear_insignificant_bytes(dc_object_id& id) {
    std::fill(id.bytes + significant_bytes(id).size(), id.bytes + DC_ID_SIZE, 0);
}

void drop_trailing_parts(dc_object_id& id, const location& implied) {
    // Runs from part 4 down, because each drop makes the length the end of the field before. At
    // length 15 a matching part 4 leaves 13, and part 3 is tested next; the first part that
    // differs ends the dropping, as no lower field ends at that length.
    for (std::size_t part = location_fields.size(); part-- > 0;) {
        const id_field field = location_fields[part];
        if (id.length == field.end() && get(id, field) == implied[part])
            id.length = field.offset;
    }
    clear_insignificant_bytes(id);
}

bool same_bytes(const dc_object_id& a, const dc_object_id& b, int from, int to) {
    return std::equal(a.bytes + from, a.bytes + to, b.bytes + from);
}

}  // namespace

dc_object_id dc_null_id() {
    return {};
}

// The object number stays 0, so dc_id_is_null holds for such an id.
dc_object_id dc_type_id(int32_t object_code) {
    dc_object_id id{DC_ID_LOCAL_LENGTH};
    dc_id_set_code(&id, object_code);
    return id;
}

int dc_id_is_null(dc_object_id id) {
    return id.length == 0 || object_number(id) == 0;
}

int32_t dc_id_code(dc_object_id id) {
    return int32_t(get(id, code_field));
}

void dc_id_set_code(dc_object_id* id, int32_t object_code) {
    put(*id, code_field, object_code);
}

uint32_t dc_id_word(dc_object_id id) {
    return get(id, version_field);
}

dc_object_id dc_id_with_word(dc_object_id id, uint32_t word) {
    put(id, version_field, word);
    return id;
}

dc_object_id dc_id_without_word(dc_object_id id) {
    return dc_id_with_word(id, 0);
}

void dc_id_clear_word(dc_object_id* id) {
    put(*id, version_field, 0);
}

uint32_t dc_id_bytes_word(const void* id_bytes) {
    return dc_get_be16(static_cast<const uint8_t*>(id_bytes) + version_field.offset);
}

uint32_t dc_get_be16(const void* two_bytes) {
    return byte_reader(bytes_at(two_bytes, sizeof(be16))).read<be16>();
}

void dc_id_from_bytes(dc_object_id* id, const void* bytes, int32_t count) {
    *id = count >= 0 && count <= DC_ID_SIZE ? id_of_bytes(bytes_at(bytes, count)) : dc_null_id();
    // Full-size input that ends in a zero byte becomes length 15, where the last location field
    // ends; otherwise no trailing part could be dropped below.
    if (id->length == DC_ID_SIZE && id->bytes[DC_ID_SIZE - 1] == 0)
        --id->length;
    // An empty location implies parts of 0, so trailing zero parts go: length 15 with part 4 zero
    // and part 3 not becomes 13.
    drop_trailing_parts(*id, {});
}

void dc_id_location_parts(dc_object_id id, uint32_t* part4, uint32_t* part3, uint32_t* part2,
                          uint32_t* part1) {
    // The length must be exactly 9, 11, 13 or 15, or all four parts are answered as 0. Length 11
    // gives parts 1 and 2, and 0 for the others.
    const bool has_parts = std::any_of(location_fields.begin(), location_fields.end(),
                                       [&](id_field field) { return field.end() == id.length; });
    uint32_t* const parts[] = {part1, part2, part3, part4};
    for (std::size_t part = 0; part < location_fields.size(); ++part) {
        const id_field field = location_fields[part];
        *parts[part] = has_parts && field.end() <= id.length ? get(id, field) : 0;
    }
}

int dc_id_compare(dc_object_id a, dc_object_id b) {
    if (!same_bytes(a, b, 0, number_field.end()))
        return DC_ID_DIFFERENT;
    // Clearing the copies keeps stray bytes past the length out of the comparison. The lengths
    // themselves are not compared, so a trailing part of 0 equals a part left off.
    clear_insignificant_bytes(a);
    clear_insignificant_bytes(b);
    if (!same_bytes(a, b, DC_ID_LOCAL_LENGTH, DC_ID_SIZE))
        return DC_ID_DIFFERENT;
    return dc_id_word(a) == dc_id_word(b) ? DC_ID_EQUAL : DC_ID_OTHER_VERSION;
}

void dc_id_expand(dc_object_id* id) {
    // An id that stops before its version gets version 0, since the location fields can only
    // follow a version.
    if (id->length == version_field.offset) {
        dc_id_clear_word(id);
        id->length = version_field.end();
    }
    const location& context = environment().local_context;
    for (std::size_t part = 0; part < location_fields.size(); ++part) {
        const id_field field = location_fields[part];
        // Each added part brings the length to the next field's offset: 8, 9, 11, 13, 15. A
        // context part of 0 ends the filling, as no later offset then matches.
        if (id->length == field.offset && context[part] != 0) {
            put(*id, field, context[part]);
            id->length = field.end();
        }
    }
}

void dc_id_expand_clear(dc_object_id* id) {
    dc_id_clear_word(id);
    dc_id_expand(id);
}

dc_object_id dc_id_expanded(dc_object_id id) {
    dc_id_expand(&id);
    return id;
}

dc_object_id dc_id_expanded_clear(dc_object_id id) {
    dc_id_expand_clear(&id);
    return id;
}

int32_t dc_id_compress(dc_object_id* id) {
    drop_trailing_parts(*id, environment().local_context);
    // An impossible length is handed back as the failure code.
    return has_possible_length(*id) ? 0 : id->length;
}

dc_object_id dc_id_compressed(dc_object_id id) {
    dc_id_compress(&id);
    return id;
}
