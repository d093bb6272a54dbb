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

constexpr std::string_view f1 = "\x1bOP", f2 = "\x1bOQ", f3 = "\x1bOR", f9 = "\x1b[20~",
                           f10 = "\x1b[21~", f11 = "\x1b[23~", up = "\x1b[A", down = "\x1b[B",
                           right = "\x1b[C", left = "\x1b[D", escape = "\x1b";

// Paints the screen with a pattern, so that what a window covers and leaves shows.
void fill_screen() {
    for (int row = 0; row < screen_rows; ++row)
        scr_fill_row(row, 0, text_colour, char('a' + row), screen_columns);
}

std::string keys(std::initializer_list<std::string_view> pressed) {
    std::string bytes;
    for (const std::string_view key : pressed)
        bytes += key;
    return bytes;
}

TEST_F(toolkit, reads_keys_with_their_codes) {
    const std::pair<const char*, int> cases[] = {
        {"x", 'x'},         {"\x1b[B", 336},    {"\x1b[Z", 271},    {"\x1b[6;5~", 374},
        {"\x1b[5;5~", 388}, {"\x1b[3;5~", 403}, {"\x1b[1;5C", 372}, {"\x1b[1;3A", 256 + 152},
        {"\x1b[102;3u", 0},  // Alt+F, with no menu loaded
        {"\x1b[21~", 0},     // F10
    };
    for (const auto& [bytes, code] : cases) {
        type(bytes);
        EXPECT_EQ(win_read_key(), code) << bytes + 1;
    }

    win_set_key_hook([](int code) { return int(code == 'q'); });
    type("qqz");
    EXPECT_EQ(win_read_key(), 'z');
    win_set_key_hook(nullptr);
}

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
    EXPECT_EQ(win_read_key(), 0);
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(picture(snapshots[0], 3, 36, 23, 76), empty_help_window);
    EXPECT_EQ(snapshots[1], before);
}

std::string numbered_lines(int count) {
    std::string lines;
    for (int line = 1; line <= count; ++line)
        lines += "line " + std::to_string(line) + "\n";
    return lines;
}

const std::string general_page = "General %1xhelp, with a title that is too long>\n"
                                 "#a layout line\n" +
                                 numbered_lines(20);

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
    EXPECT_EQ(attribute_at(snapshots[0], 8, 74), palette_for(2)[colour::thumb]);
    EXPECT_EQ(picture(snapshots[1], 7, 37, 7, 43), "line 8 \n");
    EXPECT_EQ(attribute_at(snapshots[1], 18, 74), palette_for(2)[colour::thumb]);
    EXPECT_EQ(picture(snapshots[2], 5, 37, 7, 64),
              "           Help on help     \n                            \n"
              "Read on with the arrow keys.\n");
    EXPECT_EQ(picture(snapshots[3], 7, 37, 7, 43), "line 8 \n");
    EXPECT_EQ(picture(snapshots[5], 5, 37, 9, 60), "                        \n"
                                                   "                        \n"
                                                   "Installing products     \n"
                                                   "Removing products       \n"
                                                   "                        \n");
    EXPECT_EQ(picture(snapshots[6], 5, 37, 7, 65),
              "           Removing products \n                             \n"
              "How to remove.               \n");
    EXPECT_FALSE(this_machine().list("C:\\").empty());
    for (const std::string& name : this_machine().list("C:\\"))
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST(toolkit_in_a_terminal, gives_function_alt_shift_and_ctrl_keys_their_codes) {
    open_text_table({{4, 1, 0, "1 File\n"}, {4, 1, 1, "1 Open\n"}});
    terminal screen;
    screen.run(built("tests/common/sample_dialog"), "keys");
    screen.wait_for("keys:");
    screen.press(
        {"F5", "F12", "BTab", "C-Left", "C-Right", "C-Home", "C-NPage", "C-PPage", "C-DC", "M-f"});
    screen.wait_for("Open");
    screen.press({"Enter"});
    screen.type("q");
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_THAT(
        screen.history(),
        testing::StartsWith("keys:\nkey 319\nkey 390\nkey 271\nkey 371\nkey 372\nkey 375\nkey 374\n"
                            "key 388\nkey 403\nkey 513\nkey 113\n"));
}

}  // namespace
}  // namespace qv::test
