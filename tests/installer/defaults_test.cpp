/*
 * Merges a package's ini file with the server's qv.ini on a scripted machine and checks the return
 * codes, the console text and the file that results. The fixture lays out two packages, and
 * read_for takes a product through fixed steps: choose it, set its words, reset the run, read the
 * package, read qv.ini, merge. Tests that write or drop sections call read_for first, because
 * those calls work on the choice and the run it leaves in process-wide state. The last two tests
 * use no disk and check how products map to words, sections and names.
 */
#include <gmock/gmock.h>

#include "common/console/messages.h"
#include "common/scripted_console.h"
#include "installer/products/defaults.h"
#include "installer/products/state.h"
#include "platform/path.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::HasSubstr;
using testing::Not;

constexpr const char* qv_ini = "C:\\qv\\qv.ini";

std::string date_text(const os_date& date) {
    char text[OS_DATE_TEXT_SIZE];
    OS_date_to_str(&date, text);
    return text;
}

std::string today() {
    os_date date;
    OS_get_date(&date);
    return date_text(date);
}

// A day long ago, in the locale's form, which the test's machine sets.
std::string long_ago_text() {
    // The century and the year are separate fields: 19 and 95 make 1995, followed by month and
    // day.
    return date_text({19, 95, 1, 2});
}

struct defaults : scripted_console {
    const machine& disk = this_machine();

    void SetUp() override {
        scripted_console::SetUp();
        // The release 03.10, the comment and the timeout of 30 differ from what the tests put in
        // qv.ini, so a value in the result tells which file it came from.
        disk.write("C:\\qv\\install\\rymail.ini",
                   "[QVSERVER]\r\n    version = 03.10\r\n    comment = New release\r\n"
                   "[MAIL]\r\n    prep_mail_timeout = 30\r\n    version = 03.10\r\n");
        disk.write("C:\\qv\\install\\ryupgrad.ini", "[QVSERVER]\r\n    version = 03.10\r\n");
        // The installer names its packages by relative paths such as install/rycal.ini, so they
        // are found only from this directory.
        ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
        reset_run();
    }

    // A run of the product as far as the merge, on the server's qv.ini.
    int read_for(inst_product code) {
        // The choice and its package code must be set before the package is read, because
        // read_product_defaults finds its file through them.
        choice().product = code;
        product_set_flags(code);
        reset_run();
        if (const int rc = read_product_defaults(); rc != 0)
            return rc;
        // A result other than 0, such as installed_missing, is handed on without a merge, since
        // there are no server values to merge.
        const int rc = read_installed_qvini();
        if (rc == 0)
            merge_installed_values();
        return rc;
    }
};

TEST_F(defaults, tell_a_first_installation_from_a_server_whose_qvini_cannot_be_read) {
    EXPECT_EQ(read_for(product::mail), installed_missing);
    // A directory in the file's place exists but cannot be read as a file, which sets this case
    // apart from the missing one.
    disk.make_directory(qv_ini);
    EXPECT_EQ(read_for(product::mail), installed_unreadable);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Unable to read C:/qv/qv.ini"));

    product_set_flags(product::calendar);
    EXPECT_EQ(read_product_defaults(), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: File install/rycal.ini not found, unable to install.\n"
                                   "Please add the Quillmarsh Server Platform Pack"));
    // Three kinds of damage: no section at all, the product's own section without [QVSERVER], and
    // [QVSERVER] without a version. A package is accepted only if its [QVSERVER] gives a release.
    for (const char* damaged : {"\x01\x02garbage\r\n", "[CALENDAR]\r\n    version = 03.10\r\n",
                                "[QVSERVER]\r\n    comment = no release\r\n"}) {
        disk.write("C:\\qv\\install\\rycal.ini", damaged);
        EXPECT_EQ(read_product_defaults(), 1) << damaged;
        EXPECT_THAT(shown(),
                    HasSubstr("ERROR: File install/rycal.ini is damaged, unable to install."));
    }
}

TEST_F(defaults, refuse_releases_that_the_package_cannot_install_over) {
    // The field read is the result expected of read_for, release that of check_installed_release.
    // Where read is not 0, release is not looked at.
    struct release_case {
        const char* version;
        inst_product code;
        int read, release;
        const char* message;
    };
    const std::string newer = "ERROR: This installation program can be used only in\n"
                              "ERROR: Quillmarsh server version 3.0 or later.\n";
    const std::string only_22 =
        "ERROR: Upgrade can be done only on Quillmarsh server version 2.2\n";
    for (const release_case& c : {
             // Releases can be refused at two stages. For mail, 02.01 and 01.50 already fail in
             // the read, and the message repeats the release found without its leading zero, so
             // 01.50 is shown as 1.50. Release 02.20 passes the read but fails the later check,
             // while upgrade_22 accepts 02.20 and refuses both 02.10 and 03.00.
             release_case{"02.01", product::mail, 1, 1,
                          "ERROR: Unable to install to a server that is older than 2.01.\n\n"},
             release_case{"01.50", product::mail, 1, 1,
                          "ERROR: Unable to install to a server that is older than 1.50.\n\n"},
             release_case{"02.20", product::mail, 0, 1, newer.c_str()},
             release_case{"02.20", product::upgrade_22, 0, 0, ""},
             release_case{"03.00", product::upgrade_22, 0, 1, only_22.c_str()},
             release_case{"02.10", product::upgrade_22, 0, 1, only_22.c_str()},
             release_case{"03.00", product::mail, 0, 0, ""},
         }) {
        disk.write(qv_ini, std::string("[QVSERVER]\r\n    version = ") + c.version + "\r\n");
        EXPECT_EQ(read_for(c.code), c.read) << c.version;
        if (c.read == 0) {
            EXPECT_EQ(check_installed_release(c.code), c.release) << c.version;
        }
        // Taking the text also empties it for the next case. The comparison is exact, so an
        // accepted release must print nothing.
        EXPECT_EQ(shown(), c.message) << c.version;
    }
}

TEST_F(defaults, keep_the_servers_values_and_stamp_the_release) {
    // The old comment and the old release stand in both sections, while the package has a comment
    // only for [QVSERVER]. The timeout of 99 competes with the package's 30, and options is a
    // value the package does not have.
    disk.write(qv_ini, "[QVSERVER]\r\n    version = 03.00\r\n    comment = Old\r\n"
                       "    computer_name = SERVER1\r\n    installed = " +
                           long_ago_text() +
                           "\r\n"
                           "[MAIL]\r\n    prep_mail_timeout = 99\r\n    options = KEEP\r\n"
                           "    version = 03.00\r\n    comment = Old\r\n");
    ASSERT_EQ(read_for(product::mail), 0);
    ASSERT_EQ(update_product_sections(), 0);
    const std::string written = disk.read(qv_ini);
    EXPECT_THAT(written, HasSubstr("computer_name = SERVER1"));
    EXPECT_THAT(written, HasSubstr("prep_mail_timeout = 99"));
    EXPECT_THAT(written, HasSubstr("options = KEEP"));
    EXPECT_THAT(written, HasSubstr("updated = " + today()));
    // The search covers the whole file, so the old comment must be gone from [MAIL] too, although
    // the package brings no new one for it.
    EXPECT_THAT(written, Not(HasSubstr("Old")));
    EXPECT_THAT(written, HasSubstr("comment = New release"));
    EXPECT_THAT(written, Not(HasSubstr("03.00")));
}

TEST_F(defaults, stamp_installed_first_and_updated_after) {
    disk.write("C:\\qv\\install\\rystore.ini", "[QVSERVER]\r\n    version = 03.10\r\n"
                                               "[STORAGE]\r\n    max_storage_processes = 4\r\n");
    // Without a [STORAGE] section on the server this counts as a first installation, so the date
    // goes under installed.
    disk.write(qv_ini, "[QVSERVER]\r\n    version = 03.00\r\n");
    ASSERT_EQ(read_for(product::forum_storage), 0);
    ASSERT_EQ(update_product_sections(), 0);
    // The section's heading is part of the text sought, so the date must be the section's first
    // line, ahead of the package's own values.
    EXPECT_THAT(disk.read(qv_ini), HasSubstr("[STORAGE]\r\n    installed = " + today()));

    disk.write(qv_ini, "[QVSERVER]\r\n    version = 03.00\r\n"
                       "[STORAGE]\r\n    installed = " +
                           long_ago_text() + "\r\n");
    // read_for resets the run, so the second merge starts from the file just written and not from
    // the records of the first.
    ASSERT_EQ(read_for(product::forum_storage), 0);
    ASSERT_EQ(update_product_sections(), 0);
    EXPECT_THAT(disk.read(qv_ini), HasSubstr("[STORAGE]\r\n    installed = " + long_ago_text() +
                                             "\r\n"
                                             "    updated = " +
                                             today()));
}

TEST_F(defaults, take_only_three_x400_values_for_the_gateway) {
    disk.write("C:\\qv\\install\\ryx400.ini",
               "[QVSERVER]\r\n    version = 03.10\r\n[X400]\r\n    transport_path = !new\r\n"
               "    options = NEWOPTS\r\n");
    disk.write(qv_ini, "[QVSERVER]\r\n    version = 03.00\r\n[X400]\r\n    options = ABCDEFG\r\n"
                       "    gw_timeout = 77\r\n    comment = AB\r\n    transport_path = !old\r\n");
    ASSERT_EQ(read_for(product::x400), 0);
    const common::qvini_x400& x400 = current_run().records.x400;
    // The first four characters are the server's and the rest the package's: ABCD from ABCDEFG,
    // then PTS from NEWOPTS. The timeout and the comment are also the server's, but the path is
    // the package's.
    EXPECT_STREQ(x400.options, "ABCDPTS");
    EXPECT_EQ(x400.gw_timeout, 77);
    EXPECT_STREQ(x400.transport_path, "!new");
    EXPECT_STREQ(x400.comment, "AB");
}

TEST_F(defaults, fail_when_qvini_cannot_be_written) {
    disk.write(qv_ini, "[QVSERVER]\r\n    version = 03.00\r\n");
    ASSERT_EQ(read_for(product::mail), 0);
    // The permission is taken away only after read_for, so that the reading succeeds and just the
    // writing fails.
    std::filesystem::permissions(disk.host(qv_ini), std::filesystem::perms::owner_read);
    EXPECT_EQ(update_product_sections(), 1);
    EXPECT_EQ(upgrade_sections(common::qvini_section::qvserver), 1);
    common::msg_print("\n");
    EXPECT_THAT(shown(), testing::ContainsRegex("Failed to update C:/qv/qv.ini, status = [1-9].*"
                                                "Failed to upgrade C:/qv/qv.ini, status = [1-9]"));
    // A failed update must leave the file as it was, byte for byte.
    EXPECT_EQ(disk.read(qv_ini), "[QVSERVER]\r\n    version = 03.00\r\n");
}

TEST_F(defaults, drop_the_products_section_and_only_that) {
    disk.write(qv_ini, "[QVSERVER]\r\n    version = 03.00\r\n[MAIL]\r\n    options = A\r\n"
                       "[STORAGE]\r\n    options = B\r\n");
    ASSERT_EQ(read_for(product::mail), 0);
    drop_product_section();
    EXPECT_EQ(disk.read(qv_ini),
              "[QVSERVER]\r\n    version = 03.00\r\n[STORAGE]\r\n    options = B\r\n");
    // With true the file itself goes, even though another product's section is still in it.
    drop_product_section(true);
    EXPECT_FALSE(disk.exists(qv_ini));
}

TEST(product_sections, follow_the_first_rule_that_fits) {
    using common::qvini_section_mask;
    namespace section = common::qvini_section;
    // The field install is the section for the words alone, drop the one given when the second
    // argument is true.
    struct section_case {
        inst_service_flags words;
        qvini_section_mask install, drop;
    };
    for (const section_case& c : {
             // Library comes before mail, and the sections are not combined. Storage together with
             // directory is installed into [STORAGE] but drops nothing, whereas mail together with
             // directory still drops [MAIL]. Fax, x400, directory and flow have no section here
             // and give 0.
             section_case{{word1::library | word1::mail, 0}, section::library, section::library},
             section_case{{word1::forum_storage | word1::directory, 0}, section::storage, 0},
             section_case{{word1::forum_storage, 0}, section::storage, section::storage},
             section_case{{word1::mail | word1::directory, 0}, section::mail, section::mail},
             section_case{{0, word2::forum_enterprise},
                          section::forum_replicator,
                          section::forum_replicator},
             section_case{{0, word2::fax | word2::x400}, 0, 0},
             section_case{{word1::directory, 0}, 0, 0},
             section_case{{word1::flow, 0}, 0, 0},
         }) {
        EXPECT_EQ(product_section(c.words), c.install) << c.words.word_1 << ' ' << c.words.word_2;
        EXPECT_EQ(product_section(c.words, true), c.drop) << c.words.word_1;
    }
}

TEST(products, have_their_names_packages_and_words) {
    EXPECT_EQ(product_name(product::dunvik_fax, true), "VexaMail Fax Gateway (Dunvik 30)\n");
    for (const inst_product unknown : {1, 29, 99, -1})
        EXPECT_EQ(product_name(unknown), "Unknown Quillmarsh package");
    // Despite its name this is a known code, with a name and a package of its own, unlike the
    // codes above.
    EXPECT_EQ(product_name(product::unknown_22), "Unknown Quillmarsh 2.2 Product");
    EXPECT_EQ(product_package_code(product::unknown_22), "ry22pkg");
    EXPECT_EQ(product_package_code(6), "");

    product_set_flags(product::forum_storage);
    EXPECT_EQ(choice().package_code, "rystore");
    EXPECT_EQ(choice().words.word_1, word1::forum_storage);
    // A product that no menu offers still brings its own package; a code of no product only
    // clears the words.
    product_set_flags(product::platform_pack);
    EXPECT_EQ(choice().words.word_1, 0U);
    EXPECT_EQ(choice().package_code, "ryplpack");
    product_set_flags(product::forum_storage);
    // The package code is not cleared along with the words, so it remains that of the product set
    // before.
    product_set_flags(29);
    EXPECT_EQ(choice().words.word_1, 0U);
    EXPECT_EQ(choice().package_code, "rystore");
    product_set_flags(product::remote);
    EXPECT_EQ(choice().words.word_2, word2::remote);
    EXPECT_EQ(choice().package_code, "ryremote");
}

}  // namespace
}  // namespace qv::test
