#include <cstring>

#include <gmock/gmock.h>

#include "base/scope_exit.h"
#include "common/console/keys.h"
#include "common/toolkit/drawing.h"
#include "common/toolkit/forms.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/list_dialog.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/record_files.h"
#include "scripted_console.h"
#include "text_table_fixture.h"

namespace qv::test {
namespace {

using namespace common;
using forms = scripted_console;

constexpr std::string_view tab = "\t", down = "\x1b[B", up = "\x1b[A", f4 = "\x1bOS",
                           escape = "\x1b", clear_all = "\b";

std::string keys(std::initializer_list<std::string_view> pressed) {
    std::string bytes;
    for (const std::string_view key : pressed)
        bytes += key;
    return bytes;
}

int append_texts(int file, std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) {
        std::vector<std::uint8_t> record(std::size_t(rf_record_length(file)), ' ');
        std::memcpy(record.data(), text.data(), std::min(text.size(), record.size()));
        if (rf_append(file, record) != 0)
            return 1;
    }
    return 0;
}

bool no_temporary_files() {
    for (const std::string& name : this_machine().list("C:\\"))
        if (name.ends_with(".tmp"))
            return false;
    return true;
}

template <typename T>
T value_at(std::span<const std::uint8_t> record, std::size_t offset) {
    T value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

TEST_F(forms, edits_a_record_through_every_kind_of_field) {
    open_text_table({{2, 5, 0,
                      "Settings>2 10 11 50 1\n"
                      "#Name:  [1         ]\n"
                      "#Count: [2    ]  Total: [3        ]\n"
                      "#Date:  [4       ]  Time: [5    ]\n"
                      "#Kind:  [6] one  [7] two\n"
                      "#Backup [8]\n"
                      "#[9 Fast  ]\n"
                      "#[10 Slow ]\n"
                      "#City:  [11        ]\n"
                      "comment lines are not drawn\n"}});
    form_field fields[] = {
        {.number = 1, .type = text_field, .next = 1, .flags = field_flag::upper_case},
        {.number = 2,
         .type = integer_field,
         .next = 1,
         .previous = -1,
         .flags = field_flag::cursor_at_start | field_flag::clear_on_typing},
        {.number = 3,
         .type = long_field,
         .next = 1,
         .previous = -1,
         .flags = field_flag::show_right},
        {.number = 4, .type = date_field, .next = 1, .previous = -1},
        {.number = 5, .type = time_field, .next = 1, .previous = -1},
        {.number = 6, .type = radio_field, .next = 2, .previous = -1, .next_in_group = 1},
        {.number = 7, .type = radio_field, .next = 1, .previous = -2, .previous_in_group = -1},
        {.number = 8, .type = check_field, .next = 1, .previous = -2},
        {.number = 9, .type = choice_field, .next = 2, .previous = -1, .next_in_group = 1},
        {.number = 10, .type = choice_field, .next = 1, .previous = -2, .previous_in_group = -1},
        {.number = 11,
         .type = pick_field,
         .previous = -1,
         .filler =
             [](int file) {
                 return append_texts(file, {"Oslo", "Bergen", "Narvik"});
             },
         .pick_height = 3},
        {},
    };
    form settings{.number = 5, .fields = fields};
    scr_clear_area(0, 0, 24, 79, colour::field);
    ASSERT_NE(form_open(settings, true), nullptr);
    const int size = form_layout(settings);
    EXPECT_EQ(size, 45);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(size));
    record[std::size_t(fields[8].offset)] = 1;

    int refusals = 0;
    const form_callback callback = [&](int field, int code) {
        return field == 1 && code == '\t' && refusals++ == 0 ? 1 : 0;
    };
    type(keys({"Quill", tab,       tab,      "42", tab, clear_all, "123456", tab, "31.4.94",
               tab,     clear_all, "5.3.94", tab,  "7", tab,       down,     " ", tab,
               " ",     tab,       down,     tab,  f4,  down,      "\r",     "\r"}));
    const form_end ended = form_run(settings, 1, record, callback);
    EXPECT_EQ(ended.key, '\r');
    EXPECT_EQ(ended.field, 11);
    EXPECT_EQ(refusals, 2);

    EXPECT_EQ(std::string(record.begin(), record.begin() + 10), "QUILL     ");
    EXPECT_EQ(value_at<std::int32_t>(record, 12), 42);
    EXPECT_EQ(value_at<std::int32_t>(record, 16), 123456);
    const auto date = value_at<date_value>(record, 20);
    EXPECT_EQ(std::tuple(date.day, date.month, date.year), std::tuple(5, 3, 1994));
    EXPECT_EQ(std::tuple(record[28], record[29]), std::tuple(7, 0));
    EXPECT_EQ(std::vector(record.begin() + 30, record.begin() + 35),
              (std::vector<std::uint8_t>{0, 1, 1, 0, 1}));
    EXPECT_EQ(std::string(record.begin() + 35, record.end()), "Bergen    ");
    EXPECT_TRUE(no_temporary_files());

    EXPECT_EQ(picture(1, 9, 12, 51), "┌────────────────Settings─────────────────┐\n"
                                     "│Name:  [QUILL     ]                      │\n"
                                     "│Count: [42   ]  Total: [   123456]       │\n"
                                     "│Date:  [05.03.94]  Time: [07:00]         │\n"
                                     "│Kind:  (O) one  (*) two                  │\n"
                                     "│Backup [X]                               │\n"
                                     "│   Fast                                  │\n"
                                     "│    Slow                                 │\n"
                                     "│City:  [Bergen    ]                      │\n"
                                     "│                                         │\n"
                                     "│                                         │\n"
                                     "└─────────────────────────────────────────┘\n");
    const screen cells = whole_screen();
    EXPECT_EQ(attribute_at(cells, 8, 14), palette_for(2)[colour::current_row]);
    EXPECT_EQ(attribute_at(cells, 7, 13), palette_for(2)[colour::window]);
}

TEST_F(forms, converts_dates_and_times_by_their_patterns) {
    struct date_case {
        std::string_view pattern;
        int base;
        std::string_view text;
        int result, day, month, year;
    };
    const date_case dates[] = {
        {"dd.mm.yy", 1900, "21.10.94", 0, 21, 10, 1994},
        {"dd.mm.yy", 1900, " 21 / 10 - 1994 ", 0, 21, 10, 1994},
        {"dd.mm.yy", 1900, "31.4.94", conversion_no_such_day},
        {"dd.mm.yy", 1900, "1.13.94", conversion_bad_month},
        {"dd.mm.yy", 1900, "21..10.94", conversion_mismatch},
        {"dd.mm.yy", 1900, "21.10", conversion_mismatch},
        {"dd.mm.yy", 1900, "", 0, 0, 0, 0},
        {"dd.mm.yy", 1900, "29.2.00", conversion_no_such_day},
        {"dd.mm.yy", 2000, "29.2.00", 0, 29, 2, 2000},
        {"dd.mm.yy", 1900, "29.2.96", 0, 29, 2, 1996},
        {"mm/dd/yyyy", 1900, "10/21/1994", 0, 21, 10, 1994},
        {"dd.mm.dd", 1900, "1.2.3", conversion_bad_pattern},
    };
    for (const date_case& c : dates) {
        form_set_patterns(c.pattern, "hh:ii", c.base);
        date_value date{.day = 99};
        EXPECT_EQ(text_to_date(c.text, date), c.result) << c.text;
        if (c.result == conversion_done) {
            EXPECT_EQ(std::tuple(date.day, date.month, date.year),
                      std::tuple(c.day, c.month, c.year))
                << c.text;
        }
    }

    form_set_patterns("dd.mm.yy", "hh:ii", 1900);
    EXPECT_EQ(date_to_text({.day = 5, .month = 3, .year = 1994}, 8), "05.03.94");
    EXPECT_EQ(date_to_text({.day = 5, .month = 3, .year = 1994}, 10), "05.03.94  ");
    EXPECT_EQ(date_to_text({}, 8), "        ");
    form_set_patterns("yyyy-mm-dd", "ii past hh", 1900);
    EXPECT_EQ(date_to_text({.day = 5, .month = 3, .year = 1994}, 10), "1994-03-05");
    EXPECT_EQ(time_to_text({7, 5}, 10), "05 past 07");

    form_set_patterns("dd.mm.yy", "hh:ii", 1900);
    const std::tuple<std::string_view, int, int, int> times[] = {
        {"25:00", conversion_bad_hour, 0, 0},
        {"12:60", conversion_bad_minute, 0, 0},
        {"7", 0, 7, 0},
        {" 7 ; 5 ", 0, 7, 5},
        {"1:2:3", conversion_mismatch, 0, 0},
        {"7-5", conversion_mismatch, 0, 0},
    };
    for (const auto& [text, result, hour, minute] : times) {
        time_value time{99, 99};
        EXPECT_EQ(text_to_time(text, time), result) << text;
        if (result == conversion_done) {
            EXPECT_EQ(std::tuple(time.hour, time.minute), std::tuple(hour, minute)) << text;
        }
    }
    EXPECT_EQ(time_to_text({7, 0}, 5), "07:00");
}

TEST_F(forms, stores_and_shows_texts_and_numbers_within_their_field) {
    std::vector<std::uint8_t> record(12, 0xEE);
    const auto stored = [&](std::uint32_t flags, std::string_view text, int width = 6) {
        const form_field field{.type = text_field, .flags = flags, .width = width, .offset = 2};
        std::ranges::fill(record, 0xEE);
        const int result = text_to_field(field, text, record);
        return std::pair(result, std::string(record.begin(), record.end()));
    };
    const std::string fence = "\xEE\xEE";
    using namespace field_flag;
    EXPECT_EQ(stored(0, " ab"), std::pair(0, fence + " ab   " + fence + fence));
    EXPECT_EQ(stored(store_trimmed, " ab"), std::pair(0, fence + "ab    " + fence + fence));
    EXPECT_EQ(stored(store_trimmed_too, " ab"), std::pair(0, fence + "ab    " + fence + fence));
    EXPECT_EQ(stored(store_trimmed | store_trimmed_too, "ab"),
              std::pair(0, fence + "  ab  " + fence + fence));
    EXPECT_EQ(stored(nul_ended, "ab  "),
              std::pair(0, fence + std::string("ab\0\0\0\0\0", 7) + "\xEE" + fence));
    EXPECT_EQ(stored(0, "abcdefg").first, conversion_too_wide);
    EXPECT_EQ(stored(0, "ab", 20).first, conversion_too_wide);  // past the record's end
    EXPECT_EQ(record, std::vector<std::uint8_t>(12, 0xEE));

    const auto shown = [&](std::uint32_t flags) {
        const form_field field{.type = text_field, .flags = flags, .width = 6, .offset = 2};
        std::memcpy(record.data() + 2, "ab    ", 6);
        return field_to_text(field, record);
    };
    EXPECT_EQ(shown(show_right), "    ab");
    EXPECT_EQ(shown(show_right | show_trimmed), "  ab  ");

    const form_field number{.type = integer_field, .offset = 4, .shown_width = 5};
    EXPECT_EQ(text_to_field(number, "  ", record), conversion_no_value);
    EXPECT_EQ(text_to_field(number, "99999999999", record), conversion_too_wide);
    EXPECT_EQ(text_to_field(number, "12a", record), conversion_mismatch);
    EXPECT_EQ(text_to_field(number, " 2147483647", record), conversion_done);
    EXPECT_EQ(field_to_text(number, record), "21474");
    EXPECT_EQ(field_to_text({.type = integer_field, .offset = 10}, record), std::string(11, ' '));
}

TEST_F(forms, edits_fields_by_their_flags) {
    open_text_table({{2, 6, 0,
                      ">0 0 3 79 0\n"
                      "#[1 ][2 ] [3      ] [4   ] [5  ]\n"}});
    using namespace field_flag;
    form_field fields[] = {
        {.number = 1, .next = 1, .flags = digits_only | leave_when_full},
        {.number = 2, .next = 1, .previous = -1, .flags = digits_only},
        {.number = 3, .next = 1, .previous = -1, .flags = nul_ended, .width = 12},
        {.number = 4, .next = 1, .previous = -1, .flags = masked},
        {.number = 5, .previous = -1, .flags = read_only | no_brackets},
        {},
    };
    form edited{.number = 6, .fields = fields};
    form_open(edited, false);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(form_layout(edited)), ' ');
    std::memcpy(record.data() + 21, "ro ", 3);
    type(keys({"1x23", "9", tab, "abcdefghij", "\x1b[H", "\x1b[2~", "Z", "\x1b[2~", tab, "pw", tab,
               "k\x7f", "\r"}));
    const form_end ended = form_run(edited, 1, record, {});
    EXPECT_EQ(ended.key, '\r');
    EXPECT_EQ(ended.field, 5);
    EXPECT_EQ(std::string(record.begin(), record.end()),
              std::string("129 Zabcdefghij\0\0", 17) + "pw  ro ");
    EXPECT_EQ(picture(0, 0, 0, 32), "[12][9 ] [Zabcdef] [**  ]  ro    \n");
}

TEST_F(forms, edits_a_text_by_characters_and_words) {
    open_text_table({{2, 7, 0, ">0 0 3 79 0\n#[1               ]\n"}});
    form_field fields[] = {{.number = 1}, {}};
    form edited{.number = 7, .fields = fields};
    form_open(edited, false);
    constexpr std::string_view backspace = "\x7f", del = "\x1b[3~", ctrl_del = "\x1b[3;5~",
                               home = "\x1b[H", end = "\x1b[F", left = "\x1b[D",
                               ctrl_left = "\x1b[1;5D", ctrl_right = "\x1b[1;5C";
    // A word move that would leave the text leaves the field, and ends the form with its key.
    const std::tuple<std::string, std::string_view, int> cases[] = {
        {keys({"one two", backspace, "\r"}), "one tw", '\r'},
        {keys({backspace, "one", "\r"}), "one", '\r'},
        {keys({"one two", home, del, del, "\r"}), "e two", '\r'},
        {keys({"one two", end, del, "s", "\r"}), "one twos", '\r'},
        {keys({"one  two three", ctrl_left, "T", "\r"}), "one  two Three", '\r'},
        {keys({"one  two three", ctrl_left, ctrl_left, "T", "\r"}), "one  Two three", '\r'},
        {keys({"one  two three", home, ctrl_right, "T", "\r"}), "one  Two three", '\r'},
        {keys({"one two three", ctrl_left, left, ctrl_del, "\r"}), "one two", '\r'},
        {keys({"one two", clear_all, "new", "\r"}), "new", '\r'},
        {keys({"one", home, ctrl_left}), "one", key::ctrl_left},
        {keys({"one two", home, ctrl_right, ctrl_right}), "one two", key::ctrl_right},
    };
    for (const auto& [typed, expected, last_key] : cases) {
        std::vector<std::uint8_t> record(std::size_t(form_layout(edited)), ' ');
        type(typed);
        EXPECT_EQ(form_run(edited, 1, record, {}).key, last_key) << typed;
        std::string text(record.begin(), record.end());
        text.erase(text.find_last_not_of(' ') + 1);
        EXPECT_EQ(text, expected) << typed;
    }
}

TEST_F(forms, draws_what_it_can_of_a_damaged_layout) {
    open_text_table({{2, 7, 0,
                      "A title wider than the window>-3 70 999 2 7\n"
                      "#[42 ] [1 [2\n"
                      "#[1   ]\n"}});
    form_field fields[] = {{.number = 1, .width = 30}, {}};
    form damaged{.number = 7, .fields = fields};
    scr_clear_area(0, 0, 24, 79, colour::field);
    form_open(damaged, false);
    EXPECT_EQ(std::tuple(damaged.top, damaged.left, damaged.bottom, damaged.right),
              std::tuple(0, 70, 24, 70));
    EXPECT_EQ(picture(0, 68, 1, 79), "  [         \n  [         \n");

    // The record is shorter than the field: nothing is shown or stored, and the form gives up.
    std::vector<std::uint8_t> record(10, 'r');
    form_layout(damaged);
    type("x");
    EXPECT_EQ(form_run(damaged, 1, record).key, '\x1b');
    EXPECT_EQ(record, std::vector<std::uint8_t>(10, 'r'));
    EXPECT_EQ(win_read_key(), 'x');

    // Body lines below the last row place their fields there, and editing them keeps the screen.
    std::string deep = ">20 0 24 79 0\n";
    for (int line = 0; line < 12; ++line)
        deep += "#" + std::string(std::size_t(line) * 20, ' ') + "[" + std::to_string(line + 1) +
                "   ]\n";
    open_text_table({{2, 9, 0, deep}});
    form_field below[13] = {};
    for (int at = 0; at < 12; ++at)
        below[at] = {.number = at + 1, .next = std::int8_t(at < 11 ? 1 : 0)};
    form low{.number = 9, .fields = below};
    form_open(low, false);
    std::vector<std::uint8_t> texts(std::size_t(form_layout(low)), ' ');
    type(std::string(11, '\t') + "z\r");
    EXPECT_EQ(form_run(low, 1, texts).key, '\r');
    EXPECT_EQ(texts.back(), ' ');
    EXPECT_EQ(texts[texts.size() - 5], 'z');
    int columns = 0, rows = 0;
    scr_get_buffer_size(columns, rows);
    EXPECT_EQ(std::pair(columns, rows), std::pair(screen_columns, screen_rows));
}

TEST_F(forms, runs_a_list_dialog_between_its_form_and_its_lists) {
    open_text_table({{2, 8, 0,
                      "Fruit>4 10 12 40 1\n"
                      "#Filter: [1     ]\n"},
                     {4, 1, 0, "1 File\n"},
                     {4, 1, 1, "1 Open\n"}});
    ASSERT_EQ(win_menu_load(1), 0);
    const scope_exit no_menus([] { win_menu_clear(); });
    form_field fields[] = {{.number = 1}, {}};
    form chooser{.number = 8, .fields = fields};
    std::vector<std::uint8_t> record(6, ' ');
    int fills = 0;
    std::vector<std::string> told;
    std::vector<std::uint8_t> chosen(8);
    dialog_list lists[] = {
        {.box = {.row = 6, .column = 10, .width = 8, .height = 3, .record_size = 8},
         .filler =
             [&](int file) {
                 ++fills;
                 return append_texts(file, {"apple", "banana", "cherry", "damson"});
             },
         .action =
             [&](int code, std::span<const std::uint8_t> current) {
                 told.emplace_back(current.begin(), current.end());
                 return code == '\r' ? 1 : code == key::extended + 63 ? -1 : 0;
             }},
        {.box = {.row = 6,
                 .column = 20,
                 .width = 8,
                 .height = 3,
                 .record_size = 8,
                 .display_offset = 1,
                 .mark_count = 4,
                 .result = chosen},
         .filler =
             [](int file) {
                 return append_texts(file, {"xone", "ytwo"});
             }},
    };
    lists[0].box.watcher = [&](int row, int, int code, bool after) {
        if (code == 'x')
            told.push_back(std::to_string(row) + (after ? " after" : " before"));
    };

    // Tab leaves the form for the first list, whose action ends the dialog on Enter and fills the
    // lists again on F5. The menu bar stays shut while the dialog runs.
    type(keys({"fig", tab, down, "\x1b[21~", "x", "\x1b[15~", tab, down, " ", "\x1b[Z", "\x1b[Z",
               tab, "\x1b[6;5~", "\r"}));
    win_set_key_hook(snapshot_hook);
    const dialog_end ended = list_dialog(&chooser, record, lists);
    win_set_key_hook(nullptr);
    EXPECT_EQ(std::tuple(ended.key, ended.list, ended.record), std::tuple('\r', 0, 3));
    EXPECT_EQ(std::string(record.begin(), record.end()), "fig   ");
    EXPECT_EQ(fills, 2);
    EXPECT_THAT(told, testing::ElementsAre("1 before", "1 after", "banana  ", "damson  "));
    EXPECT_EQ(std::string(chosen.begin(), chosen.end()), "ytwo    ");
    EXPECT_EQ(picture(snapshots.at(11), 3, 9, 10, 41), "┌─────────────Fruit─────────────┐\n"
                                                       "│Filter: [fig   ]               │\n"
                                                       "│                               │\n"
                                                       "│apple       one                │\n"
                                                       "│banana    X two                │\n"
                                                       "│cherry                         │\n"
                                                       "│                               │\n"
                                                       "│                               │\n");
    EXPECT_EQ(attribute_at(snapshots[11], 7, 20), palette_for(2)[colour::current_marked_row]);
    EXPECT_TRUE(no_temporary_files());

    // Shift+Tab from the form goes back into the last list.
    type(keys({"\x1b[Z", down, "\x1b"}));
    const dialog_end back = list_dialog(&chooser, record, lists);
    EXPECT_EQ(std::tuple(back.key, back.list, back.record), std::tuple('\x1b', 1, 1));

    // Alone, the lists end at once with their key; a failing filler ends the dialog with Esc.
    type("\x1b[B\x1b");
    EXPECT_EQ(list_dialog(nullptr, record, std::span(lists).subspan(1)).record, 1);
    lists[1].filler = [](int) { return 1; };
    EXPECT_EQ(list_dialog(&chooser, record, lists).key, '\x1b');
    EXPECT_TRUE(no_temporary_files());
}

}  // namespace
}  // namespace qv::test
