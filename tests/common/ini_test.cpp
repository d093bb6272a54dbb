/*
 * Runs the ini reader, the rewriter and the qvini records against files on the test machine. The
 * usual path is to put exact bytes into C:\qv.ini, call the code with a relative or empty name,
 * and compare what comes back. The rewriter also runs in child processes with a fault set at one
 * step after another. That one file is shared by the helpers and the tests, so its content must be
 * set before a check relies on it.
 */
#include <gmock/gmock.h>

#include "base/text.h"
#include "common/ini/ini_reader.h"
#include "common/ini/qvini.h"
#include "platform/file.h"
#include "platform/text_file.h"
#include "support/process.h"

namespace qv::test {
namespace {

using namespace common;
using namespace std::string_literals;
using testing::AnyOf;
using testing::ElementsAre;

std::string ini() {
    return this_machine().read("C:\\qv.ini");
}

void set_ini(std::string_view content) {
    this_machine().write("C:\\qv.ini", content);
}

// The callback supplies the whole section, header included. Its line feeds reach the file as CR
// LF, and it runs once for each B section found.
int rewrite_b() {
    constexpr std::string_view names[] = {"B"};
    return ini_rewrite_file("qv.ini", names, [](std::string& output, std::size_t) {
        output += "[B]\nnew\n";
        return 0;
    });
}

TEST(ini_reader, splits_key_lines_and_passes_over_what_it_does_not_know) {
    // A key ends at its first blank, so "two words=2" gives key 1 with value 2. The s suffix keeps
    // what follows the embedded nul.
    set_ini("one=before\n[A]\r\n \tONE  =  1 \r\n;two=comment\ntwo words=2\nthree\n\n"
            "one=" +
            std::string(250, 'x') + "[A]\ntwo=a\0b\xff\n[A] \none=no\n[a]\n[\n[A]\ntwo=last"s);
    std::vector<std::string> seen;
    const ini_section_row rows[] = {
        {"A", [&](ini_reader& reader) {
             constexpr std::string_view keys[] = {"one", "two"};
             // Six x's fill this field and leave no room for a nul, hence field_text below.
             char value[6];
             int key = 0;
             while ((key = ini_next_key(reader, keys, value)) >= ini_unknown_key)
                 seen.push_back(std::to_string(key) + ":" + std::string(field_text(value)));
             return key;
         }}};
    // Gets the names that have no row. Case and a trailing blank count, so "[a]" arrives as "a"
    // and "[A] " as "A]".
    const auto other = [&](ini_reader&, std::string_view name) {
        return seen.emplace_back(name), 0;
    };
    EXPECT_EQ(ini_read_file("qv.ini", rows, other), 0);
    EXPECT_THAT(seen, ElementsAre("0:1 ", "1:2", "-1:three", "-1:", "0:xxxxxx", "1:a", "A]", "a",
                                  "", "1:last"));
}

TEST(ini_reader, copies_the_current_line_as_far_as_it_fits_with_its_nul) {
    ini_reader reader{.unread = "a long line\r\n;a note\nnext"};
    ASSERT_EQ(ini_read_line(reader), 12);
    char small[7], large[20];
    // Seven bytes hold six characters and the nul. The line stays current, so the next copy starts
    // at its beginning again.
    EXPECT_EQ(ini_copy_line(reader, small), 7);
    EXPECT_STREQ(small, "a long");
    EXPECT_EQ(ini_copy_line(reader, large), 12);
    EXPECT_STREQ(large, "a long line");
    EXPECT_EQ(ini_copy_line(reader, {}), 0);
    ASSERT_EQ(ini_read_line(reader), 5);
    EXPECT_EQ(ini_copy_line(reader, large), 5);
    EXPECT_STREQ(large, "next");
}

TEST(ini_rewriter, changes_only_its_own_sections) {
    // None of this may pass for B's header or change by a byte, not even the "[B]" behind 131
    // other characters.
    const std::string foreign = ";note\n[BB]\n\0\xff\x1a\n"s + std::string(131, 'x') + "[B]\r\n" +
                                std::string(70000, 'y') + "\n";
    const std::pair<std::string, std::string> cases[] = {
        {foreign + "[B] \n;gone\nold\n[C]\nkept", foreign + "[B]\r\nnew\r\n[C]\nkept"},
        {"[B]\n[C]\n[B]\nold", "[B]\r\nnew\r\n[C]\n[B]\r\nnew\r\n"},
        {"[B]\n" + std::string(131, 'x') + "[C]\nold\n", "[B]\r\nnew\r\n"},
        {"[C]\nno line end", "[C]\nno line end\r\n[B]\r\nnew\r\n"},
    };
    for (const auto& [before, after] : cases) {
        set_ini(before);
        EXPECT_EQ(rewrite_b(), 0);
        EXPECT_EQ(ini(), after);
    }
    constexpr std::string_view names[] = {"C"};
    // A non-zero callback result gives 3 and leaves the file as the last case made it.
    EXPECT_EQ(ini_rewrite_file("qv.ini", names, [](std::string&, std::size_t) { return 1; }), 3);
    EXPECT_EQ(ini(), cases[3].second);
    EXPECT_THAT(this_machine().list("C:\\"), ElementsAre("qv.ini"));
}

TEST(ini_rewriter, leaves_the_old_file_or_the_new_whatever_fails) {
    const std::string before = "[A]\nkept\n[B]\nold\n", after = "[A]\nkept\n[B]\r\nnew\r\n";
    for (const fault_kind kind : {fault_kind::fail, fault_kind::disk_full, fault_kind::tear}) {
        int at = 1;
        // Moves the fault one step on each time. A run that ends with 0 has got past the last
        // step, so no count of steps is needed.
        for (;; ++at) {
            set_ini(before);
            const int code = process({.with_fault = fault{kind, at}}, [] {
                                 const int result = rewrite_b();
                                 // The rewrite must report failure exactly when the fault went
                                 // off.
                                 EXPECT_EQ(result != 0, disarm());
                                 return result;
                             }).wait();
            if (code == 0)
                break;
            ASSERT_THAT(code, AnyOf(3, killed));
            ASSERT_THAT(ini(), AnyOf(before, after));
            ASSERT_EQ(ini_restore_backup("qv.ini"), OS_OK);
            ASSERT_THAT(ini(), AnyOf(before, after));
            ASSERT_FALSE(this_machine().exists("C:\\qv.bup"));
        }
        EXPECT_GT(at, 1);
        EXPECT_EQ(ini(), after);
    }
}

TEST(qvini, tells_a_missing_file_from_an_unreadable_one) {
    // Starts away from zero to show that a failed read clears the record as well as the mask.
    qvini_mail mail{.prep_mail_timeout = 5};
    qvini_section_mask mask = qvini_section::mail;
    os_rc cause = OS_OK;
    EXPECT_EQ(qvini_read({}, mask, {&mail}, &cause), -1);
    EXPECT_TRUE(platform::is_missing_file(cause) && mask == 0 && mail.prep_mail_timeout == 0);
    EXPECT_EQ(qvini_write("C:\\absent\\qv.ini", qvini_section::mail, {&mail}), 2);

    set_ini("[FAX]\n");
    platform::file holder;
    ASSERT_EQ(holder.open("qv.ini", {.share = platform::rights::none}), OS_OK);
    // The failed read above cleared the mask, so it is set anew here.
    EXPECT_EQ(qvini_read({}, mask = qvini_section::mail, {&mail}, &cause), -1);
    EXPECT_FALSE(platform::is_missing_file(cause));
    EXPECT_EQ(qvini_write({}, qvini_section::mail, {&mail}), 2);
    // Must come before the permission change, or the open handle could still be what stops the
    // write.
    holder.close();
    permissions(this_machine().host("C:\\qv.ini"), std::filesystem::perms::owner_read);
    EXPECT_EQ(qvini_write({}, qvini_section::mail, {&mail}), 2);
    EXPECT_EQ(ini(), "[FAX]\n");
}

TEST(qvini, reproduces_a_file_with_every_section) {
    const std::string golden =
        platform::with_crlf(read_host_file(in_source("tests/common/golden_qv.ini")));
    this_machine().write("C:\\golden.ini", golden);
    qvini_records records;
    qvini_section_mask mask = qvini_section::all;
    ASSERT_EQ(qvini_read("golden.ini", mask, qvini_select(records, mask)), 0);
    EXPECT_EQ(mask, 0xFF3FU);
    EXPECT_EQ(field_text(records.qvserver.cluster_id).size(), 34U);
    EXPECT_EQ(records.directory.replication_periods[1].end.minute, 45);
    EXPECT_EQ(qvini_view(records, qvini_section::storage).updated->year, 96);
    EXPECT_EQ(qvini_view(records, qvini_section::forum).comment, nullptr);

    ASSERT_EQ(qvini_write({}, mask, qvini_select(records, mask)), 0);
    EXPECT_EQ(ini(), golden);
}

TEST(qvini, bounds_values_and_repeated_keys) {
    std::string text =
        "[DIRECTORY]\nversion=3.10\nnbr_of_replication_periods=6\nnode_name=123456789\n"
        "comment=" +
        std::string(200, 'c') + "\n[MAIL]\n[FAX]\ndunviks=x\n";
    for (const char* name : {"a", "b", "", "d", "e", "f"})
        text += "responsible = "s + name + "\n";
    set_ini(text);
    qvini_directory directory;
    qvini_forum forum;
    qvini_fax fax;
    // Bits 1, 5 and 8. The pointers follow the set bits from the lowest up: directory, forum, fax.
    // The file has no forum section, so 0x102 comes back.
    qvini_section_mask mask = 0x122;
    ASSERT_EQ(qvini_read({}, mask, {&directory, &forum, &fax}), 0);
    EXPECT_EQ(mask, 0x102U);
    EXPECT_TRUE(directory.version.major == 3 && directory.version.minor == 0);
    EXPECT_STREQ(directory.node_name, "12345678");
    EXPECT_EQ(std::strlen(directory.comment), 127U);
    directory.version.major = 9;
    // The null pointer skips directory: its bit drops out and the 9 stays.
    ASSERT_EQ(qvini_read({}, mask = 0x122, {nullptr, &forum, &fax}), 0);
    EXPECT_EQ(mask, 0x100U);
    EXPECT_EQ(directory.version.major, 9);

    // The part after the line break must not be written, or it would bring a [MAIL] line back.
    set_field(fax.comment, "one\n[MAIL]");
    ASSERT_EQ(qvini_write({}, 0x106, {&directory, qvini_remove, &fax}), 0);
    const auto lines_with = [written = ini()](std::string_view part) {
        return std::ranges::count_if(split(written, "\n"),
                                     [&](auto line) { return line.find(part) != line.npos; });
    };
    // The text asked for six periods and gave six responsible lines; four of each are kept.
    EXPECT_EQ(lines_with(" replication_periods = 00:00 00:00"), 4);
    EXPECT_EQ(lines_with("responsible"), 4);
    EXPECT_EQ(lines_with("[MAIL]"), 0);
    EXPECT_EQ(lines_with("trunk_prefix_char = \0\r"s), 1);
}

}  // namespace
}  // namespace qv::test
