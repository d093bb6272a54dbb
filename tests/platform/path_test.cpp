/*
 * Checks how DOS-style paths, names, wildcards and search paths map onto folders of the host. The
 * tests build their drives through this_machine, sometimes change them directly with
 * std::filesystem, and then ask the platform calls what they see. Order matters within a test:
 * lookups made before a change show whether remembered names are refreshed after it.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/directory.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/rycrt.h"
#include "support/process.h"

using namespace qv;
using namespace qv::platform;
using test::this_machine;

namespace {

TEST(path, full_paths_follow_the_current_directory_of_each_drive_and_stay_on_it) {
    this_machine().make_directory(R"(C:\qv\bin)");
    this_machine().make_directory(R"(D:\data)");
    // D: is set first and C: last, so C: ends as the current drive while D: keeps \data. That is
    // why "x" resolves under C:\qv\bin and "d:x" under D:\data.
    ASSERT_EQ(set_current_directory("d:/data"), OS_OK);
    ASSERT_EQ(set_current_directory(R"(c:\qv\bin)"), OS_OK);

    // Going up stops at the root: four steps up from C:\qv\bin, which is two deep, still give
    // C:\drives\d. Trailing dots and spaces drop off a name, so "x." becomes x.
    const std::pair<const char*, const char*> cases[] = {
        {"x", R"(C:\qv\bin\x)"},     {"d:x", R"(D:\data\x)"},
        {"D:", R"(D:\data)"},        {"/a//b/./", R"(C:\a\b)"},
        {R"(..\x.)", R"(C:\qv\x)"},  {"../../../../drives/d", R"(C:\drives\d)"},
        {R"(d:..\..\..)", R"(D:\)"}, {R"(\.. \...\x)", R"(C:\x)"},
    };
    for (const auto& [path, expected] : cases) {
        std::string full;
        EXPECT_EQ(full_path(path, full), OS_OK) << path;
        EXPECT_EQ(full, expected) << path;
    }

    // The code tells what is missing: \none\x lacks its folder and gives path not found, while
    // \none lacks only the last name and gives file not found.
    const std::pair<std::string, os_rc> refusals[] = {
        {"", OS_ERR_PATH_NOT_FOUND},
        {"a*b", OS_ERR_INVALID_NAME},
        {R"(\\server\x)", OS_ERR_NETWORK_PATH},
        {".:x", OS_ERR_INVALID_DRIVE},
        {std::string(255, 'a'), OS_ERR_PATH_TOO_LONG},
        {R"(E:\x)", OS_ERR_PATH_NOT_FOUND},
        {R"(\none\x)", OS_ERR_PATH_NOT_FOUND},
        {R"(\none)", OS_ERR_FILE_NOT_FOUND},
    };
    for (const auto& [path, expected] : refusals)
        EXPECT_EQ(file().open(path, {}), expected) << path;
}

TEST(path, a_program_starts_where_the_hosts_working_directory_is) {
    const auto elsewhere = test::scratch_folder() / "floppy";
    std::filesystem::create_directories(elsewhere / "Sub");
    std::filesystem::create_directory_symlink(elsewhere, this_machine().host("A:"));
    // The child starts in A:\sub but reports Sub, the spelling on disk. The parent stays at C:\.
    test::process child({.directory = R"(A:\sub)"}, [] { test::tell_parent(current_directory()); });
    EXPECT_EQ(child.receive(), R"(A:\Sub)");
    EXPECT_EQ(current_directory(), R"(C:\)");
}

TEST(path, names_in_a_large_directory_are_found_in_any_case_as_others_change_it) {
    for (int n = 0; n < 300; ++n)
        this_machine().write(format(R"(C:\big\File%d)", n), "");
    // Both questions are asked before the directory changes, so that names kept from this look
    // would show up as stale below.
    EXPECT_TRUE(exists(R"(C:\BIG\FILE7)"));
    EXPECT_FALSE(exists(R"(C:\BIG\LATE)"));

    this_machine().write(R"(C:\big\Late)", "");
    std::filesystem::remove(this_machine().host(R"(C:\big\File7)"));
    EXPECT_TRUE(exists(R"(C:\BIG\LATE)"));
    EXPECT_FALSE(exists(R"(C:\BIG\FILE7)"));

    // A new directory takes over the old path: the names must go with the renamed directory, not
    // stay with the path.
    std::filesystem::rename(this_machine().host(R"(C:\big)"), this_machine().host(R"(C:\old)"));
    this_machine().make_directory(R"(C:\big)");
    EXPECT_FALSE(exists(R"(C:\BIG\LATE)"));
    EXPECT_TRUE(exists(R"(C:\OLD\LATE)"));
}

TEST(path, names_stay_right_in_more_large_directories_than_are_kept) {
    constexpr int directories = 65, names = 250;
    for (int d = 0; d < directories; ++d) {
        const std::filesystem::path folder = this_machine().host(format(R"(C:\d%d)", d));
        std::filesystem::create_directories(folder);
        for (int n = 0; n < names; ++n)
            test::write_host_file(folder / format("File%d", n), "");
    }
    for (int d = 0; d < directories; ++d)
        EXPECT_TRUE(exists(format(R"(C:\D%d\FILE7)", d))) << d;

    // The first ones' names are no longer kept; they must still follow the changes.
    for (const int d : {0, 1, directories - 1}) {
        this_machine().write(format(R"(C:\d%d\Late)", d), "");
        std::filesystem::remove(this_machine().host(format(R"(C:\d%d\File7)", d)));
        EXPECT_TRUE(exists(format(R"(C:\D%d\LATE)", d))) << d;
        EXPECT_FALSE(exists(format(R"(C:\D%d\FILE7)", d))) << d;
    }
}

TEST(path, wildcards_follow_the_dos_rules) {
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"*.*", "readme", true},    {"*.*", "a.b.c", true}, {"*.TXT", "a.b.txt", true},
        {"*.txt", "a.txt2", false}, {"a*.", "abc", true},   {"a*.", "abc.d", false},
        {"a??.t", "ab.t", true},    {"a?", "abc", false},   {"a?c", "a.c", false},
        {"ab.*", "ab", true},       {"ab.*", "abc", false}, {"*b*b*c", "abbbbd", false},
    };
    for (const auto& [pattern, name, expected] : cases)
        EXPECT_EQ(matches_wildcards(pattern, name), expected) << pattern << ' ' << name;
}

TEST(path, plugins_are_found_on_the_registrys_search_path_and_nowhere_else) {
    ASSERT_EQ(write_registry(user_environment_key, "PATH", R"(C:\lib)"), OS_OK);
    ASSERT_EQ(write_registry(system_environment_key, "Path", R"(C:\none)"), OS_OK);
    // The refused value must not replace C:\none, which the joined path still shows in front of
    // the user's C:\lib.
    EXPECT_EQ(write_registry(system_environment_key, "path", "a\n[b]"), OS_ERR_INVALID_PARAMETER);
    EXPECT_EQ(environment_variable("path"), R"(C:\none;C:\lib)");
    EXPECT_FALSE(set_environment_variable("Path", "/usr/bin"));
    EXPECT_EQ(environment_variable("PATH"), R"(C:\none;C:\lib)");
    EXPECT_TRUE(set_environment_variable("QV_NOTE", "set"));
    EXPECT_EQ(environment_variable("qv_note"), "set");
    for (const char* path : {R"(C:\lib\sample.dll)", R"(C:\lib\sub\other.dll)"})
        this_machine().copy_in(test::built("tests/platform/libsample_plugin.so"), path);

    ry_library library;
    ry_function function;
    // A name with a folder in it is refused, and OTHER is not found because the search does not go
    // down into C:\lib\sub.
    EXPECT_EQ(RyLoadDLL("sub/other", &library), OS_ERR_INVALID_NAME);
    EXPECT_EQ(RyLoadDLL("OTHER", &library), OS_ERR_LIBRARY_NOT_FOUND);
    ASSERT_EQ(RyLoadDLL("SAMPLE", &library), OS_OK);
    EXPECT_EQ(RyLoadDLLFunction(library, "NONE", &function), OS_ERR_FUNCTION_NOT_FOUND);
    ASSERT_EQ(RyLoadDLLFunction(library, "SAMPLE_ANSWER", &function), OS_OK);
    EXPECT_EQ(reinterpret_cast<int (*)()>(function)(), 42);
    EXPECT_EQ(RyFreeDLL(library), OS_OK);
}

}  // namespace
