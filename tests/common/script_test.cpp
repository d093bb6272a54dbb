/*
 * Tests the script interpreter by writing small scripts to C:\s.inp, running them and comparing
 * the result code with the exact console text. The file commands are also checked by what they
 * leave on the disk. Separate tests cover how a line is split into words and how the stack of
 * script frames passes arguments from one level to the next.
 */
#include "common/script/script.h"

#include "common/script/commands.h"
#include "common/script/tokens.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "scripted_console.h"
#include "support/process.h"

namespace qv::test {
namespace {

using namespace common;
using namespace std::string_literals;
using testing::ElementsAre;
using testing::EndsWith;

struct script : scripted_console {
    const machine& disk = this_machine();

    // The three arguments become %0, %1 and %2 inside the script, and %3 stays empty.
    int run(std::string_view text) {
        disk.write("C:\\s.inp", text);
        return script_run({"C:\\s.inp", "A:", "C:"});
    }
};

TEST(script_words, keep_quotes_and_carets_only_in_the_quoted_mode) {
    // In quoted mode a caret protects a quote or a space, "" is an empty word and an open quote
    // runs to the end of the line. Argument mode splits at each blank, which gives 8 pieces.
    constexpr std::string_view line = " a\t\"b c\"d \"\" ^\"e^ f \"g^\"h i";
    EXPECT_THAT(script_tokens(token_mode::quoted, line),
                ElementsAre("a", "b cd", "", "\"e f", "g\"h i"));
    EXPECT_EQ(script_tokens(token_mode::argument, line).size(), 8U);
}

TEST_F(script, gives_each_line_its_messages_and_result) {
    ::setenv("WHO", "%s%n", true);
    // The expansion of %PATH% is expected to give this value from the registry.
    platform::write_registry(platform::system_environment_key, "Path", "C:\\bin");
    const std::string invalid = "ERROR: script error: invalid script line!\n";
    // Echo joins its words without blanks, a zero byte ends a line and 0x1a ends the script. The
    // value %s%n must come out as text and not act as a format. A line may have 511 characters:
    // "rem " and 507 fit, one more is refused. Scripts may have 30000 bytes. A command that fails
    // ends the script, so "never" must not be printed, while mkdir goes through its whole list
    // before it returns an error.
    const std::tuple<std::string, int, std::string> cases[] = {
        {"", 0, ""},
        {"rem x\r\n\r\nEcho one two \" and three\"\r\nECHO a\0\0echo b\n\x1a"s, 0,
         "onetwo and three\na\nb\n"},
        {"echo %0 %1%2%3 %WHO%%UNSET%%%%PATH%", 0, "C:\\s.inpA:C:%s%nC:\\bin\n"},
        {"echo 50%\necho never", -10, invalid},
        {"rem " + std::string(507, 'x'), 0, ""},
        {"rem " + std::string(508, 'x'), -10, invalid},
        {"rem " + std::string(2000, '%'), -10, invalid},
        {std::string(30000, '\n'), 0, ""},
        {std::string(30001, '\n'), -1, "ERROR: script error: script C:\\s.inp too big!\n"},
        {"copy a\necho never", 1, "ERROR: copy: too few arguments.\n\n"},
        {"ccopy a b c", 1, "ERROR: ccopy: too many arguments.\n\n"},
        {"copy a b", 1, "ERROR: copy: file a does not exist.\n\n"},
        {"ecopy a s.inp", 1, "ERROR: ecopy: file a does not exist.\n\n"},
        {"copy *.none b\ndel none\nrmdir none\nchdir none\nkilldir none", 0, ""},
        {"rmdir s.inp\nchdir \\s.inp\nkilldir *.inp", 0,
         "ERROR: s.inp is not a directory.\nERROR: \\s.inp is not a directory.\n"
         "ERROR: s.inp is not a directory.\n"},
        {"unpack a", 1, "ERROR: unpack: too few arguments.\n\n"},
        {"unpack a b -y", 1, "ERROR: unpack: wrong third parameter.\n\n"},
        {"unpack a b -X c", 1, "ERROR: unpack: too many arguments.\n\n"},
        {"unpack a s.inp", 2, "ERROR: unpack: cannot open sourcefile a.\n\n"},
        {"unpack a s.inp -x", 0, ""},
        {"mkdir s.inp d\\e d Q:\\x", 2,
         "creating directory s.inp.\nERROR: could not create directory s.inp.\ncreating directory d\\e.\n"
         "creating directory d.\ncreating directory Q:\\x.\nERROR: could not create directory Q:\\x.\n"},
        {"type s.inp\n", 0, "type s.inp\n"},
    };
    for (const auto& [text, result, output] : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        EXPECT_EQ(run(text), result);
        EXPECT_EQ(shown(), output);
    }
    EXPECT_EQ(run("absent  %1\necho never"), -1);
    // The command reaches the shell with %1 replaced, but with both of its blanks kept.
    EXPECT_THAT(shown(), EndsWith("\nERROR: command absent  A: failed.\n"));
    EXPECT_EQ(script_run({"absent.inp"}), -1);
    EXPECT_EQ(shown(), "ERROR: script error: cannot open script absent.inp!\n");
    EXPECT_EQ(script_run({}), 1);
}

TEST_F(script, copies_on_the_conditions_of_its_three_commands) {
    using namespace std::chrono_literals;
    // Taken once, so that src and same get exactly equal dates; two readings of the clock would
    // differ.
    const auto now = std::filesystem::file_time_type::clock::now();
    for (const auto& [name, age] :
         {std::pair{"src", 24h}, {"older", 48h}, {"same", 24h}, {"newer", 0h}}) {
        disk.write("C:\\"s + name, name);
        last_write_time(disk.host("C:\\"s + name), now - age);
    }
    // The ccopy lines skip a target that has the same date or a newer one, and create one that is
    // missing. The ccopy to older also prints nothing, because the ecopy before it has already
    // renewed that file. Plain copy overwrites even the newer target.
    EXPECT_EQ(run("ecopy src older\nccopy src same\nccopy src newer\nccopy src older\n"
                  "ccopy src c\necopy src e\ncopy src newer\ncopy src none\\x\necho never"),
              OS_ERR_PATH_NOT_FOUND);
    EXPECT_EQ(shown(), "src -> older.\nsrc -> c.\nsrc -> e.\nsrc -> newer.\nsrc -> none\\x.\n"
                       "ERROR: copy: cannot open target none\\x.\n\n");
    EXPECT_EQ(disk.read("C:\\older") + disk.read("C:\\same") + disk.read("C:\\newer"),
              "srcsamesrc");
}

TEST_F(script, acts_on_the_whole_names_that_match) {
    for (const char* path :
         {"a_long_name_.one", "a_long_name_.", "a_long_name_x\\deep\\f", "a_long_name_y\\f"})
        disk.write("C:\\top\\"s + path, "");
    disk.make_directory("C:\\top\\a_long_name_z");
    EXPECT_EQ(run("del top\\*.one top\nrmdir top\\a_long_name_?\nchdir top\\*y\n"
                  "killdir . .. \\. \\top\\ ..\\*x C:\\ \\ \\top\\..\\"),
              0);
    EXPECT_EQ(shown(), "removing file top\\a_long_name_.one\n"
                       "removing directory top\\a_long_name_x\n"
                       "ERROR: directory top\\a_long_name_x could not be removed.\n"
                       "removing directory top\\a_long_name_y\n"
                       "ERROR: directory top\\a_long_name_y could not be removed.\n"
                       "removing directory top\\a_long_name_z\n"
                       "ERROR: cannot remove directory .\nERROR: cannot remove directory ..\n"
                       "ERROR: cannot remove directory \\.\n"
                       "removing directory ..\\a_long_name_x\\deep\n"
                       "removing file ..\\a_long_name_x\\deep\\f\n"
                       "removing directory ..\\a_long_name_x\n"
                       "ERROR: cannot remove directory C:\\\n"
                       "ERROR: cannot remove directory \\\n"
                       "ERROR: cannot remove directory \\top\\..\\\n");
    EXPECT_EQ(platform::current_directory(), "C:\\top\\a_long_name_y");
    EXPECT_THAT(disk.list("C:\\top"), ElementsAre("a_long_name_.", "a_long_name_y"));
}

TEST(script_frames, hand_their_arguments_up_and_back) {
    script_current_frame() = {.arguments = {"outer", "one"}, .text = "rem"};
    script_frame dropped;
    // The bottom frame cannot be popped; the calls return error codes and leave it in place.
    EXPECT_THAT((std::vector{script_pop(), script_pop_into(&dropped), script_pop_into(nullptr)}),
                ElementsAre(-1, -2, -1));
    int levels = 0;
    while (script_push_copy(true) == 0)
        ++levels;
    // With the bottom frame this makes 100 levels, after which a push fails.
    EXPECT_EQ(levels, 99);
    std::string line = "%1";
    // Three characters of result need a size of 5; a size of 4 is already too small.
    EXPECT_EQ(script_expand(line, 4), expand_beyond_size);
    EXPECT_EQ(script_expand(line, 5), expand_done);
    EXPECT_EQ(line, "one");
    EXPECT_EQ(script_pop_into(&dropped), 0);
    EXPECT_TRUE(dropped.valid && dropped.text == "rem");
    while (script_pop() == 0)
        --levels;
    // One frame has gone to script_pop_into, so 98 pops remain and 99 - 98 = 1.
    EXPECT_EQ(levels, 1);
    EXPECT_THAT(script_current_frame().arguments, ElementsAre("outer", "one"));
    // Runs in a child because script_exit ends the process that calls it; the quotes around the
    // code are removed first.
    EXPECT_EQ(process([] { script_exit("", " \"7\""); }).wait(), 7);
}

}  // namespace
}  // namespace qv::test
