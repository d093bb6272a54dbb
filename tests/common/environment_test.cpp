#include "base/text.h"
#include "common/environment/fax_environment.h"
#include "common/environment/network.h"
#include "common/environment/suite_drive.h"
#include "platform/registry.h"
#include "scripted_console.h"
#include "support/process.h"

namespace qv::test {
namespace {

using namespace common;
using namespace std::string_literals;
using testing::EndsWith;
using testing::HasSubstr;

struct environment : scripted_console {
    const machine& disk = this_machine();
};

TEST_F(environment, switches_the_fax_files_there_and_back) {
    const auto in_use = [&] {
        return disk.read("C:\\qv\\logo.fax") + disk.read("C:\\qv\\faxhdr.txt") +
               disk.read("C:\\qv\\qv_commo.dll");
    };
    for (const char* name : {"logo.fax", "faxhdr.txt", "qv_commo.dll"})
        disk.write("C:\\qv\\"s + name, "card ");
    for (const char* name : {"logodv.fax", "faxhdrdv.txt", "qv_commf.dll"})
        disk.write("C:\\qv\\"s + name, "box ");
    setup_fax_gateway_env(fax_env_install, "C:", false);
    EXPECT_EQ(in_use(), "box box box ");
    EXPECT_THAT(shown(), EndsWith("Copied C:\\qv\\qv_commf.dll -> C:\\qv\\qv_commo.dll.\n\n"
                                  "Fax Gateway environment for Dunvik 30 installed.\n"));

    remove(disk.host("C:\\qv\\logogf.fax"));
    type("y\rx\rn\r");
    setup_fax_gateway_env(fax_env_remove, "C:", true);
    EXPECT_EQ(in_use(), "box card card ");
    const std::string output = shown();
    EXPECT_THAT(output,
                testing::ContainsRegex("ERROR: Failed to copy .*ERROR: Failed to copy .*\\[x\\]"));
    EXPECT_THAT(output, HasSubstr("command:\n    copy C:\\qv\\logogf.fax C:\\qv\\logo.fax\n"));
    EXPECT_THAT(output, EndsWith("Dunvik 30 partially removed.\n"));
}

TEST_F(environment, finds_the_suite_drive_on_the_path_and_refuses_two) {
    const auto look = [](const std::string& path) {
        platform::write_registry(platform::system_environment_key, "Path", path);
        std::string drive = "C:";
        bool found = false;
        const int result = check_qv_in_path(drive, found, false);
        tell_parent(format("%d %d %s %c", result, found, drive.c_str(),
                           server_software_drive().value_or('-')));
    };
    const std::pair<const char*, const char*> cases[] = {
        {R"(C:\bin;d:\qv;C:\lib)", "0 1 D: D"},
        {R"(C:\bin)", "0 0 C: -"},
        {R"(C:\QV;D:\qv)", "1 0 C: -"},
        {R"(C:\qvtools;E:\qv\;C:\qv2)", "0 1 E: E"},  // names that only begin alike
        {R"(C:\qvx\bin;d:\qv/bin)", "0 1 D: D"},      // a directory inside the suite's
        {R"(C:\bin;"F:\qv";C:\lib)", "0 1 F: F"},
        {R"(C:\QVTOOLS)", "0 0 C: -"},
    };
    for (const auto& [path, expected] : cases) {
        const machine other = new_machine("OTHER");
        process child({.on = &other}, look, path);
        EXPECT_EQ(child.receive(), expected) << path;
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST_F(environment, asks_for_the_network_software_until_it_is_known) {
    ::setenv("RYCOMPUTER", "X", true);
    network_software chosen = network_software::lan_manager;
    type("2\r\r\x1b");
    EXPECT_EQ(ask_network_software(chosen), 0);
    EXPECT_EQ(chosen, network_software::netware);
    EXPECT_EQ(ask_network_software(chosen), -1);
}

TEST_F(environment, writes_the_netware_files_with_the_password_for_the_owner_alone) {
    EXPECT_EQ(write_netware_setup_files("administrator", "p%n", "FS", "Q:"), 1);
    EXPECT_EQ(shown(), "ERROR: Could not create C:\\qv\\setnovel.cmd.\n");
    disk.write("C:\\qv\\administ.USR", "readable by all");
    // A name that would lead elsewhere is refused before any file is written.
    EXPECT_EQ(write_netware_setup_files("..\\x", "p%n", "FS", "Q:"), 1);
    EXPECT_EQ(shown(), "ERROR: Could not create C:\\qv\\..\\x.USR\n\n");
    EXPECT_FALSE(disk.exists("C:\\qv\\setnovel.cmd"));
    // So is one that no file can be named.
    for (const char* user : {"a*b", "a?b", "a\"b", "a<b", "a|b", "a>b", "a:b"}) {
        EXPECT_EQ(write_netware_setup_files(user, "p%n", "FS", "Q:"), 1) << user;
        EXPECT_EQ(shown(), format("ERROR: Could not create C:\\qv\\%s.USR\n\n", user)) << user;
        EXPECT_FALSE(disk.exists("C:\\qv\\setnovel.cmd")) << user;
    }
    EXPECT_EQ(write_netware_setup_files("administrator", "p%n", "FS", "Q:"), 0);

    EXPECT_EQ(disk.read("C:\\qv\\administ.USR"),
              "#LOGIN_SCRIPT SYS:\\QV\\administ.LOG\r\n"
              "#CREATE administrator;administrator;p%n;VOZAROVEVIV;\r\n#CLEAR\r\n");
    EXPECT_EQ(status(disk.host("C:\\qv\\administ.USR")).permissions(),
              std::filesystem::perms(0600));
    EXPECT_EQ(disk.read("C:\\qv\\administ.LOG"), "MAP Q:=FS\\SYS:\\QV\r\n");
    EXPECT_THAT(disk.read("C:\\qv\\setnovel.cmd"),
                HasSubstr("\r\n@COPY C:\\QV\\administ.USR \\\\FS\\SYS\\QV\\*.*\r\nMAKEUSER "));
}

}  // namespace
}  // namespace qv::test
