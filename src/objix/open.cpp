// The three ways to open a database.
#include <quillmarsh/objix.h>

#include "objix/file_pair.h"
#include "objix/handles.h"
#include "objix/segment_file.h"
#include "platform/path.h"

namespace qv::objix {
namespace {

// size_cache raises an offer too small for this many containers.
constexpr std::int64_t least_cache_slots = 3;

// What the caller of an open gives to reach and name the database. The segment name is a view of
// the caller's string, so open copies it into the database.
struct opener {
    objix_handle* handle;
    objix_compare_fn compare;
    objix_copy_fn copy;
    std::string_view segment_name;
};

// Counts the first openers in the list of open databases; those that joined are left out. The
// limit is the one open sets for the whole list, so this has to run before open for the caller to
// get the more exact error.
objix_error room_for_first_opener() {
    const auto first_openers = std::ranges::count_if(open_databases(), &database::is_first_opener);
    return first_openers < OBJIX_MAX_OPENS ? OBJIX_OK : OBJIX_ERR_TOO_MANY_FIRST_OPENS;
}

// A temporary database gets no segment path, so is_temporary must be set before this is called.
objix_error set_paths(database& db, std::string_view data, std::string_view segment) {
    QV_TRY(platform::full_path(data, db.data_path));
    if (db.is_temporary)
        return OBJIX_OK;
    return platform::full_path(segment, db.segment_path);
}

// The sizes must be known by now, since the block is made as large as state_size says. join_state
// later reads the paths, the private mark and the size from here.
objix_error create_state(database& db, const file_pair& files) {
    if (!db.state_block.create(db.is_private, db.name, db.sizes.state_size))
        return OBJIX_ERR_CREATE_SEGMENT;
    // The state lies at the very start of the block, and the directory of the ram-keys follows
    // right behind the struct.
    shared_state& state = *(db.state = reinterpret_cast<shared_state*>(db.state_block.data()));
    set_field(state.segment_path, files.segment);
    set_field(state.data_path, files.data);
    state.is_private = db.is_private;
    state.is_temporary = db.is_temporary;
    // join_state compares this with the size it works out from the file header, and refuses to
    // join if they differ.
    state.state_size = db.sizes.state_size;
    state.directory_bytes = db.sizes.directory_bytes;
    state.most_segments = db.sizes.most_segments;
    state.first_opener = OS_get_my_pid();
    return OBJIX_OK;
}

// What the state and the ram-keys leave of the offer goes to the cache.
void size_cache(database& db, std::uint32_t segments, std::int32_t& offer) {
    // With a base of 100000 bytes and containers of 8192, an offer of 110000 is raised to 124576,
    // which gives three slots. An offer of 200000 stays as it is and gives twelve, with 1696 bytes
    // left over.
    const geometry& sizes = db.sizes;
    const std::int64_t base = sizes.state_size + std::int64_t(segments) * sizes.segment_size;
    // The offer is the caller's own variable, so the raised value is what the caller sees after
    // the call.
    offer = std::max<std::int64_t>(offer, base + least_cache_slots * sizes.container_size);
    // Where the slot table sets the limit, the cache gets smaller but the offer is not lowered.
    db.state->cache_size = std::min<std::int64_t>((offer - base) / sizes.container_size,
                                                  slot_table::most_slots(sizes.container_size));
}

// The order matters: the sizes come from the header, the state needs the sizes, the ram-keys need
// the state to keep their counts in, and the cache can be sized once the number of segments is
// known.
objix_error build_state(database& db, const file_pair& files, const objix_file_header& header,
                        std::int32_t& offer) {
    using enum objix_file_status;
    const objix_file_status status = header.stamp.status;
    // Any other status means the data file was left in the middle of changes, so its ram-keys
    // can't be relied on.
    if (status != created && status != closed && status != saved)
        return OBJIX_ERR_RECOVERY_NEEDED;
    db.sizes = geometry(header.parameters);
    QV_TRY(create_state(db, files));
    if (status != created)
        QV_TRY(load_segment_file(db, header.stamp.time));
    // A database just created has no entries yet, but its first insert will take a segment, so one
    // is counted ahead.
    size_cache(db, status == created ? 1 : db.ramkeys.entries(), offer);
    return OBJIX_OK;
}

// Joins a state that another opener has built. The block is attached with the size of the bare
// struct at first, because the full size is known only after the header has been read, and is
// checked then.
objix_error join_state(database& db) {
    if (!db.state_block.attach(db.name, sizeof(shared_state)))
        return OBJIX_ERR_GET_SEGMENT;
    shared_state& state = *(db.state = reinterpret_cast<shared_state*>(db.state_block.data()));
    if (state.recovery_needed)
        return OBJIX_ERR_RECOVERY_NEEDED;
    if (state.is_private)
        return OBJIX_ERR_PRIVATE;
    // The paths come from the state, so a later opener needs to know nothing but the segment name.
    QV_TRY(set_paths(db, field_text(state.data_path), field_text(state.segment_path)));

    objix_file_header header;
    QV_TRY(db.file.open(header));
    db.sizes = geometry(header.parameters);
    // The directory is reached by offsets behind the struct, so both the recorded size and the
    // real size of the block must agree with the geometry before it is used.
    if (state.state_size != db.sizes.state_size ||
        db.state_block.named_size() < db.sizes.state_size)
        return OBJIX_ERR_GET_SEGMENT;
    return OBJIX_OK;
}

// `find_state` gives the database its files, its sizes and its state.
template <typename FindState>
objix_error open(const opener& who, FindState find_state) {
    // The handle must be null on entry and is set as the last step, so a failed open leaves it
    // null.
    if (*who.handle)
        return OBJIX_ERR_HANDLE_NOT_NULL;
    if (open_databases().size() >= OBJIX_MAX_OPENS)
        return OBJIX_ERR_TOO_MANY_OPENS;
    if (who.segment_name.size() > OBJIX_MAX_SEGMENT_NAME)
        return OBJIX_ERR_NAME_TOO_LONG;

    // The database has an owner from the start, so each early return below destroys it.
    auto db = std::make_unique<database>(who.compare, who.copy);
    db->name = who.segment_name;
    QV_TRY(find_state(*db));
    // The sizes are filled in by find_state, so this can't come any earlier.
    db->key_buffer.resize(db->sizes.container_size);
    // The cache first: the lock may have to mend it after a holder that ended.
    QV_TRY(db->cache.set_up());
    // No one else can join a private database, as join_state refuses it, so there is nothing to
    // lock against.
    if (!db->is_private)
        QV_TRY(db->lock.set_up());
    *who.handle = make_handle(std::move(db));
    return OBJIX_OK;
}

// Opens the data file and builds the state from its header. The database reaches the caller's
// handle after all checks have passed.
objix_error open_first(const opener& who, const file_pair& files, std::uint32_t identifier,
                       std::int32_t& offer, bool is_private) {
    QV_TRY(room_for_first_opener());
    return open(who, [&](database& db) -> objix_error {
        // Both marks must be set before the state is built: create_state uses is_private, and the
        // ram-key index reports its segments only for a first opener.
        db.is_first_opener = true;
        db.is_private = is_private;
        QV_TRY(files.check());
        QV_TRY(set_paths(db, files.data, files.segment));
        objix_file_header header;
        QV_TRY(db.file.open(header));
        // An identifier of 0 accepts any file.
        if (identifier != 0 && identifier != header.objix_identifier)
            return OBJIX_ERR_IDENTIFIER;
        return build_state(db, files, header, offer);
    });
}

// Takes a header made in memory where open_first reads one from the data file. The caller has
// already checked that there is room for a first opener.
objix_error open_temporary(const opener& who, const file_pair& files,
                           const objix_file_header& header, std::int32_t& offer) {
    return open(who, [&](database& db) -> objix_error {
        // Set ahead of set_paths, which leaves out the segment path for a temporary database.
        db.is_first_opener = db.is_private = db.is_temporary = true;
        QV_TRY(set_paths(db, files.data, files.segment));
        return build_state(db, files, header, offer);
    });
}

// Runs one attempt to open and reports a failure with the place and the name it was given; success
// goes through unreported.
template <typename Open>
objix_error traced_open(site place, const char* name, Open attempt) {
    return within_memory([&] {
        const objix_error rc = attempt();
        return rc == OBJIX_OK ? rc : fail(place, rc, text_or_empty(name));
    });
}

}  // namespace
}  // namespace qv::objix

using namespace qv::objix;

objix_error OBJIX_open_first(objix_handle* handle, const char* path_data, const char* filename_data,
                             const char* path_seg, const char* filename_seg,
                             uint32_t objix_identifier, objix_compare_fn compare,
                             objix_copy_fn copy, const char* segment_name, int32_t* memory_size,
                             int private_database) {
    return traced_open(site::open, filename_data, [&] {
        return open_first({handle, compare, copy, qv::text_or_empty(segment_name)},
                          {path_data, filename_data, path_seg, filename_seg}, objix_identifier,
                          *memory_size, private_database != 0);
    });
}

objix_error OBJIX_open(objix_handle* handle, const char* segment_name, objix_compare_fn compare,
                       objix_copy_fn copy) {
    return traced_open(site::open_later, segment_name, [&] {
        return open(opener{handle, compare, copy, qv::text_or_empty(segment_name)}, join_state);
    });
}

objix_error OBJIX_open_tmp(objix_handle* handle, const char* path_data, const char* filename_data,
                           const char* path_seg, const char* filename_seg, int32_t ramkey_length,
                           int32_t ramkey_maxcnt, int32_t containersize, int32_t data_segment_size,
                           int32_t minlen_of_keys, int32_t maxlen_of_keys, int32_t minlen_of_data,
                           int32_t maxlen_of_data, objix_compare_fn compare, objix_copy_fn copy,
                           const char* segment_name, int32_t* memory_size, int private_database) {
    return traced_open(site::open_temporary, filename_data, [&]() -> objix_error {
        QV_TRY(room_for_first_opener());
        // Exactly 1 is asked for here, while OBJIX_open_first takes any value but 0 as private.
        if (private_database != 1)
            return OBJIX_ERR_MUST_BE_PRIVATE;
        objix_file_header header;
        QV_TRY(OBJIX_make_header(&header, path_data, filename_data, path_seg, filename_seg, 0,
                                 ramkey_length, ramkey_maxcnt, containersize, data_segment_size,
                                 minlen_of_keys, maxlen_of_keys, minlen_of_data, maxlen_of_data));
        return open_temporary({handle, compare, copy, qv::text_or_empty(segment_name)},
                              {path_data, filename_data, path_seg, filename_seg}, header,
                              *memory_size);
    });
}
