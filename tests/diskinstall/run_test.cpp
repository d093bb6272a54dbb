/*
 * Runs the diskinstall program as a whole and checks its output, its exit code, the files it
 * leaves on the server and the search paths in the registry. Runs that need no screen get their
 * keys in advance through run(), while tests of prompts and windows drive a terminal and wait for
 * each text before they press a key. SetUp offers all diskettes at once; a test about changing
 * them starts by inserting the first alone. The runs within a test share one machine, so later
 * checks build on what earlier runs left.
 */
#include <csignal>

#include <gmock/gmock.h>

#include <quillmarsh/commo.h>

#include "platform/registry.h"
#include "support/diskettes.h"
#include "support/process.h"
#include "support/terminal.h"

namespace qv::test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

const std::string stars = std::string(58, '*') + "\n";
const std::string failed = "\n       Copying of Quillmarsh server files failed.\n" + stars;

// The result of the read is not looked at: a path that was never written comes back empty, and the
// tests use that to show that a failed run left the registry alone.
std::string search_path(std::string_view key = platform::system_environment_key) {
    std::string path;
    platform::read_registry(key, "path", path);
    return path;
}

// The output of a run without a terminal, which must end with that exit code.
std::string run(std::string_view keys, int exit_code,
                const process_options& options = {.directory = "A:\\"}) {
    // The keys are typed before anything is read, and then the input ends. A run that asks for
    // more keys than it was given therefore stops with an error instead of waiting.
    process program(options, built("bin/diskinstall"));
    program.type(keys);
    const std::string output = program.finish();
    EXPECT_EQ(program.wait(), exit_code) << output;
    return output;
}

struct diskinstall : testing::Test {
    const machine& server = this_machine();

    void SetUp() override { insert_all_diskettes(); }
};

TEST_F(diskinstall, copies_the_diskettes_one_at_a_time_in_a_terminal) {
    // Takes the place of the full set from SetUp, so that the program has to ask for the other
    // three.
    insert_diskette(1);
    terminal screen;
    screen.run(server.host("A:\\install.exe"));
    screen.wait_for("Give the drive for Quillmarsh server software : [C:]");
    screen.press({"Enter"});
    screen.wait_for("#2               ***\n" + stars + "Press any key when ready ...");
    // Any key counts as an answer, even an arrow. The first diskette is still in the drive, so the
    // program asks again and now offers CONTROL-C too.
    screen.press({"Up"});
    screen.wait_for("#2             ***\n" + stars +
                    "Press any key when ready or CONTROL-C to quit ...");
    for (int number = 2; number <= 4; ++number) {
        screen.wait_for("Diskette #" + std::to_string(number));
        // The diskette is changed after the prompt and before the key, because the key is what
        // makes the program look at the drive again.
        insert_diskette(number);
        screen.press({"Space"});
    }
    EXPECT_EQ(screen.wait_for_exit(), 0);

    EXPECT_THAT(screen.history(),
                StartsWith(stars + "*** Copying Quillmarsh files to the Quillmarsh server. ***\n" +
                           stars + "\nGive"));
    EXPECT_THAT(screen.history(),
                HasSubstr("\nunpacking file C:\\qv\\qv.exe: 100% done...\n" + stars));
    EXPECT_THAT(screen.window(),
                HasSubstr(stars + "***     Copying of Quillmarsh server files OK.         ***\n" +
                          stars +
                          "*** Please read the contents of file C:\\QV\\README.DOC. ***\n"
                          "***     Please reboot this server and after reboot:    ***\n"
                          "***     give command:                                  ***\n"
                          "***              qv install                            ***\n"
                          "***     to install or remove Quillmarsh services.      ***\n" +
                          stars));
    EXPECT_THAT(server.read("C:\\qv\\rysvc.exe"),
                StartsWith("This is a sample that stands in for rysvc.exe,\r\n"));
    // Compared as a plain truth value, so that a mismatch does not print the bytes of the whole
    // library.
    EXPECT_TRUE(server.read("C:\\qv\\rytnb.dll") == read_host_file(built("bin/rytnb.dll")));
    EXPECT_EQ(search_path(), "C:\\qv");
}

TEST_F(diskinstall, can_be_interrupted_while_it_waits_for_a_diskette) {
    insert_diskette(1);
    terminal screen({.directory = "A:\\"});
    screen.run(built("bin/diskinstall"));
    screen.wait_for("[C:]");
    screen.type("\r ");
    // Return accepts the drive, and the blank answers the first request for a diskette while the
    // old one is still in, which leads to the prompt that names CONTROL-C.
    screen.wait_for("CONTROL-C");
    screen.press({"C-c"});
    EXPECT_EQ(screen.wait_for_exit(), 128 + SIGINT);
    // Without a terminal the byte 3 is read as a key and ends the run with the same code as the
    // signal, 128 + 2 = 130.
    EXPECT_THAT(run("\r \x03", 128 + SIGINT), EndsWith("CONTROL-C to quit ...\n"));
    EXPECT_THAT(run("\r", 1), HasSubstr("when ready ...\nThe input has ended"));
    // None of the three broken-off runs got as far as the search path.
    EXPECT_EQ(search_path(), "");
}

TEST_F(diskinstall, finds_its_drive_again_and_keeps_the_servers_settings) {
    server.make_directory("D:\\");
    // The suite's old place in the user's path makes D: the drive offered. The run moves that
    // element to the system path, and what is left of the user's path turns to upper case.
    platform::write_registry(platform::user_environment_key, "path", "d:\\qv;e:\\bin");
    EXPECT_THAT(run("\r", 0), testing::AllOf(HasSubstr("[D:]"), HasSubstr("reboot"),
                                             Not(HasSubstr("Insert")), Not(HasSubstr("Fax"))));
    EXPECT_EQ(search_path() + ' ' + search_path(platform::user_environment_key), "D:\\qv E:\\BIN");

    server.write("D:\\qv\\ry.ini", "mine");
    server.write("D:\\qv\\qv.ini", "[FAX]\r\n    dunviks = 2\r\n");
    // The system path names the suite already, so it does not change and no reboot is asked for.
    // The fax section in qv.ini is what brings in the fax files.
    EXPECT_THAT(run("\r", 0),
                testing::AllOf(HasSubstr("Dunvik 30 installed."),
                               HasSubstr("***     Give command: "), Not(HasSubstr("reboot"))));
    EXPECT_EQ(search_path(), "D:\\qv");
    EXPECT_EQ(server.read("D:\\qv\\ry.ini"), "mine");
    EXPECT_THAT(server.read("D:\\qv\\qv_commo.dll"), HasSubstr("qv_commf.dll"));
    EXPECT_THAT(server.read("D:\\qv\\logo.fax"), HasSubstr("fax card"));
}

TEST_F(diskinstall, refuses_to_start_without_what_it_needs) {
    // With empty options the program does not start in A:, and it gives up before it asks for a
    // drive.
    EXPECT_EQ(run("", 1, {}), stars + "ERROR: Please change to the installation drive.\n" + failed);
    EXPECT_THAT(run("\x1b", 1), EndsWith("[C:]\n" + stars + failed));
    EXPECT_THAT(run("q\r", 1),
                EndsWith("ERROR: failed to check free disk space on q:.\n" + failed));
    // A plain file where the suite's directory belongs makes creating that directory fail.
    server.write("C:\\qv", "a file");
    EXPECT_THAT(run("\r", 1), EndsWith("ERROR: could not create directory C:/qv.\n" + failed));

    // The host's /proc has no free space.
    std::filesystem::create_directory_symlink("/proc", server.host("P:\\"));
    // Blanks before the figure and words after it are allowed. One byte is enough to be refused,
    // as the drive has none free.
    server.write("A:\\dskspace.req", " 1 byte\r\n");
    EXPECT_THAT(run("P\r", 1), EndsWith("ERROR: Not enough free disk space on drive P:.\n"
                                        "       Free disk space on drive P: is     0 bytes.\n"
                                        "       Required disk space on drive P: is 1 bytes.\n" +
                                        failed));
    // A figure that cannot be read is no figure at all.
    // Nor is one too big for a count of bytes, whether or not it would wrap round to a small one.
    for (const char* figure : {"none\r\n1\r\n", "-1\r\n", "99999999999999999999\r\n",
                               "4294967296\r\n", "-4294967295\r\n", "4294967297 bytes\r\n"}) {
        server.write("A:\\dskspace.req", figure);
        EXPECT_THAT(run("P\r", 1),
                    EndsWith("ERROR: failed to check free disk space on P:.\n"
                             "       The first line of dskspace.req holds no number of bytes.\n" +
                             failed));
    }
    // The largest 32-bit count, 2 to the power of 32 less 1, is still read as a number, so this
    // run fails for lack of space and not for the figure.
    server.write("A:\\dskspace.req", "4294967295\r\n");
    EXPECT_THAT(run("P\r", 1),
                EndsWith("       Required disk space on drive P: is 4294967295 bytes.\n" + failed));

    platform::write_registry(platform::system_environment_key, "path", "C:\\qv;d:\\QV");
    EXPECT_THAT(
        run("", 1),
        HasSubstr("ERROR: More than one \\QV found in PATH enviroment variable.\nPlease\n"));
    // A process table held by the test makes the suite count as running. The path still names two
    // suites, so the answer also shows that this check comes before the one of the path.
    ASSERT_EQ(process_table_create(1), 0);
    EXPECT_EQ(run("", 1),
              stars + "Quillmarsh is running.\nShut Quillmarsh down with command qv stop all.\n" +
                  failed);
}

TEST_F(diskinstall, opens_help_at_its_prompt_and_gives_the_prompt_back_as_it_was) {
    insert_diskette(1);
    terminal screen({.directory = "A:\\"});
    screen.run(built("bin/diskinstall"));
    screen.wait_for("[C:]");
    // Changes the drive offered before help opens, so that the restored prompt has to keep what
    // was typed and not fall back to C:.
    screen.type("D");
    screen.wait_for("[D:]");
    const std::string before = screen.window();
    screen.press({"F1"});
    std::string top = "╔";
    // The frame characters take several bytes each, so the line is built piece by piece and not by
    // a repeated char.
    for (int column = 0; column < 39; ++column)
        top += "═";
    top += "╗";
    screen.wait_for(top);
    const std::string window = screen.window();
    std::vector<std::string> rows;
    // Relies on each row of the window, the last one too, ending in a newline.
    for (std::size_t at = 0; at < window.size();) {
        const std::size_t end = window.find('\n', at);
        rows.push_back(window.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_GE(rows.size(), 24u);
    EXPECT_THAT(rows[3], EndsWith(top));
    EXPECT_THAT(rows[4], EndsWith("║" + std::string(39, ' ') + "║"));
    // The arrow takes the last column but one of the 39 inside: 37 blanks, the arrow and a blank.
    EXPECT_THAT(rows[7], EndsWith("║" + std::string(37, ' ') + "↑ ║"));
    EXPECT_THAT(rows[23], HasSubstr("╚═"));

    // The first Escape closes only the help window; the second, at the prompt, ends the program.
    screen.press({"Escape"});
    screen.wait_for(before);
    EXPECT_EQ(screen.window(), before);
    screen.press({"Escape"});
    EXPECT_EQ(screen.wait_for_exit(), 1);
}

TEST_F(diskinstall, fails_on_a_cut_off_file_and_on_a_full_disk) {
    // The disk fills up once at the very first write and once at the fourth, and both runs must
    // end with the same closing message.
    for (const int at : {1, 4})
        EXPECT_THAT(
            run("\r", 1,
                {.directory = "A:\\", .with_fault = fault{fault_kind::disk_full, at, writes}}),
            testing::AllOf(HasSubstr("ERROR: "), EndsWith(stars + failed)));
    resize_file(server.host("A:\\packed\\rysvc.exe"), 40);
    EXPECT_THAT(
        run("\r", 1),
        EndsWith("ERROR: unpack: error while unpacking A:packed\\rysvc.exe!\n\n" + stars + failed));
    // Nothing of the damaged file may stay behind under its final name, and the path is not
    // touched before the copying has succeeded.
    EXPECT_FALSE(server.exists("C:\\qv\\rysvc.exe"));
    EXPECT_EQ(search_path(), "");
}

}  // namespace
}  // namespace qv::test
