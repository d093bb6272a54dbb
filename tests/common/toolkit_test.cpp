/*
 * Drives the window toolkit with scripted keys and compares the characters and attributes that it
 * leaves on the screen. A test queues its key bytes before it calls the toolkit, since the call
 * reads them at once and returns when the dialogue is over. The hook set in many tests saves the
 * screen as a key read returns, so a snapshot shows the state before that key takes effect. Hook,
 * menus, text table and snapshots are shared by the process, and the counts and positions of
 * snapshots rely on a test starting with none. The last test runs a sample program in a terminal
 * instead.
 */
#include <array>

#include "common/toolkit/drawing.h"
#include "common/toolkit/help.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/message_box.h"
#include "scripted_console.h"
#include "support/terminal.h"
#include "text_table_fixture.h"

namespace qv::test {
namespace {

using namespace common;
using toolkit = scripted_console;

// These are the byte sequences that a terminal sends. Esc is a single byte and also the first byte
// of the others here.
constexpr std::string_view f1 = "\x1bOP", f2 = "\x1bOQ", f3 = "\x1bOR", f9 = "\x1b[20~",
                           f10 = "\x1b[21~", f11 = "\x1b[23~", up = "\x1b[A", down = "\x1b[B",
                           right = "\x1b[C", left = "\x1b[D", escape = "\x1b";

// Paints the screen with a pattern, so that what a window covers and leaves shows.
void fill_screen() {
    // Row 0 is filled with 'a', row 4 with 'e' and so on, so a picture also tells which row it was
    // taken from.
    for (int row = 0; row < screen_rows; ++row)
        scr_fill_row(row, 0, text_colour, char('a' + row), screen_columns);
}

std::string keys(std::initializer_list<std::string_view> pressed) {
    std::string bytes;
    for (const std::string_view key : pressed)
        bytes += key;
    return bytes;
}

// A plain character is its own code, while the special keys listed here lie above 255. In the
// sequences the number after the semicolon is the modifier, 5 for Ctrl and 3 for Alt. A key that
// the reader deals with itself comes back as 0.
TEST_F(toolkit, reads_keys_with_their_codes) {
    const std::pair<const char*, int> cases[] = {
        {"x", 'x'},         {"\x1b[B", 336},    {"\x1b[Z", 271},    {"\x1b[6;5~", 374},
        {"\x1b[5;5~", 388}, {"\x1b[3;5~", 403}, {"\x1b[1;5C", 372}, {"\x1b[1;3A", 256 + 152},
        {"\x1b[102;3u", 0},  // Alt+F, with no menu loaded
        {"\x1b[21~", 0},     // F10
    };
    for (const auto& [bytes, code] : cases) {
        type(bytes);
        // Skipping the first byte keeps the escape character out of a failure message; for "x"
        // that leaves an empty text.
        EXPECT_EQ(win_read_key(), code) << bytes + 1;
    }

    // A hook that returns nonzero swallows the key, and the reader goes on to the next one. Both
    // 'q' are dropped within a single call, which then returns 'z'.
    win_set_key_hook([](int code) { return int(code == 'q'); });
    type("qqz");
    EXPECT_EQ(win_read_key(), 'z');
    win_set_key_hook(nullptr);
}

// Covers rows 3 to 23 and columns 36 to 76. With no text there is nothing to scroll, so the bar in
// column 74 has its arrows, at rows 7 and 19, but no track.
const std::string empty_help_window = "╔═══════════════════════════════════════╗\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                     ↑ ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                     ↓ ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "║                                       ║\n"
                                      "╚═══════════════════════════════════════╝\n";

TEST_F(toolkit, opens_help_without_texts_and_restores_the_screen) {
    fill_screen();
    const screen before = whole_screen();
    type(keys({f1, escape}));
    win_set_key_hook(snapshot_hook);
    // Key reads nest here: F1 opens the window inside this call, and the window reads Esc through
    // the same reader. The inner read saves the first snapshot with the window up, and the outer
    // one saves the second after the window has closed.
    EXPECT_EQ(win_read_key(), 0);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(picture(snapshots[0], 3, 36, 23, 76), empty_help_window);
    EXPECT_EQ(snapshots[1], before);

    // A help form that moves the window elsewhere still leaves the screen as it was.
    open_text_table({{2, 1, 0, "#>1 1 12 30 1\n"}});
    type(keys({f1, escape}));
    EXPECT_EQ(win_read_key(), 0);
    // The hook is still set and the vector was not cleared, so the third snapshot is the first of
    // this second round.
    EXPECT_EQ(picture(snapshots[2], 0, 0, 1, 2), "   \n│  \n");
    EXPECT_EQ(whole_screen(), before);
}

std::string numbered_lines(int count) {
    std::string lines;
    for (int line = 1; line <= count; ++line)
        lines += "line " + std::to_string(line) + "\n";
    return lines;
}

// The title is too long for its line and holds a "%1x" that must not show. The line starting with
// "#" must not show either, and 20 lines are more than the 13 rows of the window, so there is
// something to scroll.
const std::string general_page = "General %1xhelp, with a title that is too long>\n"
                                 "#a layout line\n" +
                                 numbered_lines(20);

// The entries hold views, not copies, so general_page has to be defined above this table and stay
// unchanged.
const std::vector<text_entry> help_texts = {
    {1, 1, 1, "Help on help>\nRead on with the arrow keys.\n"},
    {1, 1, 2, "Keys>\nF1 help\n"},
    {1, 1, 3, general_page},
    {1, 10, 1, "Installing products>\nHow to install.\n"},
    {1, 11, 1, "Removing products>\nHow to remove.\n"},
    {2, 1, 0, "#help window>\n#Quillmarsh help\n"},
};

TEST_F(toolkit, shows_help_pages_scrolls_them_and_lists_the_index) {
    open_text_table(help_texts);
    // Eight keys give eight snapshots: F2 is answered by the final return, and the others are read
    // inside the help windows. Snapshot 0 is therefore the general page as Page Down arrives, and
    // snapshot 6 is the page chosen from the index as F3 arrives.
    type(keys({f2, "\x1b[6~", f1, escape, f11, down, "\r", f3}));
    win_set_key_hook(snapshot_hook);
    EXPECT_EQ(win_read_key(), 0);
    ASSERT_EQ(snapshots.size(), 8u);
    EXPECT_EQ(picture(snapshots[0], 4, 37, 20, 75), "Quillmarsh help                        \n"
                                                    "           General help, with a ti...  \n"
                                                    "                                       \n"
                                                    "line 1                               ↑ \n"
                                                    "line 2                               ▒ \n"
                                                    "line 3                               ▒ \n"
                                                    "line 4                               ▒ \n"
                                                    "line 5                               ▒ \n"
                                                    "line 6                               ▒ \n"
                                                    "line 7                               ▒ \n"
                                                    "line 8                               ▒ \n"
                                                    "line 9                               ▒ \n"
                                                    "line 10                              ▒ \n"
                                                    "line 11                              ▒ \n"
                                                    "line 12                              ▒ \n"
                                                    "line 13                              ↓ \n"
                                                    "                                       \n");
    // The track runs from row 8 to row 18, between the arrows, so the thumb starts in its first
    // cell.
    EXPECT_EQ(attribute_at(snapshots[0], 8, 74), palette_for(2)[colour::thumb]);
    EXPECT_EQ(picture(snapshots[1], 7, 37, 7, 43), "line 8 \n");
    EXPECT_EQ(attribute_at(snapshots[1], 18, 74), palette_for(2)[colour::thumb]);
    EXPECT_EQ(picture(snapshots[2], 5, 37, 7, 64),
              "           Help on help     \n                            \n"
              "Read on with the arrow keys.\n");
    // Esc leaves the help on help and returns to the earlier page at the place it was scrolled to.
    EXPECT_EQ(picture(snapshots[3], 7, 37, 7, 43), "line 8 \n");
    // The index leaves out the pages of group 1 and lists those of groups 10 and 11.
    EXPECT_EQ(picture(snapshots[5], 5, 37, 9, 60), "                        \n"
                                                   "                        \n"
                                                   "Installing products     \n"
                                                   "Removing products       \n"
                                                   "                        \n");
    EXPECT_EQ(picture(snapshots[6], 5, 37, 7, 65),
              "           Removing products \n                             \n"
              "How to remove.               \n");
    // Without this check an empty listing would let the loop below pass without looking at a
    // single name.
    EXPECT_FALSE(this_machine().list("C:\\").empty());
    for (const std::string& name : this_machine().list("C:\\"))
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST_F(toolkit, keeps_at_most_63_help_contexts) {
    // The push beyond the limit is not kept but is still counted, so that pushes and pops stay
    // paired: after 64 pushes the first pop takes back the one not kept, and the depth remains 63.
    for (int push = 1; push <= 64; ++push)
        win_help_push(text_set_help, 10 + push, 1);
    EXPECT_EQ(win_help_depth(), 63);
    win_help_pop();
    EXPECT_EQ(win_help_depth(), 63);
    // Here 63 contexts are left, so the last seven pops find nothing and must not push the depth
    // below 0.
    for (int pop = 0; pop < 70; ++pop)
        win_help_pop();
    EXPECT_EQ(win_help_depth(), 0);

    // The context page is the top one.
    open_text_table({{1, 12, 1, "Twelve>\nthe twelfth page\n"}});
    // This also shows that the surplus pops left no debt, for the new context takes effect at
    // once.
    win_help_push(text_set_help, 12, 1);
    type(keys({f1, escape}));
    win_set_key_hook(snapshot_hook);
    EXPECT_EQ(win_read_key(), 0);
    EXPECT_EQ(picture(snapshots.at(0), 7, 37, 7, 52), "the twelfth page\n");
}

TEST_F(toolkit, clips_frames_at_the_screen_edges_and_places_the_thumb) {
    scr_clear_area(0, 0, 24, 79, colour::window);
    // The numbers give the inside of a frame, and its lines lie one cell further out. This one has
    // its sides in columns 1 and 5 and its bottom in row 3, while row 0 stays blank.
    win_frame(1, 2, 2, 4, frame_style::single);
    // The left side would be column -1 and the bottom row 25, so just the top and the right side
    // are drawn.
    win_frame(23, 0, 24, 2, frame_style::double_line);
    EXPECT_EQ(picture(0, 0, 3, 6), "       \n"
                                   " │   │ \n"
                                   " │   │ \n"
                                   " └───┘ \n");
    EXPECT_EQ(picture(22, 0, 24, 4), "═══╗ \n   ║ \n   ║ \n");

    // The order is length, total, position, expected index, which differs from the order of the
    // call below. A bar of length 13 has indexes 0 to 10. Position 1 already leaves index 0, and
    // index 10 is reached at 87, which is 100 less 13, when the end is in view. A total shorter
    // than the bar gives 10 as well.
    const std::tuple<int, int, int, int> thumbs[] = {
        {13, 100, 0, 0},  {13, 100, 1, 1},   {13, 100, 50, 5},
        {13, 100, 86, 9}, {13, 100, 87, 10}, {13, 10, 5, 10},
    };
    for (const auto& [length, total, position, index] : thumbs)
        EXPECT_EQ(win_thumb_index(length, position, total), index) << position << "/" << total;

    // Position -1 draws the arrows without a track. The second bar has a position and so gets both
    // track and thumb.
    win_horizontal_scroll_bar(10, 0, 5, -1, 10);
    win_horizontal_scroll_bar(11, 0, 5, 2, 10);
    EXPECT_EQ(picture(10, 0, 11, 4), "←   →\n←▒▒▒→\n");
    const screen cells = whole_screen();
    // Track and thumb share one character, so the attributes alone tell where the thumb is.
    EXPECT_EQ(attribute_at(cells, 11, 0), palette_for(2)[colour::arrow]);
    EXPECT_EQ(attribute_at(cells, 11, 1), palette_for(2)[colour::track]);
    EXPECT_EQ(attribute_at(cells, 11, 2), palette_for(2)[colour::thumb]);
}

// Group 1 holds the toolkit's own wording: titles, the prompt and the names of the options. Group
// 2 holds the message that the test asks for by number.
const std::vector<text_entry> message_texts = {
    {3, 1, 1, "Working...\n"},
    {3, 1, 3, "Information\n"},
    {3, 1, 4, "Warning\n"},
    {3, 1, 5, "Error\n"},
    {3, 1, 6, "Choose, and press Enter\n"},
    {3, 1, 7, "Yes\n"},
    {3, 1, 8, "No\n"},
    {3, 1, 9, "Cancel\n"},
    {3, 2, 1, "The disk is full.\n"},
};

TEST_F(toolkit, offers_the_options_of_a_message_box_and_restores_the_screen) {
    open_text_table(message_texts);
    fill_screen();
    const screen before = whole_screen();
    type(keys({down, "\r"}));
    win_set_key_hook(snapshot_hook);
    // Option bits follow the order of the texts: 1 is Yes, 2 is No and 4 is Cancel. The box offers
    // Yes and Cancel and starts on Cancel; Down wraps round to Yes, and Enter returns its bit, 1.
    EXPECT_EQ(win_message_box(message_error, {2, 1}, 0b101, 0b100), 0b001);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(picture(snapshots[0], 4, 18, 14, 61),
              "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee\n"
              "f┌────────────────────────────────────────┐f\n"
              "g│                 Error                  │g\n"
              "h│                                        │h\n"
              "i│           The disk is full.            │i\n"
              "j│                                        │j\n"
              "k│      Yes                               │k\n"
              "l│      Cancel                            │l\n"
              "m│        Choose, and press Enter         │m\n"
              "n└────────────────────────────────────────┘n\n"
              "oooooooooooooooooooooooooooooooooooooooooooo\n");
    // Cancel in row 11 is current when Down is read, and Yes in row 10 when Enter is read.
    EXPECT_EQ(attribute_at(snapshots[0], 11, 26), palette_for(2)[colour::current_row]);
    EXPECT_EQ(attribute_at(snapshots[1], 10, 26), palette_for(2)[colour::current_row]);
    EXPECT_EQ(whole_screen(), before);

    // Esc answers the first box with 0 although it has a default. The second box offers no
    // options, so a plain key is enough to close it.
    type(keys({escape, "x"}));
    EXPECT_EQ(win_message_box(message_warning, {.text = "Go on?"}, 0b11, 0b1), 0);
    EXPECT_EQ(win_message_box(message_information, {.text = "Done."}, 0, 0), 0);
    EXPECT_EQ(whole_screen(), before);
}

TEST_F(toolkit, opens_and_closes_the_status_window) {
    open_text_table(message_texts);
    fill_screen();
    const screen before = whole_screen();
    win_status_window();
    EXPECT_EQ(picture(9, 28, 15, 51), "jjjjjjjjjjjjjjjjjjjjjjjj\n"
                                      "k┌────────────────────┐k\n"
                                      "l│                    │l\n"
                                      "m│Working...          │m\n"
                                      "n│                    │n\n"
                                      "o└────────────────────┘o\n"
                                      "pppppppppppppppppppppppp\n");
    // The same call opens and closes the window: the second one finds it open and puts back what
    // it covered.
    win_status_window();
    EXPECT_EQ(whole_screen(), before);
}

// Item 0 is the title of a menu, and entry n of the calls is item n + 1 here, so entry 1 of menu 1
// is Save. An empty line makes a separator, which also takes a number, and a leading 0 disables an
// entry.
const std::vector<text_entry> menu_texts = {
    {1, 1, 3, "General>\nall about it\n"},
    {4, 1, 0, "1 File\n"},
    {4, 1, 1, "1 Open\n"},
    {4, 1, 2, "1 Save\n"},
    {4, 1, 3, "\n"},
    {4, 1, 4, "0 Print\n"},
    {4, 1, 5, "1 Quit\n"},
    {4, 2, 0, "1 Edit\n"},
    {4, 2, 1, "2 Copy\n"},
    {4, 99, 0, "1 Help\n"},
    {4, 99, 1, "6 Help on help\n"},
    {4, 99, 2, "1 General\n"},
};

TEST_F(toolkit, chooses_menu_entries_from_the_bar) {
    open_text_table(menu_texts);
    // The menus are loaded out of order on purpose, for the bar must still show them by number.
    // Menu 3 has no texts and is refused with 1.
    for (const int menu : {2, 99, 1})
        ASSERT_EQ(win_menu_load(menu), 0);
    EXPECT_EQ(win_menu_load(3), 1);
    win_menu_check(1, 1, true);
    scr_clear_area(0, 0, 24, 79, colour::window);

    // Down skips the separator but not the disabled entry, which Enter refuses.
    type(keys({f10, down, down, "\r", down, right, left, "s"}));
    win_set_key_hook(snapshot_hook);
    // A choice is returned as (menu + 1) * 256 + entry + 1. Save is entry 1 of menu 1, which gives
    // 514, and "s" picks it by its first letter.
    EXPECT_EQ(win_read_key(), 2 * 256 + 1 + 1);
    EXPECT_EQ(picture(snapshots.at(0), 0, 0, 8, 22), " File  Edit  Help      \n"
                                                     "┌───────┐              \n"
                                                     "│ Open  │              \n"
                                                     "│XSave  │              \n"
                                                     "├───────┤              \n"
                                                     "│ Print │              \n"
                                                     "│ Quit  │              \n"
                                                     "└───────┘              \n"
                                                     "                       \n");
    EXPECT_EQ(attribute_at(snapshots[0], 2, 1), palette_for(2)[colour::current_row]);
    // Two steps down from Open reach Print in row 5, past Save and the separator in row 4.
    EXPECT_EQ(attribute_at(snapshots[2], 5, 1), palette_for(2)[colour::current_row]);
    EXPECT_EQ(picture(snapshots.at(5), 1, 6, 3, 12), "┌──────\n│ Copy \n└──────\n");
    // Rows 9 to 17 of the snapshot lie below the open menu and are blank, so equal pictures mean
    // that bar and menu are gone.
    EXPECT_EQ(picture(0, 0, 8, 22), picture(snapshots[0], 9, 0, 17, 22));
    snapshots.clear();

    // Alt+E and Enter choose Copy in the first call. Alt+H, Down and Enter then open the general
    // help in the second, where Esc closes it.
    type(keys({"\x1b[101;3u", "\r", "\x1b[104;3u", down, "\r", escape}));
    EXPECT_EQ(win_read_key(), 3 * 256 + 0 + 1);
    EXPECT_EQ(win_read_key(), 0);  // the general help, until Esc
    EXPECT_EQ(picture(snapshots.at(4), 7, 37, 7, 48), "all about it\n");

    // With the menus switched off, F10 is still used up and gives 0, and the next key arrives as
    // usual.
    win_menu_enable_push(false);
    type(keys({f10, "x"}));
    EXPECT_EQ(win_read_key(), 0);
    EXPECT_EQ(win_read_key(), 'x');
    win_menu_enable_pop();
    // While the menus are pushed away, neither F10 nor Alt+F opens one. The matching pops must
    // bring them back, which the choice of Open at the end proves.
    for (int push = 0; push < 31; ++push)
        win_menu_push();
    type(keys({f10, "\x1b[102;3u"}));
    EXPECT_EQ(win_read_key(), 0);
    EXPECT_EQ(win_read_key(), 0);
    for (int pop = 0; pop < 31; ++pop)
        win_menu_pop();
    type(keys({"\x1b[102;3u", "\r"}));
    EXPECT_EQ(win_read_key(), 2 * 256 + 0 + 1);
}

TEST_F(toolkit, lays_its_bar_where_it_is_told_and_enables_and_checks_entries) {
    open_text_table(menu_texts);
    ASSERT_EQ(win_menu_load(1), 0);
    scr_clear_area(0, 0, 24, 79, colour::window);
    win_menu_draw_bar();
    const std::string bar = picture(0, 0, 0, 9);
    // If the bar looked like an empty row, the comparisons below would prove nothing.
    ASSERT_NE(bar, picture(1, 0, 1, 9));

    scr_clear_area(0, 0, 24, 79, colour::window);
    win_menu_set_bar(3, 10, 40);
    win_menu_draw_bar();
    EXPECT_EQ(picture(3, 10, 3, 19), bar);
    EXPECT_EQ(picture(0, 0, 0, 9), picture(1, 0, 1, 9));
    scr_clear_area(0, 0, 24, 79, colour::window);
    win_menu_set_bar(99, -5, 500);
    win_menu_draw_bar();
    EXPECT_EQ(picture(24, 0, 24, 9), bar) << "a place beyond the screen is taken to its edge";
    // The place of the bar is kept between calls, so it goes back to the top row before the keys
    // are tried.
    win_menu_set_bar(0, 0, 79);

    win_menu_check(1, 1, true);
    EXPECT_TRUE(win_menu_is_checked(1, 1));
    win_menu_check(1, 1, false);
    // An entry number out of range, or a menu that is not loaded, counts as unchecked.
    EXPECT_FALSE(win_menu_is_checked(1, 1) || win_menu_is_checked(1, 99) ||
                 win_menu_is_checked(1, -1) || win_menu_is_checked(2, 0));

    // Enter refuses a disabled entry and takes an enabled one; Esc ends the bar where it refused.
    win_menu_enable(1, 1, false);
    type(keys({f10, down, "\r", escape}));
    EXPECT_EQ(win_read_key(), 0);
    win_menu_enable(1, 3, true);  // Print, which the table disables
    // The Esc is a reserve: Enter should already take Print, but if it were refused, Esc would end
    // the bar with 0 and not leave the reader waiting.
    type(keys({f10, down, down, "\r", escape}));
    EXPECT_EQ(win_read_key(), 2 * 256 + 3 + 1);
}

TEST_F(toolkit, reads_a_text_table_from_memory_or_from_its_file_and_survives_damage) {
    // The long entry lies between the two others in the file, so the offset of the last one is
    // beyond 30000.
    const std::string filler = std::string(30000, 'f') + "\n";
    for (const bool into_memory : {true, false}) {
        open_text_table({{1, 20, 1, "Last>\r\nfirst line\r\n#layout\r\n"},
                         {2, 1, 1, std::string_view(filler)},
                         {1, 10, 1, "Installing>\n"}},
                        into_memory);
        // Entries sort by their keys, whatever the order of the index.
        EXPECT_EQ(tt_keys(text_set_help), (std::vector<text_key>{{1, 10, 1}, {1, 20, 1}}));
        // Line ends are stripped of "\r" as well, but layout lines are kept at this level; leaving
        // them out is up to the help window.
        EXPECT_EQ(tt_entry_lines(1, 20, 1),
                  (std::vector<std::string>{"Last>", "first line", "#layout"}));
        // The limit cuts the line of 30000 characters down to 10.
        EXPECT_EQ(tt_entry_lines(2, 1, 1, 10), std::vector<std::string>{std::string(10, 'f')});
        tt_entry entry;
        EXPECT_EQ(tt_find(1, 99, 1, entry), 1);
        // After a failed search the entry is at its end, so a read gives -1 instead of a length.
        EXPECT_EQ(tt_read_line(entry, {}), -1);

        std::array<char, 8> buffer;
        // The 'x' filling proves that the rest of the buffer is cleared: "Last>" takes 5 bytes,
        // and the other 3 must become zeros.
        buffer.fill('x');
        ASSERT_EQ(tt_find(1, 20, 1, entry), 0);
        EXPECT_EQ(tt_read_line(entry, buffer), 5);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), std::string("Last>\0\0\0", 8));
        // The entry remembers its place, so this reads the second line. Of its 10 characters 7
        // fit, because the last byte is kept for the terminator.
        EXPECT_EQ(tt_read_line(entry, buffer), 7);
        EXPECT_EQ(std::string(buffer.data()), "first l");
    }
    EXPECT_EQ(tt_write_help_index("C:\\help.idx"), 2);
    const std::string index = this_machine().read("C:\\help.idx");
    tt_close();
    tt_entry closed;
    EXPECT_EQ(tt_find(1, 20, 1, closed), 1);
    EXPECT_TRUE(tt_keys(text_set_help).empty() && tt_first_line(1, 10, 1).empty());
    ASSERT_EQ(index.size(), 2 * sizeof(help_index_record));
    // Bytes 12 to 23 of the first record hold the title without its ">", padded with zeros. The
    // length is passed so that the expected text keeps its two zeros.
    EXPECT_EQ(index.substr(12, 12), std::string("Installing\0\0", 12));

    // Offsets before the start or past the end of the text file, and an entry without end mark.
    std::string damaged;
    // Offset 2 points into the first line, so that entry starts with "c" and, having no end mark,
    // runs to the end of the file.
    for (const auto& [item, offset] : {std::pair(1, -5), std::pair(2, 99999), std::pair(3, 2)}) {
        const text_index_record record{1, 1, item, offset};
        damaged.append(reinterpret_cast<const char*>(&record), sizeof record);
    }
    this_machine().write("C:\\damaged.idx", damaged);
    this_machine().write("C:\\damaged.txt", "abc\nlast line without an end");
    ASSERT_EQ(tt_load_index("C:\\damaged.idx"), index_loaded);
    ASSERT_EQ(tt_open_text("C:\\damaged.txt", false), 0);
    EXPECT_TRUE(tt_entry_lines(1, 1, 1).empty());
    EXPECT_TRUE(tt_entry_lines(1, 1, 2).empty());
    EXPECT_EQ(tt_entry_lines(1, 1, 3), (std::vector<std::string>{"c", "last line without an end"}));
    // F9 must still be dealt with, and give 0, while the damaged table is open.
    type(keys({f9, escape}));
    EXPECT_EQ(win_read_key(), 0);

    // Twenty bytes end in the middle of a record.
    this_machine().write("C:\\short.idx", damaged.substr(0, 20));
    EXPECT_EQ(tt_load_index("C:\\short.idx"), index_short_read);
    EXPECT_EQ(tt_load_index("C:\\none.idx"), index_cannot_open);
    EXPECT_EQ(tt_open_text("C:\\none.txt", true), 1);
    tt_entry entry;
    // This entry could be read above, so a failed load does not leave the earlier table in use.
    EXPECT_EQ(tt_find(1, 1, 3, entry), 1);
}

TEST(toolkit_in_a_terminal, gives_function_alt_shift_and_ctrl_keys_their_codes) {
    open_text_table({{4, 1, 0, "1 File\n"}, {4, 1, 1, "1 Open\n"}});
    terminal screen;
    screen.run(built("tests/common/sample_dialog"), "keys");
    // Keys are sent once the program has shown that it is ready, and Enter below waits until the
    // menu is on the screen.
    screen.wait_for("keys:");
    screen.press(
        {"F5", "F12", "BTab", "C-Left", "C-Right", "C-Home", "C-NPage", "C-PPage", "C-DC", "M-f"});
    screen.wait_for("Open");
    screen.press({"Enter"});
    screen.type("q");
    EXPECT_EQ(screen.wait_for_exit(), 0);
    // Alt+F gives no line of its own, since it opens the menu; Enter on Open then gives 2 * 256 +
    // 0 + 1 = 513. The 113 is the "q" that ends the program.
    EXPECT_THAT(
        screen.history(),
        testing::StartsWith("keys:\nkey 319\nkey 390\nkey 271\nkey 371\nkey 372\nkey 375\nkey 374\n"
                            "key 388\nkey 403\nkey 513\nkey 113\n"));
}

}  // namespace
}  // namespace qv::test
