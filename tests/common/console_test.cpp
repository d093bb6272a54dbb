#include "common/console/keys.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "scripted_console.h"
#include "support/process.h"
#include "support/terminal.h"

namespace qv::test {
namespace {

using namespace common;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;
using console = scripted_console;

std::string cells(int top, int left, int bottom, int right) {
    std::string text;
    const auto area = scr_save_area(top, left, bottom, right);
    for (const platform::screen_cell& cell : area->cells)
        text += char(cell.character);
    return text;
}

TEST_F(console, gives_keys_the_codes_of_the_pc) {
    const std::pair<const char*, int> cases[] = {
        {"a", 'a'},
        {"\r\n", 13},
        {"\n", 13},
        {"\x7f", 8},
        {"\b", 127},
        {"ä", 0x84},
        {"€\xffx", 'x'},
        {"\x1b[A", 256 + 72},
        {"\x1bOH", 256 + 71},
        {"\x1b[4~", 256 + 79},
        {"\x1b[1;5D", 256 + 115},
        {"\x1b[3;5~", 256 + 147},
        {"\x1b[1;3B", 256 + 160},
        {"\x1b[1;2P", 256 + 84},
        {"\x1b[21;5~", 256 + 103},
        {"\x1b[15;7~", 256 + 108},
        {"\x1b[23~", 256 + 133},
        {"\x1b[24;3~", 256 + 140},
        {"\x1b[[B", 256 + 60},
        {"\x1b[Z", 256 + 15},
        {"\x1b[97;3u", 256 + 30},
        {"\x1b[99999999999~y", 'y'},
        {"\x1b", 27},
    };
    for (const auto& [bytes, code] : cases) {
        type(bytes);
        EXPECT_EQ(scr_get_whole_key(), code) << bytes + 1;
    }

    EXPECT_EQ(scr_peek_key(), 255);
    type("\x1bq\x1b[B");
    scr_flush_keys();
    EXPECT_THAT((std::vector{scr_get_key(), scr_peek_key(), scr_get_key(), scr_get_key(),
                             scr_peek_key(), scr_get_key()}),
                ElementsAre(27, 'q', 'q', 0, 80, 80));
}

TEST_F(console, edits_a_field) {
    const std::string left = "\x1b[D", right = "\x1b[C", end = "\x1b[F", insert = "\x1b[2~";
    const std::tuple<std::string, std::string, int, std::string> cases[] = {
        {"ab  ", "\r", 0, "ab"},
        {"too long a text", "X\x1b", -1, "Xoo lo"},
        {"ab", right + right + right + right + right + "xy\r", 0, "ab   x"},
        {"abcde", insert + "12\r", 0, "1abcde"},
        {"abc", "\x7f" + left + "\t\x1b[AX" + end + "\x7f\r", 0, "Xb"},
        {"abc", right + "\x1b[3~\r", 0, "ac"},
        {"abc", right + "\b" + end + "z\r", 0, "az"},
    };
    for (auto [text, keys, result, expected] : cases) {
        type(keys);
        EXPECT_EQ(scr_input_field("Name", text, 6), result);
        EXPECT_EQ(text, expected);
    }

    shown();
    std::string text;
    type("12");
    EXPECT_TRUE(scr_edit_line(std::string(99, 'p'), text, 2, true));
    EXPECT_EQ(shown(), std::string(73, 'p') + ": [  ]\n" + std::string(73, 'p') + ": [12]\n");
    EXPECT_FALSE(scr_edit_line("", text, -1, false));
    EXPECT_EQ(shown(), "!!!!!INTERNAL ERROR\n");

    scr_set_key_reader([] { return int{key::escape}; });
    EXPECT_EQ(scr_input_field("", text, 500), input_escaped);
}

TEST_F(console, prints_a_message_up_to_its_line_end_under_the_title) {
    msg_title = "Title";
    scr_clear();
    msg_print("100%s ");
    msg_print("one\nlost");
    scr_clear_area(0, 0, 1, 79, text_colour);
    msg_print(std::string(100, 'w') + "\x1b\x84\n");
    EXPECT_EQ(cells(1, 0, 1, 1), "  ");
    msg_error("two\n");
    EXPECT_EQ(cells(0, 36, 1, 42), " Title -------");
    EXPECT_EQ(shown(), std::string(37, ' ') + "Title\n" + std::string(80, '-') + "\n100%s one\n" +
                           std::string(100, 'w') + "←ä\nERROR: two\n\n");

    int columns = 0, rows = 0;
    scr_goto(25, 0);
    scr_get_buffer_size(columns, rows);
    EXPECT_EQ(rows, 30);
}

TEST_F(console, clips_scrolls_and_restores_cells) {
    scr_write_text(23, 77, 0, "abcdef");
    scr_write_text(24, 77, masked_colour, "s t");
    scr_fill_column(22, 76, 0, '|', 9);
    auto saved = scr_save_area(99, 99, 22, 76);
    EXPECT_EQ(cells(22, 76, 24, 79), "|   |abc|* *");
    scr_scroll_up(22, 77, 30, 90, 1, 0);
    EXPECT_EQ(cells(22, 76, 24, 79), "|abc|* *|   ");
    scr_scroll_down(22, 76, 24, 78, 2, 0);
    EXPECT_EQ(cells(22, 76, 24, 79), "   c   *|ab ");
    scr_restore_area(std::move(saved));
    scr_paint_row(23, 78, title_colour, 5);
    EXPECT_THAT(scr_save_area(23, 77, 23, 78)->cells,
                ElementsAre(platform::screen_cell{'a', 0xF0}, platform::screen_cell{'b', 0x0F}));
    EXPECT_EQ(scr_save_area(30, 0, 31, 5), nullptr);
}

const std::filesystem::path dialog = built("tests/common/sample_dialog");

TEST(piped_console, ends_the_program_when_the_keys_run_out) {
    process program({}, dialog, {"password", "ask"});
    program.type("secret\nx");
    const std::string output = program.finish();
    EXPECT_THAT(output, HasSubstr("[******    ]\nresult 0, 6 characters\n"));
    EXPECT_THAT(output, testing::EndsWith(
                            "[xefault   ]\nThe input has ended, and an answer is still needed.\n"));
    EXPECT_EQ(program.wait(), 1);
}

TEST(real_terminal, has_all_the_keys_of_the_editor) {
    terminal screen;
    screen.run(dialog, "ask password ask");
    screen.wait_for("ask: [default   ]");
    screen.press({"End", "BSpace", "Left", "Left", "Left", "C-h", "Home", "DC", "Right", "IC"});
    screen.type("ä");
    screen.wait_for("ask: [eäf       ]");
    EXPECT_TRUE(eventually([&] { return screen.ask("#{cursor_x},#{cursor_y}") == "8,0"; }));
    screen.type("\rxyzzy\r");
    screen.press({"Escape"});
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_THAT(screen.history(), StartsWith("ask: [eäf       ]\nresult 0, 3 characters\n"
                                             "password: [*****     ]\nresult 0, 5 characters\n"
                                             "ask: [default   ]\nresult -1, 7 characters\n\n"));
}

TEST(real_terminal, scrolls_long_output_and_starts_a_cleared_screen_at_the_top) {
    terminal screen({.rows = 24});
    screen.run(dialog, "lines 'echo between' ask title ask");
    screen.wait_for("line 60\nbetween\nask: [");
    std::string lines;
    for (int line = 1; line <= 60; ++line)
        lines += "line " + std::to_string(line) + "\n";
    EXPECT_THAT(screen.history(), StartsWith(lines));

    screen.type("\r");
    screen.wait_for("-\nask: [");
    EXPECT_THAT(screen.window(),
                StartsWith(std::string(37, ' ') + "Title\n" + std::string(80, '-') + "\nask"));
    screen.type("\r");
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_THAT(screen.window(), testing::AllOf(HasSubstr("Title"), Not(HasSubstr("line"))));
    EXPECT_EQ(screen.ask("#{cursor_x},#{cursor_y}"), "0,4");
}

TEST(real_terminal, is_restored_after_an_interrupt_and_after_a_crash) {
    terminal screen;
    screen.run(dialog, "ask");
    screen.wait_for("ask: [");
    screen.press({"C-c"});
    EXPECT_EQ(screen.wait_for_exit(), 128 + SIGINT);
    screen.run(dialog, "crash");
    EXPECT_NE(screen.wait_for_exit(), 0);
}

}  // namespace
}  // namespace qv::test
