/*
 * Rewrites the ids embedded in an object's items between their expanded and their compressed form,
 * and gathers stored records back into a body. Both directions share one walk over the items and
 * differ in the function applied to each id. Reading runs through two file-wide variables:
 * receive_into names the buffer, objst then calls receive_record for the records, and
 * receive_failed tells afterwards whether one could not be appended. Only one such read can
 * therefore be under way at a time.
 */
#include "dc/store/body_ids.h"

#include <algorithm>
#include <cstring>

#include "dc/object/record_format.h"

namespace qv::dcst {
namespace {

dc::dc_item_buffer* receiving = nullptr;
bool receiving_failed = false;

// Calls `change` with the 16 bytes of each id value and id suffix among the items.
template <typename Change>
void each_id(byte_span items, Change change) {
    std::size_t at = 0;
    while (at + sizeof(dc::dc_item_header) <= items.size()) {
        const auto header = byte_reader(items.subspan(at)).read<dc::dc_item_header>();
        const std::size_t size = header.length;
        // A length below the header's size could keep the walk from advancing, and one past the
        // end would leave the buffer; the remaining items are left as they are.
        if (size < sizeof header || at + size > items.size())
            return;
        const byte_span value = items.subspan(at + sizeof header, size - sizeof header);
        const bool is_id =
            (header.type_byte & dc::dc_item_header::type_mask) == dc::type_byte_of(DC_TYPE_ID);
        const bool has_suffix = header.type_byte & dc::dc_item_header::id_suffix;
        // With a suffix, an id value needs 32 bytes, so the two ids cannot overlap; 16 bytes with
        // a suffix are the suffix alone.
        if (is_id && value.size() >= DC_ID_SIZE + (has_suffix ? DC_ID_SIZE : 0))
            change(value.data());
        if (has_suffix && value.size() >= DC_ID_SIZE)
            change(value.data() + value.size() - DC_ID_SIZE);
        at += size;
    }
}

template <typename Form>
void reform(std::uint8_t* bytes, Form form) {
    dc_object_id id{};
    dc_id_from_bytes(&id, bytes, DC_ID_SIZE);
    if (id.length == 0)
        return;
    form(&id);
    // Cleared first, because a compressed id can be shorter and would otherwise keep the tail of
    // the old one.
    std::memset(bytes, 0, DC_ID_SIZE);
    std::memcpy(bytes, id.bytes, std::size_t(std::clamp(id.length, 0, std::int32_t(DC_ID_SIZE))));
}

// Without a local context, ids are stored as they are.
bool has_local_context() {
    // Expanding a sample id shows it: if the length stays DC_ID_LOCAL_LENGTH, there was no context
    // to expand it with.
    dc_object_id probe = dc_type_id(1);
    dc_id_expand(&probe);
    return probe.length != DC_ID_LOCAL_LENGTH;
}

}  // namespace

// Works on a copy, so the object in memory keeps its expanded ids.
byte_vector compressed_items(const dc::dc_item_buffer& body) {
    const byte_view items = body.items();
    byte_vector copy(items.begin(), items.end());
    if (has_local_context())
        each_id(copy, [](std::uint8_t* bytes) { reform(bytes, dc_id_compress); });
    return copy;
}

void expand_ids(dc::dc_item_buffer& body) {
    if (body.used <= dc::head_size || !has_local_context())
        return;
    each_id(byte_span(body.bytes.get() + dc::head_size, body.used - dc::head_size),
            [](std::uint8_t* bytes) { reform(bytes, dc_id_expand); });
}

dc_object_id store_key(const dc_object_id& id) {
    dc_object_id key = id;
    dc_id_compress(&key);
    dc_id_clear_word(&key);
    return key;
}

void receive_into(dc::dc_item_buffer* buffer) {
    receiving = buffer;
    receiving_failed = false;
}

bool receive_failed() {
    return receiving_failed;
}

int receive_record(dc_object_id, objst_segment* segment, int32_t, int) {
    // Both lengths are big-endian: bytes 1 and 32 give 288. The record's own length may be smaller
    // than the segment's but not larger; a record that breaks this is passed over without setting
    // the failure flag.
    const std::size_t stored = std::size_t(segment->length[0]) << 8 | segment->length[1];
    if (stored < dc::head_size)
        return 1;
    const std::size_t length = std::size_t(segment->data[0]) << 8 | segment->data[1];
    if (length < dc::head_size || length > stored)
        return 1;
    if (!receiving || !dc::dc_items_append(*receiving, bytes_at(segment->data + dc::head_size,
                                                                length - dc::head_size))) {
        receiving_failed = true;
        return 0;
    }
    return 1;
}

}  // namespace qv::dcst
