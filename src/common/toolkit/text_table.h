// The text table: an index file of (set, group, item) keys and a text file whose entries run from
// their offset to a line that begins with "." or to the end of the file. Lines that begin with "#"
// lay out forms and help pages. One table is open in a process, until tt_close.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::common {

// Sets of entries.
enum : int { text_set_help = 1, text_set_forms = 2, text_set_messages = 3, text_set_menus = 4 };

enum : int { index_loaded = 0, index_cannot_open = 1, index_short_read = 2, index_no_memory = 3 };

// Loads the index whole (a file whose size is no multiple of a record is short) and sorts it.
int tt_load_index(std::string_view path);

// Opens the text file: 0, or 1 when it cannot be opened. With `into_memory` a file of at most 29999
// bytes is read whole and closed; a larger one, or any without the flag, is read where it lies.
int tt_open_text(std::string_view path, bool into_memory);

// Forgets the index and closes the text file.
void tt_close();

// Where the reading of an entry stands.
struct tt_entry {
    std::int64_t position = -1;  // -1: at its end
};

// 0, or 1 when the table has no such entry (also when nothing is open).
int tt_find(int set, int group, int item, tt_entry& entry);

// Copies the entry's next line, without its line end and cut to fit with a NUL, and zeroes the rest
// of the buffer. Returns its length, or -1 at the end mark or the end of the file.
int tt_read_line(tt_entry& entry, std::span<char> buffer);

// All lines of an entry; none when it is missing.
std::vector<std::string> tt_entry_lines(int set, int group, int item, std::size_t longest = 255);

// The entry's first line, empty when it is missing.
std::string tt_first_line(int set, int group, int item);

// The keys of every entry of a set, in order.
struct text_key {
    int set, group, item;
    auto operator<=>(const text_key&) const = default;
};
std::vector<text_key> tt_keys(int set);

// Writes a record for each help page of the index (those in groups above 9), with its title, and
// returns how many it wrote; -1 when the file cannot be written.
int tt_write_help_index(std::string_view path);

}  // namespace qv::common
