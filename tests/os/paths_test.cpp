/*
 * Checks path splitting, drives, unique file names and dates against a simulated machine whose
 * files and settings the tests prepare through `this_machine()`. Results are compared as text or
 * byte for byte, and many buffers start with a marker so that an untouched output can be told from
 * an empty one. Tests that need another locale start a process on a machine of their own, because
 * the settings belong to the machine.
 */
#include <bit>
#include <gmock/gmock.h>

#include <quillmarsh/os.h>

#include "base/text.h"
#include "support/process.h"

using namespace qv;
using test::this_machine;

namespace {

TEST(paths, are_split_into_their_parts_and_joined_again) {
    this_machine().make_directory(R"(C:\qv)");
    // Expected parts are drive, directory, name and type, joined by bars. A "-" is the initial
    // content and means that the call left that part alone: "readme" empties the drive and the
    // directory but does not touch the type. The path of 132 characters leaves all four alone.
    const std::pair<std::string, const char*> cases[] = {
        {R"(C:\qv\install\ryserver.inp)", R"(C:|\qv\install|ryserver|inp)"},
        {"readme", "||readme|-"},
        {"/x.y.z", R"(|\|x.y|z)"},
        {R"(C:\qv\)", R"(C:|\qv|-|-)"},
        {"C:/", R"(C:|\|-|-)"},
        {std::string(132, 'x'), "-|-|-|-"},
    };
    // The pair is copied, which makes `path.data()` a writable buffer of its own.
    for (auto [path, expected] : cases) {
        char part[4][OS_PATH_SIZE] = {"-", "-", "-", "-"};
        OS_analyze_path(path.data(), part[0], part[1], part[2], part[3]);
        EXPECT_EQ(format("%s|%s|%s|%s", part[0], part[1], part[2], part[3]), expected);
    }

    char path[OS_PATH_SIZE] = "", drive[] = "C:", directory[] = R"(\qv)", name[] = "qv",
         type[] = "ini";
    // With an empty path the same call works the other way and joins the parts, so the path must
    // be emptied again before the second join.
    OS_analyze_path(path, drive, directory, name, type);
    EXPECT_STREQ(path, R"(C:\qv\qv.ini)");
    path[0] = '\0';
    OS_analyze_path(path, drive, nullptr, name, nullptr);
    EXPECT_STREQ(path, "C:qv");
}

TEST(drives, keep_their_own_directories_and_answer_for_themselves) {
    this_machine().configure("labels", "D", "A LABEL THAT IS LONG");
    this_machine().write(R"(D:\data\Smith.q)", "");
    char drive[3], label[OS_ENTRY_NAME_SIZE] = "untouched", path[OS_PATH_SIZE];
    // Changing the directory of D: does not make it the current drive. The directory is remembered
    // and takes effect once D: is selected further down.
    EXPECT_EQ(OS_chdir(R"(d:\data)"), OS_OK);
    OS_get_current_disk(drive);
    EXPECT_STREQ(drive, "C:");
    EXPECT_EQ(OS_chdir("none"), OS_FAILED);
    EXPECT_EQ(OS_set_current_disk("e"), OS_ERR_INVALID_DRIVE);
    EXPECT_EQ(OS_get_disk_label(label, "e"), 1);
    // Neither the missing drive nor the one without a label may write to the buffer.
    EXPECT_EQ(OS_get_disk_label(label, "c"), 0);
    EXPECT_STREQ(label, "untouched");

    EXPECT_EQ(OS_set_current_disk("d"), OS_OK);
    // The empty directory means the current one, now D:\data, where Smith.q is the file starting
    // with S.
    EXPECT_EQ(OS_prefix_file(path, "", 'S', nullptr), 0);
    EXPECT_STREQ(path, "Smith.q");
    EXPECT_EQ(OS_prefix_file(path, "", 'S', "x"), 1);
    EXPECT_EQ(OS_get_volume(label), OS_OK);
    // Only the first 13 of the label's 20 characters are kept, including the blank at the end.
    EXPECT_EQ(field_text(label), "A LABEL THAT ");
    EXPECT_GT(OS_get_free_disk_space(), 0u);
    const std::uint32_t unit = OS_get_disk_alloc_unit_size();
    EXPECT_TRUE(unit >= 512 && std::has_single_bit(unit)) << unit;
    EXPECT_EQ(OS_is_dir(R"(\DATA)"), 1);
    EXPECT_EQ(OS_is_dir("smith.q"), 0);
    EXPECT_EQ(OS_is_dir("none"), 0);
    std::filesystem::remove_all(this_machine().host("D:"));
    EXPECT_EQ(OS_get_free_disk_space(), 0u);
    EXPECT_EQ(OS_get_disk_alloc_unit_size(), 4096u) << "the usual unit of a drive that is gone";
}

TEST(unique_names, stay_unique_beyond_one_seconds_worth_and_can_be_made_permanent) {
    test::speed_up_clock(4);
    OS_create_dir("tmp");
    char path[OS_UNIQUE_PATH_SIZE], renamed[OS_UNIQUE_PATH_SIZE];
    for (int n = 0; n < 40; ++n) {
        // The type may be given with or without its dot; both forms must give the same single dot.
        ASSERT_EQ(OS_uniq_name(path, "tmp", '_', n % 2 ? "att" : ".att"), path);
        EXPECT_THAT(path, testing::MatchesRegex(R"(tmp\\_[0-9A-Y_]{7}\.att)"));
    }
    // Forty entries show that each name was created as a file and that none was handed out twice.
    EXPECT_EQ(this_machine().list(R"(C:\tmp)").size(), 40u);
    // What a temporary file holds came from the databases.
    EXPECT_EQ(std::filesystem::status(this_machine().host(format(R"(C:\%s)", path))).permissions(),
              std::filesystem::perms(0600));
    EXPECT_EQ(OS_uniq_name(path, "none", '_', nullptr), nullptr);
    EXPECT_EQ(OS_uniq_name(path, "tmp", '_', "toolong"), nullptr);

    os_handle file;
    uint32_t done;
    ASSERT_EQ(OS_make_and_open_temp_file(path, nullptr, '_', "q", &file, true), path);
    EXPECT_EQ(OS_write_file(file, "mine", 4, &done), OS_OK);
    OS_close_file(file);
    // Takes the name that differs from the temporary one only in its first character, so
    // `OS_untemp` has to choose another. The content read at the end shows that the file already
    // there was not the one returned.
    this_machine().write(format(R"(C:\S%s)", path + 1), "taken");
    ASSERT_EQ(OS_untemp(renamed, path, 'S'), 1);
    EXPECT_THAT(renamed, testing::MatchesRegex("S......A"));
    EXPECT_EQ(this_machine().read(format(R"(C:\%s)", renamed)), "mine");
}

TEST(dates, are_written_and_read_by_the_machines_locale) {
    const auto round_trip = [](std::string expected, std::int32_t country) {
        EXPECT_EQ(OS_get_countrycode(), country);
        const os_datetime when{{19, 94, 10, 21}, {14, 5}};
        char written[OS_DATETIME_TEXT_SIZE];
        OS_datetime_to_str(&when, written);
        EXPECT_EQ(written, expected);
        // The second form lacks the blank at index 10, as in "10/21/199414.05", and must read the
        // same.
        for (const std::string& form : {expected, std::string(expected).erase(10, 1)}) {
            os_datetime read;
            OS_str_to_datetime(form.c_str(), &read);
            EXPECT_EQ(std::memcmp(&read, &when, sizeof when), 0) << form;
        }
    };
    const std::tuple<const char*, const char*, const char*, std::int32_t> cases[] = {
        {"mdy", "/", "10/21/1994 14.05", 1},
        {"dmy", ".", "21.10.1994 14.05", 358},
        {"ymd", "-", "1994-10-21 14.05", 46}};
    for (const auto& [order, separator, text, country] : cases) {
        const test::machine machine = test::new_machine("OTHER");
        machine.configure("locale", "date_order", order);
        machine.configure("locale", "date_separator", separator);
        machine.configure("locale", "time_separator", ".");
        // Country 1 is not configured, so the first case also checks that it is the default.
        if (country != 1)
            machine.configure("locale", "country", std::to_string(country));
        EXPECT_EQ(test::process({.on = &machine}, round_trip, text, country).wait(), 0);
    }

    os_datetime read;
    char text[OS_DATETIME_TEXT_SIZE];
    // Years are taken as written, so 94 becomes 0094, and missing fields become zero. A value of
    // 255 is read without complaint but written with its last two digits, 55.
    for (const auto& [given, expected] : {std::pair{"1/2/94", "01/02/0094 00:00"},
                                          {"7/8", "07/08/0000 00:00"},
                                          {"255/255/99", "55/55/0099 00:00"}}) {
        OS_str_to_datetime(given, &read);
        OS_datetime_to_str(&read, text);
        EXPECT_STREQ(text, expected);
    }
}

TEST(dates, of_files_are_local_time_and_the_gmt_offset_ignores_summer) {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0", true);
    // Stays at one hour even when the test runs in summer, when the zone is two hours ahead.
    EXPECT_EQ(OS_get_gmt_diff(), 3600);
    this_machine().write(R"(C:\a.txt)", "");
    const os_datetime summer{{19, 94, 7, 1}, {14, 5}}, impossible{{19, 94, 2, 30}, {}};
    os_datetime read;
    EXPECT_EQ(OS_set_filedate("a.txt", &summer), OS_OK);
    EXPECT_EQ(OS_set_filedate("a.txt", &impossible), OS_ERR_INVALID_PARAMETER);
    // The copy keeps the date of its source, which also shows that the refused 30 February changed
    // nothing. The date is then found through a pattern.
    ASSERT_EQ(OS_copy_file("a.txt", "b.txt"), OS_OK);
    ASSERT_EQ(OS_get_filedate("b.*", &read), OS_OK);
    EXPECT_EQ(std::memcmp(&read, &summer, sizeof read), 0);
    EXPECT_EQ(OS_get_filedate("none", &read), OS_ERR_FILE_NOT_FOUND);
}

}  // namespace
