// A small text table for the window toolkit, and the screen as text to compare with.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/console/screen.h"
#include "common/toolkit/text_table.h"
#include "common/toolkit/text_table_format.h"
#include "platform/code_page.h"
#include "support/machine.h"

namespace qv::test {

struct text_entry {
    int set, group, item;
    std::string_view text;  // its lines, each ended by "\n"
};

// Writes the two files on this machine, each entry ended by the end mark, and opens them.
inline void open_text_table(const std::vector<text_entry>& entries, bool into_memory = true) {
    std::string text, index;
    for (const text_entry& entry : entries) {
        const common::text_index_record record{entry.set, entry.group, entry.item,
                                               std::int32_t(text.size())};
        index.append(reinterpret_cast<const char*>(&record), sizeof record);
        text += std::string(entry.text) + ".\n";
    }
    this_machine().write("C:\\texts.idx", index);
    this_machine().write("C:\\texts.txt", text);
    ASSERT_EQ(common::tt_load_index("C:\\texts.idx"), common::index_loaded);
    ASSERT_EQ(common::tt_open_text("C:\\texts.txt", into_memory), 0);
}

using screen = std::vector<platform::screen_cell>;

inline screen whole_screen() {
    return common::scr_save_area(0, 0, common::screen_rows - 1, common::screen_columns - 1)->cells;
}

// The cells of a rectangle, row by row, as the terminal shows them.
inline std::string picture(const screen& cells, int top, int left, int bottom, int right) {
    std::string text;
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column)
            platform::append_as_utf8(
                text, cells[std::size_t(row * common::screen_columns + column)].character);
        text += '\n';
    }
    return text;
}

inline std::string picture(int top, int left, int bottom, int right) {
    return picture(whole_screen(), top, left, bottom, right);
}

inline std::uint8_t attribute_at(const screen& cells, int row, int column) {
    return cells[std::size_t(row * common::screen_columns + column)].attribute;
}

// The screens as they stood whenever the key reader returned, while `snapshot_hook` is set.
inline std::vector<screen> snapshots;
inline int snapshot_hook(int) {
    snapshots.push_back(whole_screen());
    return 0;
}

}  // namespace qv::test
