/*
 * Spreads one record over several containers and puts it together again. Each piece repeats the
 * key and gives the length of the data from there to the end: 2500 bytes at 1000 per container
 * make pieces that say 2500, 1500 and 500. Reading compares type, key and that length at each
 * link, so a link into another record is reported and its data not used. Freeing compares only the
 * type.
 */
#include "objix/long_record.h"

#include "base/status.h"
#include "objix/free_list.h"

namespace qv::objix {
namespace {

objix_error read_continuation(database& db, std::uint32_t number, pinned_container& held) {
    QV_TRY(db.cache.read(number, held));
    if (held.type() != container_type::continuation)
        return db.fail(site::chain_type, OBJIX_ERR_CHAIN_TYPE, {"container", number},
                       {"type", held.head().type}, {"used end", held.used_end()});
    return OBJIX_OK;
}

}  // namespace

std::uint32_t containers_for(const geometry& sizes, const element& record) {
    const std::uint32_t data_start = sizes.area_start + sizeof(element_header) + record.key.size();
    // Keeps `room` at 1 or more: the subtraction cannot wrap, nor the division be by zero.
    if (data_start >= sizes.container_size)
        return 0;
    const std::uint32_t room = sizes.container_size - data_start;
    // Rounds up: with room for 1000 bytes, 2000 take 2 containers and 2001 take 3.
    return (record.data_length + room - 1) / room;
}

// Every piece shortens what is left, so a chain that runs in a circle ends too.
objix_error gather_long_record(database& db, pinned_container& held, element& record,
                               std::uint8_t* data) {
    // The key lies in the container that the next read into `held` releases.
    copy_bytes(db.key_buffer.data(), record.key);
    record.key = {db.key_buffer.data(), record.key.size()};

    element piece = record;
    for (std::uint32_t left = record.data_length;;) {
        const auto failed = [&](site place, objix_error code) {
            return db.fail(place, code, {"container", held.number()}, {"used end", held.used_end()},
                           {"left", left});
        };
        copy_bytes(data, piece.data);
        data += piece.data.size();
        left -= piece.data.size();
        if (left == 0)
            return OBJIX_OK;
        if (held.head().next == 0)
            return failed(site::chain_ends, OBJIX_ERR_CHAIN_ENDS);

        QV_TRY(read_continuation(db, held.head().next, held));
        if (!held.is_sound() || !held.read_at(db.sizes.area_start, piece))
            return failed(site::chain_length, OBJIX_ERR_CONTAINER_CORRUPT);
        if (db.order(piece.key, record.key) != 0)
            return failed(site::chain_key, OBJIX_ERR_CHAIN_KEY);
        // An empty piece would leave `left` as it is, and a circle would then have no end.
        if (piece.data_length != left || piece.data.empty())
            return failed(site::chain_length, OBJIX_ERR_CONTAINER_CORRUPT);
    }
}

objix_error write_chain(database& db, pinned_container& first, byte_view key, byte_view rest) {
    // Two are enough: one for the new container, one for its predecessor, which stays pinned until
    // it has its link.
    pinned_container links[2];
    pinned_container* last = &first;
    for (std::size_t i = 0; !rest.empty(); ++i) {
        pinned_container& added = links[i % std::size(links)];
        added.release();
        QV_TRY(allocate_container(db, added));
        rest = rest.subspan(added.insert(0, key, rest));
        // Written before it is linked, so that a failure here leaves no link to a container
        // without content.
        QV_TRY(db.cache.write(added, container_type::continuation));
        last->head().next = added.number();
        QV_TRY(db.cache.write(*last, last->type()));
        last = &added;
    }
    return OBJIX_OK;
}

objix_error free_chain(database& db, std::uint32_t first_continuation) {
    pinned_container held;
    for (std::uint32_t next = first_continuation; next != 0;) {
        QV_TRY(read_continuation(db, next, held));
        // Taken out first, because the next line gives the container up.
        next = held.head().next;
        QV_TRY(free_container(db, held));
    }
    return OBJIX_OK;
}

}  // namespace qv::objix
