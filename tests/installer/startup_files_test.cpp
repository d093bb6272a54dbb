#include <gmock/gmock.h>

#include "installer/startup/startup_files.h"
#include "support/machine.h"

namespace qv::test {
namespace {

using namespace installer;

constexpr const char* path = "C:\\AUTOEXEC.BAT";

struct startup_files : testing::Test {
    const machine& disk = this_machine();

    void file(std::string_view text) const { disk.write(path, text); }
    std::string content() const { return disk.read(path); }
};

TEST_F(startup_files, remove_the_first_suite_block_and_the_older_brands) {
    const std::string suite = "@REM Quillmarsh Server Software === begin ===\r\n"
                              "CACHE /LAZY:ON\r\nC:\\QV\\QV START\r\n"
                              "@REM Quillmarsh Server Software === end ===\r\n";
    file("PATH C:\\\r\n@REM Drumvale Office Server Software === begin ===\r\nOLD\r\n"
         "REM Drumvale Office Server Software === end ===\r\n" +
         suite + "EXIT\r\n" + suite);
    EXPECT_EQ(sf_remove_suite_blocks(path), 1);
    EXPECT_EQ(content(), "PATH C:\\\r\nEXIT\r\n" + suite);

    // A lower-case marker is no marker, and a block without its end is left alone.
    file("rem quillmarsh server software === begin ===\r\nX\r\n");
    EXPECT_EQ(sf_remove_suite_blocks(path), 1);
    EXPECT_EQ(content(), "rem quillmarsh server software === begin ===\r\nX\r\n");
    file("@REM Quillmarsh Server Software === begin ===\r\nX\r\n");
    EXPECT_EQ(sf_delete_block(path, suite_begin, suite_end), sf_not_found);
    EXPECT_EQ(sf_remove_suite_blocks(path), 0);
    EXPECT_EQ(content(), "@REM Quillmarsh Server Software === begin ===\r\nX\r\n");
    EXPECT_EQ(sf_remove_suite_blocks("C:\\MISSING.BAT"), 0);
}

TEST_F(startup_files, write_blocks_before_exit_and_find_them_again) {
    file("ECHO ON\r\nEXIT\r\nLAST");
    ASSERT_EQ(sf_write_autostart(path, "D:"), 1);
    EXPECT_EQ(
        content(),
        "ECHO ON\r\n@REM Quillmarsh Server Software === begin ===\r\nCACHE /LAZY:ON\r\n"
        "D:\\QV\\QV START\r\n@REM Quillmarsh Server Software === end ===\r\nEXIT\r\nLAST\r\n");
    EXPECT_EQ(sf_find_block(path, suite_begin, suite_end), sf_done);
    std::string block;
    EXPECT_EQ(sf_extract_block(path, suite_begin, suite_end, block, 20), sf_write_failed);
    EXPECT_EQ(sf_extract_block(path, suite_begin, suite_end, block, 500), sf_done);
    EXPECT_THAT(block, testing::StartsWith("@REM Quillmarsh"));
    EXPECT_EQ(sf_find_block(path, phase_begin, std::nullopt), sf_not_found);

    constexpr std::string_view exit_line[] = {"EXIT"}, echo[] = {"ECHO"};
    EXPECT_EQ(sf_insert_block(path, echo, exit_line, [](std::string& out) { out += "X\n"; }),
              sf_bad_order);
    EXPECT_EQ(
        sf_replace_block(path, suite_begin, suite_end, [](std::string& out) { out += "NEW\n"; }),
        sf_done);
    EXPECT_EQ(content(), "ECHO ON\r\nNEW\r\nEXIT\r\nLAST\r\n");
}

TEST_F(startup_files, match_lines_word_by_word) {
    file("net start work /x\r\nNET START\r\n\"NET\" START WORK\r\nrem done\r\n");
    EXPECT_EQ(sf_count_lines(path, "NET START WORK"), 2);
    EXPECT_EQ(sf_count_lines(path, "REM DONE"), 1);
    EXPECT_EQ(sf_count_lines(path, "REM"), 0);
    EXPECT_EQ(sf_replace_line(path, "net start", "NET USE X:", false), sf_done);
    EXPECT_EQ(content(), "NET USE X:\r\nNET START\r\n\"NET\" START WORK\r\nrem done\r\n");
    EXPECT_EQ(sf_delete_lines(path, "NET START", true), sf_done);
    EXPECT_EQ(content(), "NET USE X:\r\nrem done\r\n");
    EXPECT_EQ(sf_delete_lines(path, "NET START", true), sf_not_found);

    // In the lists of an insertion a remark is a prefix in the same case.
    constexpr std::string_view upper[] = {"REM"}, lower[] = {"rem"}, after[] = {"NET USE"};
    EXPECT_EQ(sf_insert_line(path, upper, {}, "A"), sf_done);
    EXPECT_EQ(content(), "NET USE X:\r\nrem done\r\nA\r\n");
    EXPECT_EQ(sf_insert_line(path, lower, after, "B"), sf_done);
    EXPECT_EQ(content(), "NET USE X:\r\nB\r\nrem done\r\nA\r\n");
    constexpr std::string_view first[] = {"net use"};
    EXPECT_EQ(sf_insert_line(path, first, after, "C"), sf_bad_order);
}

TEST_F(startup_files, edit_key_lines_of_a_section) {
    const auto set_to = [](std::string line) {
        return [line](std::optional<std::string_view>) { return std::optional(line); };
    };
    file("IOPL_X=1\r\nIOPLY=1\r\n[A]\r\n  iopl=no\r\n[B]\r\n");
    EXPECT_EQ(cfg_edit_key(path, std::nullopt, "IOPL", set_to("IOPL=YES")), cfg_done);
    EXPECT_EQ(content(), "IOPL_X=1\r\nIOPLY=1\r\n[A]\r\nIOPL=YES\r\n[B]\r\n");
    EXPECT_EQ(cfg_edit_key(path, "B", "KEY", set_to("KEY=1")), cfg_done);
    EXPECT_EQ(cfg_edit_key(path, "A", "OTHER", set_to("OTHER=2")), cfg_done);
    EXPECT_EQ(cfg_edit_key(path, "C", "KEY", set_to("KEY=3")), cfg_done);
    EXPECT_EQ(content(), "IOPL_X=1\r\nIOPLY=1\r\n[A]\r\nIOPL=YES\r\nOTHER=2\r\n[B]\r\nKEY=1\r\n"
                         "[C]\r\nKEY=3\r\n");
    const auto drop = [](std::optional<std::string_view>) { return std::optional<std::string>(); };
    EXPECT_EQ(cfg_edit_key(path, "A", "IOPL", drop), cfg_done);
    EXPECT_THAT(content(), testing::StartsWith("IOPL_X=1\r\nIOPLY=1\r\n[A]\r\nOTHER=2\r\n"));
    EXPECT_EQ(cfg_edit_key("C:\\NONE.INI", std::nullopt, "X", drop), cfg_cannot_open);
}

TEST_F(startup_files, prepare_config_sys_for_the_second_phase) {
    disk.write("C:\\CONFIG.SYS",
               "LIBPATH=C:\\OS2\r\nTHREADS=64\r\nIOPL=YES2\r\nSET PATH=C:\\QV;X\r\n");
    file("EXIT\r\n");
    EXPECT_EQ(
        config_sys_second_phase("A:", "C:", "C:\\CONFIG.SYS", path, true, "A:\\INSTALL", "SERVER1"),
        1);
    EXPECT_EQ(disk.read("C:\\CONFIG.SYS"),
              "LIBPATH=C:\\QV;C:\\OS2\r\nTHREADS=255\r\nIOPL=YES2\r\nSET PATH=C:\\QV;X\r\n"
              "SET RYCOMPUTER=SERVER1\r\n");
    EXPECT_THAT(content(), testing::HasSubstr("drive A:.\r\npause\r\nA:\\INSTALL\r\n@REM "
                                              "Quillmarsh Server Installation === end ===\r\n"
                                              "EXIT\r\n"));
    EXPECT_EQ(sf_remove_installation_block(path), 1);
    EXPECT_EQ(content(), "EXIT\r\n");
}

TEST_F(startup_files, write_the_network_lines_of_a_server_with_its_setting) {
    ::setenv("QV_ADMIN_PASSWORD", "from-setting", 1);
    file("@REM Quillmarsh Server Software === begin ===\r\nX\r\n"
         "@REM Quillmarsh Server Software === end ===\r\nEXIT\r\n");
    ASSERT_EQ(sf_write_network_lines(path, {.share_drive = "D:", .kind = network_kind::server}), 1);
    EXPECT_EQ(content(), "NET START WORK\r\nNET LOGON ADMIN from-setting\r\nNET START SERVER\r\n"
                         "NET SHARE QVDISK=D:\\QV\r\nEXIT\r\n");
    // A suite block without its end stops the edits, and the file stays as it was.
    file("@REM Quillmarsh Server Software === begin ===\r\nEXIT\r\n");
    EXPECT_EQ(
        sf_write_network_lines(
            path,
            {.user = "U", .server = "S", .drive_letter = "Q:", .kind = network_kind::workstation}),
        0);
    EXPECT_EQ(content(), "@REM Quillmarsh Server Software === begin ===\r\nEXIT\r\n");
    file("EXIT\r\n");
    ASSERT_EQ(sf_write_network_lines(path, {.user = "U",
                                            .server = "S",
                                            .drive_letter = "Q:",
                                            .password = "P",
                                            .kind = network_kind::workstation}),
              1);
    EXPECT_EQ(content(), "NET START WORK\r\nNET LOGON U P\r\nNET USE Q: \\\\S\\QVDISK\r\nEXIT\r\n");
}

TEST_F(startup_files, keep_lines_of_any_length) {
    const std::string long_line(5000, 'x');
    file(long_line +
         "\r\n@REM Quillmarsh Server Software === begin ===\r\n"
         "@REM Quillmarsh Server Software === end ===\r\n" +
         long_line + "\r\n");
    EXPECT_EQ(sf_remove_suite_blocks(path), 1);
    EXPECT_EQ(content(), long_line + "\r\n" + long_line + "\r\n");
}

}  // namespace
}  // namespace qv::test
