/*
 * Finds texts by a three-part key and reads them line by line from a single text file.
 * tt_load_index fills a sorted vector of keys with offsets, and tt_open_text sets up the text as a
 * memory buffer or an open file; the two are independent, may run in either order, and share one
 * static table. tt_find turns a key into a position, and tt_read_line moves that position on until
 * the entry ends. The functions that return whole entries, first lines or the help index are built
 * on these two.
 */
#include "common/toolkit/text_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <quillmarsh/os.h>

#include "common/toolkit/text_table_format.h"

namespace qv::common {
namespace {

constexpr std::uint32_t largest_in_memory = 29999;
// A longer line is joined from several reads in line_at.
constexpr std::size_t chunk_size = 256;

struct index_entry {
    text_key key;
    std::int32_t offset;
};

// The open table.
struct text_table {
    std::vector<index_entry> index;
    std::vector<char> text;  // the whole file, when it was read into memory
    // Open only while the text is read from disk; a text held in memory has its file closed and
    // OS_NO_HANDLE here.
    os_handle file = OS_NO_HANDLE;
    std::int64_t size = 0;
    bool in_memory = false;
};
text_table table;

bool text_open() {
    return table.in_memory || table.file != OS_NO_HANDLE;
}

// Up to `into.size()` bytes from `position`; how many there were.
std::size_t read_text(std::int64_t position, std::span<char> into) {
    // With nothing open the size is 0, so any position is refused here before the buffer or the
    // file is touched.
    if (position < 0 || position >= table.size)
        return 0;
    // Cuts a request at the end of the text: with a size of 1000, asking for 256 bytes from 900
    // gives 100.
    const std::size_t count = std::min<std::int64_t>(into.size(), table.size - position);
    if (table.in_memory) {
        std::memcpy(into.data(), table.text.data() + position, count);
        return count;
    }
    // Seeks before each read, so several entries can be read in turn without disturbing each
    // other. A failed seek or read gives 0, which line_at takes for the end of the text.
    std::uint32_t at = 0, done = 0;
    if (OS_seek_file(table.file, std::int32_t(position), OS_SEEK_START, &at) != OS_OK ||
        OS_read_file(table.file, into.data(), std::int32_t(count), &done) != OS_OK)
        return 0;
    return done;
}

// The line at `position`, and the position after its line end.
std::string line_at(std::int64_t& position) {
    std::string line;
    char chunk[chunk_size];
    for (;;) {
        const std::size_t count = read_text(position, chunk);
        if (count == 0)
            break;
        const std::string_view piece(chunk, count);
        const std::size_t end = piece.find('\n');
        line += piece.substr(0, end);
        if (end != std::string_view::npos) {
            // The line end is counted from the start of this chunk: a chunk read at 500 with its
            // line end at index 12 leaves the position at 513, the first byte of the next line.
            position += std::int64_t(end) + 1;
            // The carriage return is dropped from the joined line, not from the chunk, so a pair
            // split between two chunks is still recognised.
            return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
        }
        position += std::int64_t(count);
    }
    // Reached when the text ends without a line end; what was gathered still counts as a line.
    return line.ends_with('\r') ? line.substr(0, line.size() - 1) : line;
}

}  // namespace

int tt_load_index(std::string_view path) {
    // Cleared before anything can fail, so each result other than index_loaded leaves an empty
    // index.
    table.index.clear();
    const std::string name(path);
    os_handle file = OS_NO_HANDLE;
    if (OS_open_file(name.c_str(), &file, OS_OPEN_READ_ONLY | OS_SHARE_READ, 0, 0) != OS_OK)
        return index_cannot_open;
    std::uint32_t size = 0, done = 0;
    std::vector<text_index_record> records;
    int result = index_loaded;
    try {
        // Records are 16 bytes, so a file of 40 bytes leaves a rest of 8 and is refused, while an
        // empty file passes this test.
        if (OS_get_file_size(file, &size) != OS_OK || size % sizeof(text_index_record) != 0) {
            result = index_short_read;
        } else {
            records.resize(size / sizeof(text_index_record));
            if (OS_read_file(file, records.data(), std::int32_t(size), &done) != OS_OK ||
                done != size)
                result = index_short_read;
        }
        if (result == index_loaded) {
            table.index.reserve(records.size());
            for (const text_index_record& record : records)
                table.index.push_back({{record.set, record.group, record.item}, record.offset});
            // tt_find searches by halves and tt_keys promises order, so both depend on this sort.
            // It is not stable: if a key occurs twice, which of its offsets is found is not fixed.
            std::ranges::sort(table.index, {}, &index_entry::key);
        }
    } catch (const std::bad_alloc&) {
        table.index.clear();
        result = index_no_memory;
    }
    OS_close_file(file);
    return result;
}

int tt_open_text(std::string_view path, bool into_memory) {
    // The previous text is dropped first, so it is gone even when the new file cannot be opened.
    // The index stays as it is.
    if (table.file != OS_NO_HANDLE)
        OS_close_file(table.file);
    table.file = OS_NO_HANDLE;
    table.text.clear();
    table.in_memory = false;
    table.size = 0;

    const std::string name(path);
    std::uint32_t size = 0;
    if (OS_open_file(name.c_str(), &table.file, OS_OPEN_READ_ONLY | OS_SHARE_READ, 0, 0) != OS_OK ||
        OS_get_file_size(table.file, &size) != OS_OK) {
        // The file may be open here, when only the query for its size failed.
        if (table.file != OS_NO_HANDLE)
            OS_close_file(table.file);
        table.file = OS_NO_HANDLE;
        return 1;
    }
    table.size = size;
    if (into_memory && size <= largest_in_memory) {
        table.text.resize(size);
        std::uint32_t done = 0;
        if (OS_read_file(table.file, table.text.data(), std::int32_t(size), &done) == OS_OK) {
            // After a short read the size shrinks to what arrived, so read_text never hands out
            // the unread rest of the buffer. If the read fails outright, the file stays open and
            // is read where it lies.
            table.text.resize(done);
            table.size = done;
            table.in_memory = true;
            OS_close_file(table.file);
            table.file = OS_NO_HANDLE;
        }
    }
    return 0;
}

void tt_close() {
    // The work is done by the first steps of tt_open_text, which drop the old file and buffer
    // before the path is used; its result does not matter.
    tt_open_text({}, false);
    table.index.clear();
}

int tt_find(int set, int group, int item, tt_entry& entry) {
    entry.position = -1;
    const text_key key{set, group, item};
    // A missing key lands on the next larger one, hence the comparison below: with (1,10,1) and
    // (1,10,3) in the index, a search for (1,10,2) stops at (1,10,3) and returns 1.
    const auto found = std::ranges::lower_bound(table.index, key, {}, &index_entry::key);
    if (!text_open() || found == table.index.end() || found->key != key)
        return 1;
    entry.position = found->offset;
    return 0;
}

int tt_read_line(tt_entry& entry, std::span<char> buffer) {
    std::ranges::fill(buffer, 0);
    if (entry.position < 0 || entry.position >= table.size || !text_open()) {
        entry.position = -1;
        return -1;
    }
    // Moves the position past the whole line, so the part of a long line that does not fit the
    // buffer is skipped, not returned by the next call.
    const std::string line = line_at(entry.position);
    if (line.starts_with('.')) {
        entry.position = -1;
        return -1;
    }
    // One byte stays free for the NUL: a buffer of 256 takes 255 characters. An empty buffer skips
    // the line and gives 0.
    const std::size_t length = buffer.empty() ? 0 : std::min(line.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), line.data(), length);
    return int(length);
}

std::vector<std::string> tt_entry_lines(int set, int group, int item, std::size_t longest) {
    std::vector<std::string> lines;
    tt_entry entry;
    if (tt_find(set, group, item, entry) != 0)
        return lines;
    std::vector<char> buffer(longest + 1);
    // Blank lines have length 0 and are kept; only -1 ends the loop.
    for (int length = 0; (length = tt_read_line(entry, buffer)) >= 0;)
        lines.emplace_back(buffer.data(), std::size_t(length));
    return lines;
}

std::string tt_first_line(int set, int group, int item) {
    tt_entry entry;
    char buffer[256];
    if (tt_find(set, group, item, entry) != 0)
        return {};
    const int length = tt_read_line(entry, buffer);
    return length > 0 ? std::string(buffer, std::size_t(length)) : std::string();
}

std::vector<text_key> tt_keys(int set) {
    std::vector<text_key> keys;
    for (const index_entry& entry : table.index)
        if (entry.key.set == set)
            keys.push_back(entry.key);
    return keys;
}

int tt_write_help_index(std::string_view path) {
    constexpr int first_page_group = 10;
    const std::string name(path);
    os_handle file = OS_NO_HANDLE;
    if (OS_open_file(name.c_str(), &file, OS_OPEN_READ_WRITE | OS_SHARE_NONE, 0, 1) != OS_OK)
        return -1;
    int written = 0;
    // Emptied first, so a shorter list leaves no records of an earlier one behind.
    if (OS_set_file_size(file, 0) == OS_OK) {
        for (const text_key& key : tt_keys(text_set_help)) {
            if (key.group < first_page_group)
                continue;
            // The title starts as zeros, which gives the NUL padding; a title of 40 characters or
            // more fills the field without a NUL.
            help_index_record record{key.set, key.group, key.item, {}};
            const std::string title = tt_first_line(key.set, key.group, key.item);
            // The title ends before the first '>': "Printing>more" has it at 8, so "Printing" is
            // copied. Without one, find gives npos and the other limits decide.
            std::memcpy(record.title, title.data(),
                        std::min(title.find('>'), std::min(title.size(), sizeof record.title)));
            std::uint32_t done = 0;
            if (OS_write_file(file, &record, sizeof record, &done) != OS_OK ||
                done != sizeof record)
                break;
            ++written;
        }
    }
    OS_close_file(file);
    return written;
}

}  // namespace qv::common
