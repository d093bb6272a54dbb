// Storing, fetching, merging and deleting objects in the current store.
#include <cstring>

#include <quillmarsh/commo.h>

#include "base/status.h"
#include "dc/index/entry_format.h"
#include "dc/object/attribute_list.h"
#include "dc/object/attributes.h"
#include "dc/object/record_format.h"
#include "dc/object/values.h"
#include "dc/store/body_ids.h"
#include "dc/store/object_store.h"
#include "dc/store/store_state.h"

namespace qv::dcst {
namespace {

using dc::dc_obj_slot;
using dc::store_state;

// Stores, fetches, merges and deletes objects of the store that store() holds as current. A store
// runs in a fixed order: enter the transaction, begin the object as new or as a modification,
// check it, append its records, then commit the object, while the transaction itself stays open.
// The slot's state records how the object was begun and decides what a later call may do. Fetched
// records arrive through the receive_record callback, aimed beforehand with receive_into.
constexpr std::size_t max_piece_items = OBJST_MAX_SEGMENT_LENGTH - dc::head_size;
constexpr std::size_t max_tracked_codes = 256;
constexpr std::uint32_t last_version = 0xFFFF;
constexpr const char* special_store_prefix = "40";
constexpr std::uint8_t special_location = 0xFF;

// Counts 7 to 8 but 65535 to 1: the version has 16 bits, and 0 is skipped because a zero word
// means that no version was given.
std::uint32_t next_version(std::uint32_t version) {
    return version >= last_version ? 1 : version + 1;
}

bool has_number(const dc_object_id& id) {
    return !dc_id_is_null(id);
}

dc_error put_id(dc_obj_slot& slot, const dc_object_id& id) {
    return dc::dc_put_id_and_item(slot, dc_id_expanded(id));
}

// Begins the modification and reads the present version into slot.stored in one call, so nobody
// can change the object between the two. After a success the object is begun in the store and must
// be committed or cancelled.
dc_error fetch_stored(dc_obj_slot& slot) {
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    dc::dc_items_free(slot.stored);
    if (!dc::dc_items_alloc(slot.stored, dc::max_record_size))
        return dc::refused(DC_ERR_NO_MEMORY);
    // The callback's target is shared state. It is set just before the call and cleared right
    // after it, before any return, so no later fetch writes into this slot.
    receive_into(&slot.stored);
    std::int32_t count = 0;
    const objst_error rc = OBJST_beg_obj_modify_fetch(store().objects, store_key(slot.id), buffer,
                                                      sizeof buffer, &count, receive_record);
    receive_into(nullptr);
    if (rc == OBJIX_ERR_NOT_FOUND)
        return dc::refused(DC_ERR_NO_OBJECT);
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    if (receive_failed())
        return dc::refused(DC_ERR_NO_MEMORY);
    expand_ids(slot.stored);
    // One more than the store's count, which matches the 1 that a newly created object starts
    // with.
    slot.attachment_count = count + 1;
    return DC_OK;
}

// Fetches the stored version and refuses a handle whose version is another.
dc_error fetch_and_compare(dc_obj_slot& slot) {
    QV_TRY(fetch_stored(slot));
    const std::uint32_t stored = dc_id_word(dc::dc_id_from_items(slot.stored));
    const std::uint32_t mine = dc_id_word(slot.id);
    // A handle at version 5 is refused when the store holds 6, since its changes rest on outdated
    // content. A zero word skips the test. The stored items are freed on refusal so that a later
    // merge does not take them for a valid base.
    if (mine != 0 && mine != stored) {
        dc::dc_items_free(slot.stored);
        return dc::refused(DC_ERR_VERSION);
    }
    return DC_OK;
}

// An id with a version is checked against the stored one, which also leaves the old content in
// slot.stored. Without a version nothing is read, and the id gets version 1.
dc_error dc_begin_modify(dc_obj_slot& slot) {
    if (dc_id_word(slot.id) != 0)
        return fetch_and_compare(slot);
    std::int32_t count = 0;
    const objst_error rc = OBJST_beg_obj_modify(store().objects, store_key(slot.id), &count);
    if (rc == OBJIX_ERR_NOT_FOUND)
        return dc::refused(DC_ERR_NO_OBJECT);
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    slot.attachment_count = count + 1;
    return put_id(slot, dc_id_with_word(slot.id, 1));
}

// The id goes in with only its type, and for a special store its location byte, and the library
// completes it. The state changes last, so a failed begin leaves it as it was.
dc_error create_new(dc_obj_slot& slot, bool special) {
    dc_object_id id = dc_type_id(slot.object_code());
    if (special) {
        id.bytes[8] = special_location;
        id.length = DC_ID_LOCAL_LENGTH + 1;
    }
    const objst_error rc = OBJST_beg_obj_create_new(store().objects, &id);
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    QV_TRY(put_id(slot, dc_id_with_word(id, 1)));
    slot.attachment_count = 1;
    slot.state = store_state::creating;
    return DC_OK;
}

// Creates under an id chosen beforehand. The slot's own id is not touched, so the caller has to
// put it there.
dc_error create_given(dc_obj_slot& slot, const dc_object_id& id) {
    const objst_error rc = OBJST_beg_obj_create_id_given(store().objects, store_key(id));
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    slot.attachment_count = 1;
    slot.state = store_state::creating;
    return DC_OK;
}

// Walks the body once to note which attributes occur, then walks the type's rule rows and refuses
// the object at the first mandatory one that is missing.
dc_error dc_check_mandatory(const dc_obj_slot& slot) {
    const auto has = [](const std::vector<std::int32_t>& codes, std::int32_t code) {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    };
    std::vector<std::int32_t> present, suffixed;
    for (byte_view rest = slot.body.items(); rest.size() >= sizeof(dc::dc_item_header);) {
        const auto header = byte_reader(rest).read<dc::dc_item_header>();
        // A length shorter than the header would never move the walk on, and one beyond the rest
        // would read past the body; either ends the walk. The other walks over items here test the
        // same.
        if (header.length < sizeof header || header.length > rest.size())
            break;
        // Many values of one attribute must not crowd out the attributes behind them.
        const auto track = [&](std::vector<std::int32_t>& codes) {
            if (codes.size() < max_tracked_codes && !has(codes, header.attribute_code))
                codes.push_back(header.attribute_code);
        };
        track(present);
        if (header.type_byte & dc::dc_item_header::id_suffix)
            track(suffixed);
        rest = rest.subspan(header.length);
    }
    // The first row describes the object type itself, so attributes start one behind it. The run
    // has no count and ends at the first row of another kind.
    for (const def_rule_row* row = slot.rule + 1; row->kind == DEF_ROW_ATTRIBUTE; ++row) {
        if (row->optional != DEF_MANDATORY)
            continue;
        // For such a type it is not enough that the attribute occurs: at least one of its values
        // must carry the id suffix.
        const bool needs_suffix = row->type && row->type->flags == DEF_TYPE_ID_SUFFIX;
        if (!has(present, row->name->code) || (needs_suffix && !has(suffixed, row->name->code)))
            return dc::refused(DC_ERR_NO_ITEM);
    }
    return DC_OK;
}

// Collects the object's entries now, so that one the index cannot take is refused here and not
// at the commit; and refuses a unique value that another object holds or took in this
// transaction.
dc_error check_entries(dc_obj_slot& slot, byte_view items) {
    if (!store().index)
        return DC_OK;
    if (dcix::dcix_select_type(slot.rule) != DC_OK)
        return dc::refused(DC_ERR_INTERNAL);
    const dcix::definitions* const defs = dcix::dcix_current_type();
    if (!defs || defs->rows.empty())
        return DC_OK;
    const std::string_view name = store().name.data();
    if (dcix::dcix_begin_list(name, true, true) != DC_OK)
        return dc::refused(DC_ERR_INTERNAL);
    // An index key is the entry plus the object's id, so both must fit. With a limit of 274 and an
    // id of 10 bytes, an entry of 264 bytes passes and one of 265 is refused.
    const std::size_t member_size = std::size_t(store_key(slot.id).length);
    const bool fits = dcix::dcix_collect(items) &&
                      dcix::dcix_list(true).longest() + member_size <= index_key_limit();
    dcix::dcix_apply(store().index, slot.id, true);
    if (!fits)
        return dc::refused(DC_ERR_OVERFLOW);

    // The second list, begun with other flags, is the one used for the test of unique values.
    if (dcix::dcix_begin_list(name, true, false) != DC_OK)
        return dc::refused(DC_ERR_INTERNAL);
    dcix::dcix_collect(items);
    dcix::dcix_apply(store().index, slot.id, true);
    const dcix::entry_list& unique = dcix::dcix_list(true);
    if (unique.size() == 0)
        return DC_OK;
    bool is_unique = true;
    // The index knows what is already entered, and store().uniques what objects of this
    // transaction have claimed; a value must be free in both.
    if (const objix_error rc = dcix::dc_unique_check(store().index, slot.id, is_unique);
        rc != OBJIX_OK)
        return dc::index_failed(rc);
    if (!is_unique || store().uniques.conflicts(slot.id, unique)) {
        cancel_current_object();
        return dc::refused(DC_ERR_DUPLICATE_KEY);
    }
    // Claimed only after both tests passed, so that a later object in the same transaction meets
    // the conflict.
    store().uniques.take(slot.id, unique);
    return DC_OK;
}

// Builds one record, a header followed by whole items, and appends it. The copy has no bounds test
// of its own: write_records keeps the items within max_piece_items.
dc_error append_piece(const dc_obj_slot& slot, byte_view items, bool last, std::int32_t piece,
                      byte_vector* first_record) {
    objst_segment segment;
    const dc::dc_ll_header head =
        dc::dc_ll_header::of(items.size(), slot.object_code(), dc::plain_class, last, piece);
    const std::size_t length = dc::head_size + items.size();
    // The length goes high byte first and counts header and items but not its own two bytes: 1000
    // is written as 3 and 232.
    segment.length[0] = std::uint8_t(length >> 8);
    segment.length[1] = std::uint8_t(length);
    std::memcpy(segment.data, &head, sizeof head);
    std::memcpy(segment.data + dc::head_size, items.data(), items.size());
    // Only the first piece is kept, for the storage server's notice that write_body sends after
    // the writing.
    if (piece == 0 && first_record)
        first_record->assign(segment.data, segment.data + length);
    const objst_error rc = OBJST_append_data(store().objects, &segment, last, piece);
    return rc == OBJST_OK ? DC_OK : dc::store_failed(rc);
}

// Writes the items as records of at most OBJST_MAX_SEGMENT_LENGTH bytes, cut between items.
dc_error write_records(const dc_obj_slot& slot, byte_view items, byte_vector* first_record) {
    // Small objects take this way, and so does an empty body, which still needs one record with a
    // header; the loop below would write none.
    if (dc::head_size + items.size() <= OBJST_MAX_SEGMENT_LENGTH)
        return append_piece(slot, items, true, 0, first_record);
    std::int32_t piece = 0;
    while (!items.empty()) {
        // Takes as many whole items as fit. If 100 bytes were the limit, items of 40, 50 and 30
        // would give a piece of 90 and a last one of 30.
        std::size_t size = 0;
        while (size + sizeof(dc::dc_item_header) <= items.size()) {
            const std::size_t item =
                byte_reader(items.subspan(size)).read<dc::dc_item_header>().length;
            // Tested before the fit: an item that is too long for an empty piece could never be
            // placed, and items are not split.
            if (item > max_piece_items)
                return dc::refused(DC_ERR_BAD_ITEM);
            if (item == 0 || size + item > max_piece_items)
                break;
            size += item;
        }
        // Without progress the outer loop would never end. This happens with an item of length 0
        // or a remainder too short for a header.
        if (size == 0)
            return dc::refused(DC_ERR_INTERNAL);
        QV_TRY(append_piece(slot, items.first(size), size == items.size(), piece++, first_record));
        items = items.subspan(size);
    }
    return DC_OK;
}

}  // namespace

// Brings the object to creating or modifying, whatever state it starts from, and is harmless to
// repeat for one already there. States other than the four handled are refused as read-only.
dc_error dc_begin_store(dc_obj_slot& slot) {
    switch (slot.state) {
    case store_state::idle: {
        const dc_object_id body_id = dc::dc_id_from_items(slot.body);
        // The body decides here: without an id in it the object is stored as new, even if the slot
        // was given one.
        if (!has_number(body_id))
            return create_new(slot, false);
        // Only the body has an id, so the object is created under that one. It is put with version
        // 0 because it is not yet a stored version.
        if (!has_number(slot.id)) {
            QV_TRY(put_id(slot, dc_id_with_word(body_id, 0)));
            return create_given(slot, body_id);
        }
        QV_TRY(dc_begin_modify(slot));
        // Set only once the modification has begun, so a refused version leaves the state
        // unchanged and the call can be made again.
        slot.state = store_state::modifying;
        return DC_OK;
    }
    case store_state::creating: dc::adopt_body_id(slot); return DC_OK;
    case store_state::fetched:
        QV_TRY(dc_begin_modify(slot));
        slot.state = store_state::modifying;
        return DC_OK;
    case store_state::modifying: return DC_OK;
    default: return dc::refused(DC_ERR_READ_ONLY);
    }
}

namespace {

// Checks come before the first record is written, and the object is committed last. It does not
// clean up after a failure; dc_write_object wraps it for that.
dc_error write_body(dc_obj_handle object, dc_obj_slot& slot, dc_exchange_fn exchange,
                    dc_walk_record* walk) {
    const dc_object_id body_id = dc::dc_id_from_items(slot.body);
    if (has_number(body_id) && dc_id_code(body_id) != slot.object_code())
        return dc::refused(DC_ERR_MISTYPED_ID);
    // The exchange callback may still fill in attributes, so it runs before the mandatory ones are
    // checked and the items are taken. Without a walk record from the caller a blank one stands
    // in.
    if (exchange) {
        dc_walk_record none{};
        QV_TRY(dc::passed_on(dc_walk_attrs_h(object, 0, exchange, walk ? walk : &none)));
    }
    QV_TRY(dc_check_mandatory(slot));
    // Entries and records are both made from the same compressed items. Fetching undoes this with
    // expand_ids.
    const byte_vector items = compressed_items(slot.body);
    QV_TRY(check_entries(slot, items));
    byte_vector first_record;
    QV_TRY(write_records(slot, items, &first_record));
    // The state still tells here whether the object is new or changed, and first_record has been
    // filled by write_records.
    if (ss_applies(object))
        QV_TRY(ss_pending_object(slot.state == store_state::creating ? DC_SS_NEW : DC_SS_CHANGED,
                                 object, first_record, slot.id));
    return commit_current_object();
}

}  // namespace

// A failure cancels the object, and leaves the transaction open.
dc_error dc_write_object(dc_obj_handle object, dc_obj_slot& slot, dc_exchange_fn exchange,
                         dc_walk_record* walk) {
    return cancelled_unless_done(write_body(object, slot, exchange, walk));
}

// A deletion is a modification whose only record is empty. The notice to the storage server comes
// before the commit, as it does when storing.
dc_error dc_delete_object(dc_obj_handle object, dc_obj_slot& slot) {
    QV_TRY(dc_tx_enter(true, object));
    std::int32_t count = 0;
    const objst_error rc = OBJST_beg_obj_modify(store().objects, store_key(slot.id), &count);
    if (rc != OBJST_OK) {
        // Nothing was begun, so the mark of a current object is taken back; left set, it would
        // make dc_fetch refuse.
        store().current_object = 0;
        return rc == OBJIX_ERR_NOT_FOUND ? dc::refused(DC_ERR_NO_OBJECT) : dc::store_failed(rc);
    }
    objst_segment empty{};
    if (const objst_error appended = OBJST_append_data(store().objects, &empty, 1, 0);
        appended != OBJST_OK)
        return dc::store_failed(appended);
    if (ss_applies(object))
        QV_TRY(ss_pending_object(DC_SS_DELETED, object, {}, slot.id));
    // An empty list replaces a claim with values: the deleted object claims none.
    store().uniques.take(slot.id, {});
    return commit_current_object();
}

// Replaces the body with the stored object. The old body is gone even when the fetch fails.
dc_error dc_fetch_into(dc_obj_slot& slot) {
    dc::code_list projection;
    // A body that is not empty may carry a list of wanted attributes. It is taken out now because
    // the body is emptied for the fetch.
    if (slot.body.used > dc::head_size)
        dc::dc_take_attr_list(slot, projection);
    const dc_object_id id = store_key(slot.id);
    dc::dc_items_empty(slot.body);
    std::uint8_t buffer[OBJST_BUFFER_SIZE];
    std::int32_t count = 0;
    receive_into(&slot.body);
    const objst_error rc =
        OBJST_fetch(store().objects, id, buffer, sizeof buffer, &count, receive_record);
    receive_into(nullptr);
    // Tested before the fetch's own code, so that lack of room for the items is reported as such
    // and not as a failure of the store.
    if (receive_failed())
        return dc::refused(DC_ERR_NO_MEMORY);
    if (rc == OBJIX_ERR_NOT_FOUND)
        return dc::refused(DC_ERR_NO_OBJECT);
    if (rc != OBJST_OK)
        return dc::store_failed(rc);
    slot.attachment_count = count + 1;
    expand_ids(slot.body);
    dc::adopt_body_id(slot);
    // The id has already been adopted, so it is not lost when the projection does not name the id
    // item. An empty projection keeps everything.
    if (!projection.empty())
        dc::dc_items_delete_if(dc::dc_cursor_first(slot.body),
                               [&](std::int32_t code) { return !projection.contains(code); });
    slot.state = store_state::fetched;
    return DC_OK;
}

// Builds a full body from the stored version and a partial one. Stored A=1, B=2, B=3, C=4 with a
// new B=9 gives A=1, C=4, B=9: a changed attribute loses all its old values, not just one.
dc_error dc_begin_merge_modify(dc_obj_slot& slot) {
    // A begun modification with a version has already loaded the stored items; fetching again
    // would begin the object a second time.
    if (slot.stored.used <= dc::head_size)
        QV_TRY(fetch_and_compare(slot));
    dc::code_list changed;
    // With a list from the caller, only the listed attributes are replaced, and one listed without
    // a new value is removed. Without a list, whatever occurs in the body counts as changed, apart
    // from the id.
    if (!dc::dc_take_attr_list(slot, changed)) {
        for (byte_view rest = slot.body.items(); rest.size() >= sizeof(dc::dc_item_header);) {
            const auto header = byte_reader(rest).read<dc::dc_item_header>();
            if (header.length < sizeof header || header.length > rest.size())
                break;
            if (header.attribute_code != dc::id_item_code &&
                !changed.contains(header.attribute_code))
                changed.add(header.attribute_code);
            rest = rest.subspan(header.length);
        }
    }
    // What is kept of the stored version comes first, its id item included, then what is new;
    // the id item is rewritten below and any later one goes.
    byte_vector body;
    for (byte_view rest = slot.stored.items(); rest.size() >= sizeof(dc::dc_item_header);) {
        const auto header = byte_reader(rest).read<dc::dc_item_header>();
        if (header.length < sizeof header || header.length > rest.size())
            break;
        if (!changed.contains(header.attribute_code))
            append(body, rest.first(header.length));
        rest = rest.subspan(header.length);
    }
    append(body, slot.body.items());
    // The merged bytes are a copy by now, so both sources can be released before the result is put
    // back.
    dc::dc_items_free(slot.stored);
    dc::dc_items_empty(slot.body);
    if (!dc::dc_items_append(slot.body, body))
        return dc::refused(DC_ERR_OVERFLOW);
    return put_id(slot, dc_id_with_word(slot.id, next_version(dc_id_word(slot.id))));
}

// Begins the object as its command mode asks, lets the provider add attachments, then writes the
// body. A deletion ends early, since it has neither attachments nor a body.
dc_error begin_and_write(dc_obj_handle object, dc_obj_slot& slot, dc_attachment_fn provider,
                         void* user) {
    std::int32_t mode = slot.command_mode;
    if (!has_number(slot.id))
        mode = DC_MODE_STORE_NEW;
    switch (mode) {
    case DC_MODE_DELETE:
        if (!has_number(slot.id))
            return dc::refused(DC_ERR_NO_ID);
        return dc_delete_object(object, slot);
    case DC_MODE_SELECT:
    case DC_MODE_FETCH:
    case DC_MODE_REFUSED: return dc::refused(DC_ERR_INTERNAL);
    case DC_MODE_NONE:
    case DC_MODE_STORE_NEW: {
        // Only the first two characters of the store's name count, without regard to case.
        const bool special = strncasecmp(store().name.data(), special_store_prefix, 2) == 0;
        QV_TRY(create_new(slot, special));
        break;
    }
    default: {
        slot.command_mode = DC_MODE_MODIFY;
        std::int32_t count = 0;
        const objst_error rc = OBJST_beg_obj_modify(store().objects, store_key(slot.id), &count);
        // An id that the store does not know is no error here: the object is created under it, and
        // the command mode is changed to tell that this happened. Unlike dc_begin_modify, this
        // path compares no versions.
        if (rc == OBJIX_ERR_NOT_FOUND) {
            QV_TRY(create_given(slot, slot.id));
            slot.command_mode = DC_MODE_STORE_WITH_ID;
        } else if (rc != OBJST_OK) {
            return dc::store_failed(rc);
        } else {
            slot.attachment_count = count + 1;
            slot.state = store_state::modifying;
        }
        if (dc_id_word(slot.id) == 0)
            QV_TRY(put_id(slot, dc_id_with_word(slot.id, 1)));
    }
    }
    // The object has to be begun, with its attachment count set, before the provider runs, and its
    // body is written only afterwards.
    if (provider)
        QV_TRY(run_provider(object, slot, provider, user));
    return dc_write_object(object, slot, nullptr, nullptr);
}

// A refusal, like a failure, leaves the transaction open and ends the object's store.
dc_error store_and_attach(dc_obj_handle object, dc_obj_slot& slot, dc_attachment_fn provider,
                          void* user) {
    QV_TRY(dc_tx_enter(true, object));
    // An object already begun is refused before the wrapper below, so the refusal does not cancel
    // the store in progress.
    if (slot.state == store_state::creating || slot.state == store_state::modifying)
        return dc::refused(DC_ERR_TRANSACTION);
    return cancelled_unless_done(begin_and_write(object, slot, provider, user));
}

}  // namespace qv::dcst

using namespace qv;
using namespace qv::dcst;

// The id is both input and output and may be null. When keep is 0, a successful store also gives
// up the handle; after a failure the caller still owns it and can correct and retry.
dc_error dc_store_obj(dc_obj_handle object, int keep, dc_object_id* id, dc_exchange_fn exchange,
                      dc_walk_record* walk) {
    const dc_error result = dc::with_object(object, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(dc_tx_require(true));
        const dc_object_id body_id = dc::dc_id_from_items(slot.body);
        if (has_number(body_id) && dc_id_code(body_id) != slot.object_code())
            return dc::refused(DC_ERR_MISTYPED_ID);
        // Only an idle object takes its id from the caller; one that was fetched or begun keeps
        // its own, version included.
        if (slot.state == store_state::idle)
            slot.id = id && has_number(*id) ? *id : dc_type_id(slot.object_code());
        QV_TRY(dc_tx_enter(true, object));
        QV_TRY(cancelled_unless_done(dc_begin_store(slot)));
        // Passed out before the write, so the caller's exchange function can already see the new
        // id, and once more afterwards in case it changed.
        if (id)
            *id = slot.id;
        if (slot.state != store_state::idle) {
            QV_TRY(dc_write_object(object, slot, exchange, walk));
            if (id)
                *id = slot.id;
        }
        QV_TRY(commit_current_object());
        dc::dc_items_free(slot.stored);
        return DC_OK;
    });
    // Done outside with_object, when the slot is no longer in use.
    if (result == DC_OK && !keep)
        dc_drop(&object);
    return result;
}

dc_error dc_store_obj_and_att(dc_obj_handle object, dc_attachment_fn provider, void* user) {
    return dc::with_object(object, [&](dc::dc_obj_slot& slot) {
        return store_and_attach(object, slot, provider, user);
    });
}

// The object's type comes from the id alone, and the new handle is made for that type before the
// store is read. The handle is zeroed first, so early refusals leave none behind.
dc_error dc_fetch(dc_obj_handle* object, dc_object_id id) {
    *object = 0;
    if (store().state == transaction::none)
        return dc::refused(DC_ERR_TRANSACTION);
    const def_rule_row* const rule = def_rule_of_objcode(dc_id_code(id));
    if (!rule)
        return dc::refused(DC_ERR_PARAMETER);
    const dc_error rc = dc::make_object(rule->name, object, [&](dc::dc_obj_slot& slot) -> dc_error {
        // The body is empty, and the fetch fills it with the stored one and its id.
        slot.id = id;
        // An object in the middle of being stored is not to be disturbed by a fetch.
        if (store().current_object)
            return dc::refused(DC_ERR_TRANSACTION);
        QV_TRY(dc_tx_enter(false, 0));
        return dc_fetch_into(slot);
    });
    // Only a missing object is worth asking the storage server for; other failures go back as they
    // are.
    if (rc != DC_ERR_NO_OBJECT || !store().hook.member)
        return rc;

    // An object that the storage server serves may be there when it is not here.
    dc::owned_object probe;
    // Whether the server is responsible is asked of a handle, so a probe with the right type and
    // id is made. If that fails, the first answer stands.
    if (dc_create(rule->name, probe.out()) != DC_OK || dc_put_id(probe, id) != DC_OK ||
        !ss_applies(probe))
        return rc;
    // The probe was never meant to be stored or served, so the hook is told to drop it before it
    // goes.
    dc_ss_hook_forget(probe);
    return dc::finished(store().hook.member->fetch_object(object, id, nullptr));
}

// Deletes by id without reading the object. A temporary handle of the right type carries the id,
// because dc_delete_object and the storage server's notice work on handles.
dc_error dc_delete(dc_object_id id) {
    QV_TRY(dc_tx_require(true));
    const def_rule_row* const rule = def_rule_of_objcode(dc_id_code(id));
    if (!rule)
        return dc::refused(DC_ERR_PARAMETER);
    dc::owned_object temporary;
    QV_TRY(dc::passed_on(dc_create(rule->name, temporary.out())));
    return dc::with_object(temporary, [&](dc::dc_obj_slot& slot) -> dc_error {
        QV_TRY(dc::passed_on(dc::dc_put_id_and_item(slot, id)));
        return dc_delete_object(temporary, slot);
    });
}
