/*
 * Calls the installer's search path and inst.ini functions directly and compares their answers
 * with what is left in the registry and the file. The steps build on the state before them, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include "diskinstall/inst_ini.h"
#include "diskinstall/registry_path.h"
#include "platform/registry.h"
#include "support/faults.h"
#include "support/machine.h"

namespace qv::test {
namespace {

using namespace diskinstall;

TEST(registry_path, adds_and_removes_whole_elements) {
    // The results read 2 for added, 1 for removed or already there and 0 for nothing to remove.
    // Elements match whole and in either case, so C:\qvx and c:\qv\bin do not count as C:\qv. The
    // system path grows at its end and the user's at its front.
    const struct {
        bool system, adding;
        const char* before;
        int result;
        const char* after;
    } cases[] = {
        {true, false, nullptr, 0, ""},
        {true, true, nullptr, 2, "C:\\qv"},
        {false, true, nullptr, 2, "C:\\qv;"},
        {false, true, "D:\\tools", 2, "C:\\qv;D:\\tools"},
        {true, true, "C:\\winnt;", 2, "C:\\winnt;C:\\qv"},
        {true, true, "C:\\qvx;d:\\bin", 2, "C:\\qvx;d:\\bin;C:\\qv"},
        {true, true, "c:\\QV;d:\\bin", 1, "c:\\QV;d:\\bin"},
        {false, false, "d:\\bin;c:\\qv;e:\\x", 1, "D:\\BIN;E:\\X"},
        {false, false, "c:\\qv;d:\\bin", 1, "D:\\BIN"},
        {true, false, "c:\\qv", 1, ""},
        {false, false, "c:\\qvx;c:\\qv", 1, "C:\\QVX"},
        {false, false, "d:\\a;xc:\\qv;c:\\qv\\bin", 0, "d:\\a;xc:\\qv;c:\\qv\\bin"},
    };
    for (const auto& row : cases) {
        const auto key =
            row.system ? platform::system_environment_key : platform::user_environment_key;
        // Null leaves the key as it is, so those rows must come before others fill their paths.
        if (row.before)
            platform::write_registry(key, "Path", row.before);
        EXPECT_EQ(row.adding
                      ? int((row.system ? reg_path_add_system : reg_path_add_user)("C:\\qv"))
                      : int((row.system ? reg_path_remove_system : reg_path_remove_user)("C:\\qv")),
                  row.result)
            << row.after;
        std::string after;
        platform::read_registry(key, "path", after);
        EXPECT_EQ(after, row.after);
    }
    platform::write_registry(platform::user_environment_key, "path", "c:\\qv");
    // The disk stays full after the first strike, so both calls meet it. The system path lacks the
    // suite by now and the user's has it, which gives each call something to write.
    arm({fault_kind::disk_full, 1});
    EXPECT_EQ(reg_path_add_system("C:\\qv"), path_not_added);
    EXPECT_EQ(reg_path_remove_user("C:\\qv"), path_not_removed);
    disarm();
    std::string kept;
    platform::read_registry(platform::user_environment_key, "path", kept);
    EXPECT_EQ(kept, "c:\\qv");
}

TEST(inst_ini, holds_the_two_start_up_files) {
    inst_ini_data data{"C:\\CONFIG.SYS", "C:\\STARTUP.CMD"};
    EXPECT_EQ(inst_ini_read("C:", data), -1);
    EXPECT_EQ(inst_ini_write("C:", data), 2);  // no suite directory to write it in
    this_machine().make_directory("C:\\qv");
    EXPECT_EQ(inst_ini_write("C:", data), 0);
    EXPECT_EQ(this_machine().read("C:\\qv\\inst.ini"),
              "[INSTDATA]\r\n    CONFIG=C:\\CONFIG.SYS\r\n    STARTUP=C:\\STARTUP.CMD\r\n");

    // The file has no config line, so that member keeps its value, and the 200 characters of the
    // other are cut to 128.
    this_machine().write("C:\\qv\\inst.ini",
                         "[INSTDATA]\nother=1\nstartup=" + std::string(200, 'x'));
    EXPECT_EQ(inst_ini_read("C:", data), 0);
    EXPECT_STREQ(data.config, "C:\\CONFIG.SYS");
    EXPECT_EQ(data.startup, std::string(128, 'x'));
}

}  // namespace
}  // namespace qv::test
