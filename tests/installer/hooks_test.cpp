/*
 * Calls the installer's hooks, its prompts and a few small name and country functions directly,
 * with the answers typed ahead on a scripted console. A hook gets a product and a mode, asks its
 * questions, fills its part of current_run().records and returns 0 to go on, 1 to stop or, at some
 * questions, -1 for escape. The keys have to stand in the order of the questions, because each
 * prompt takes the next ones from the same input. Reading the screen empties it, so each check
 * sees the output since the last one.
 */
#include <gmock/gmock.h>

#include "base/text.h"
#include "common/pack/tpack.h"
#include "common/scripted_console.h"
#include "installer/first_installation.h"
#include "installer/operations.h"
#include "installer/products/products.h"
#include "installer/products/prompts.h"
#include "installer/products/state.h"
#include "installer/server_checks.h"
#include "platform/path.h"
#include "support/process.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::HasSubstr;
using testing::Not;

// Ctrl+Backspace at the start of a field empties it.
constexpr std::string_view clear = "\x08";

// The limits themselves are tried: ABC and A2345678 just fit, A1 and the nine letters of ABCDEFGHI
// do not. Small letters are refused, not raised to capitals.
TEST(node_names, have_three_to_eight_capitals_and_digits_after_a_letter) {
    for (const char* valid : {"NODE12", "ABC", "A2345678"})
        EXPECT_TRUE(is_valid_node_name(valid)) << valid;
    for (const char* invalid : {"ab1", "A1", "1ABC", "ABCDEFGHI", "AB C", ""})
        EXPECT_FALSE(is_valid_node_name(invalid)) << invalid;
}

// The answer is put in capitals. Without a period in it, it is cut at the first blank and gets
// one, so memo gw becomes MEMO. and single becomes SINGLE. with the period. An answer that has its
// period already keeps all its words, and one that is empty or starts with a blank gets no period.
TEST(memo_gateway_names, keep_their_first_word_and_a_period) {
    const std::pair<const char*, const char*> cases[] = {
        {"memo gw", "MEMO."},     {"memo. gw", "MEMO. GW"}, {"single", "SINGLE."}, {"", ""},
        {" leading", " LEADING"},
    };
    for (const auto& [answer, name] : cases)
        EXPECT_EQ(memo_gateway_name(answer), name) << answer;
}

// Letters are matched in either case. An unknown code gives an empty text and unknown letters give
// 0, so neither lookup fails loudly.
TEST(countries, are_found_by_code_and_by_letters) {
    EXPECT_EQ(country_letters(358), "FI");
    EXPECT_EQ(country_letters(999), "");
    EXPECT_EQ(country_code_of("fi"), 358);
    EXPECT_EQ(country_code_of("XX"), 0);
    // The locale's country, which a process reads once.
    this_machine().configure("locale", "country", "46");
    // A child process does the reading, since this one may have read its locale before the setting
    // was changed. The lambda's result comes back as the exit status that wait returns.
    process reading([] { return locale_country_letters() == "SE" ? 0 : 2; });
    EXPECT_EQ(reading.wait(), 0);
}

struct prompts : scripted_console {};

// Each row first types a number that must be refused and then one that is taken. 9999999999 cut to
// 32 bits would be 1410065407, which lies inside the range, so the check has to come before any
// narrowing. The number of twenty digits does not fit even 64 bits. Text that is no number reads
// as 0 and passes where the range holds 0.
TEST_F(prompts, ask_again_for_a_number_outside_its_range_and_say_the_range) {
    const struct {
        std::string refused, taken;
        number_range range;
        std::int32_t value;
    } cases[] = {
        {"70000", "65535", {0, 0xFFFF}, 65535},
        {"9999999999", "2147483647", {0, INT32_MAX}, INT32_MAX},  // would wrap into the range
        {"99999999999999999999", "0", {0, INT32_MAX}, 0},
        {"-5", "x", {0, 9}, 0},  // no number is 0
        {"0", "16", {1, 16}, 16},
    };
    for (const auto& c : cases) {
        type(std::string(clear) + c.refused + "\r" + std::string(clear) + c.taken + "\r");
        // No range of the table holds -1, so a value that the prompt failed to store would show.
        std::int32_t value = -1;
        EXPECT_EQ(ask_number("N", 3, 20, value, c.range), 0) << c.refused;
        EXPECT_EQ(value, c.value) << c.refused;
        EXPECT_THAT(shown(), HasSubstr(format("ERROR: Give a number from %lld to %lld.\n",
                                              static_cast<long long>(c.range.least),
                                              static_cast<long long>(c.range.most))))
            << c.refused;
    }
    // The range ends at the largest number of that many digits, 999 for three. Ten digits would
    // reach 9999999999, past a 32-bit integer, so the end is held at INT32_MAX.
    EXPECT_EQ(digits_of(3).most, 999);
    EXPECT_EQ(digits_of(10).most, INT32_MAX);
}

// The hooks read and write the run's global state, which has to be fresh for each test.
struct hooks : scripted_console {
    void SetUp() override {
        scripted_console::SetUp();
        reset_run();
    }
};

TEST_F(hooks, ask_the_memo_gateway_and_the_remote_option_their_settings) {
    // The line length field now opens with 72 in it, so the typed 80 counts only if the field is
    // emptied first.
    current_run().records.memo.line_length = 72;
    type("N\r\r\x08"
         "80\rI\r\rmemo gw\r\r");
    EXPECT_EQ(hook_memo_gateway(product::memo, mode_install), 0);
    const common::qvini_memo& memo = current_run().records.memo;
    EXPECT_EQ(memo.outgoing_ascii_conv, 0);
    EXPECT_EQ(memo.incoming_ascii_conv, 1);
    EXPECT_EQ(memo.line_length, 80);
    EXPECT_STREQ(memo.session_shortnames, "IO");
    EXPECT_EQ(current_run().memo_gateway_name, "MEMO.");
    EXPECT_THAT(shown(), HasSubstr("START \"MEMO_IN\" X:\\WLIX\\BIN\\KORVEL.EXE\n"));

    // Escape at the user's name is the hook's answer; the other questions only fill the record.
    type("\x1b");
    EXPECT_EQ(hook_remote_option(product::remote, mode_install), -1);
    type("ADMIN\r1\r");
    EXPECT_EQ(hook_remote_option(product::remote, mode_install), 0);
    EXPECT_STREQ(current_run().records.remote.admin_user_name, "ADMIN");
    EXPECT_EQ(current_run().records.remote.shell, 1);
    // No port has been configured on this machine, so the hook has no line to ask about. It says
    // so and still returns 0.
    EXPECT_THAT(shown(), HasSubstr("ERROR: No com ports !"));
}

TEST_F(hooks, take_a_line_setting_for_each_port_that_the_remote_option_may_use) {
    for (const char* port : {"COM2", "COM3", "COM5"})
        this_machine().configure("devices", port, "/dev/null");
    type("ADMIN\r\r");
    type("Y\r" + std::string(clear) + "19200\r8\r\r2\r");  // COM2: no parity with 8 data bits
    type("N\r");                                           // COM3
    // Enter takes COM5 and its offered 9600. The 9, the x and the 3 are each refused and asked
    // again, which leaves 7 data bits, odd parity and 1 stop bit.
    type("\r\r9\r\rx\ro\r3\r\r");                          // COM5: the letters insist
    EXPECT_EQ(hook_remote_option(product::remote, mode_install), 0);
    const common::qvini_remote& remote = current_run().records.remote;
    // A setting reads port:speed,parity,data bits,stop bits.
    EXPECT_STREQ(remote.mode[0], "COM2:19200,N,8,2");
    // COM3 was declined and leaves no gap: the settings are packed from the front in the order of
    // the ports, and the next entry stays empty.
    EXPECT_STREQ(remote.mode[1], "COM5:9600,O,7,1");
    EXPECT_STREQ(remote.mode[2], "");
    const std::string screen = shown();
    EXPECT_THAT(screen, HasSubstr("Do you want to use COM3"));
    // COM1 is not among the configured devices, so it is never offered.
    EXPECT_THAT(screen, Not(HasSubstr("Do you want to use COM1")));
    EXPECT_THAT(screen, Not(HasSubstr("No com ports !")));
}

TEST_F(hooks, tell_how_a_remote_workstation_is_installed) {
    for (const auto& [code, service] : {std::pair{product::mail_workstation, "VexaMail"},
                                        std::pair{product::forum_workstation, "VexaForum"}}) {
        // The note ends by waiting for a key, which has to be in the input before the call.
        type("x");
        show_remote_workstation_note(code);
        const std::string name(service);
        EXPECT_THAT(shown(), HasSubstr("\n" + name +
                                       " Remote Workstation is installed from an\n"
                                       "installation diskette of its own and it is not\n"
                                       "included in the Quillmarsh Server Platform Pack.\n"
                                       "To install " +
                                       name +
                                       " Remote Workstation:\n"
                                       "  - exit this installation program\n"
                                       "  - insert the " +
                                       name +
                                       " Remote Workstation installation\n"
                                       "    diskette to drive A:\n"
                                       "  - change to diskette drive A:\n"
                                       "  - give command: install\n\n"
                                       "Press any key to return to the main menu.\n"))
            << name;
    }
}

TEST_F(hooks, let_the_administrator_stop_a_removal_or_a_cleanup) {
    // Both hooks are run through the same answers: Enter alone stops the removal with 1, and only
    // an explicit Y lets it go on with 0.
    const std::pair<int (*)(inst_product, inst_mode), inst_product> asking[] = {
        {hook_forum_storage_removal, product::forum_storage},
        {hook_forum_enterprise, product::forum_enterprise},
    };
    for (const auto& [hook, code] : asking) {
        type("\r");
        EXPECT_EQ(hook(code, mode_remove), 1) << code;
        type("Y\r");
        EXPECT_EQ(hook(code, mode_remove), 0) << code;
    }
    type("\r");
    // The cleanup goes on when Enter is pressed, unlike the upgrade warning and the netconf note
    // after it, which stop with 1.
    EXPECT_EQ(hook_cleanup(product::cleanup, mode_install), 0);
    type("\r");
    EXPECT_EQ(hook_upgrade_warning(product::upgrade_22, mode_install), 1);
    type("\r");
    EXPECT_EQ(hook_x400_netconf_note(product::x400_netconf, mode_install), 1);

    // Escape at these questions is a no, except at the forum replicator's, which tells them apart.
    using hook_call = int (*)(inst_product, inst_mode);
    const std::tuple<hook_call, inst_product, inst_mode, int> escaped[] = {
        {hook_forum_enterprise, product::forum_enterprise, mode_remove, -1},
        {hook_forum_storage_removal, product::forum_storage, mode_remove, 1},
        {hook_x400_netconf_note, product::x400_netconf, mode_install, 1},
        {hook_cleanup, product::cleanup, mode_install, 1},
        {hook_upgrade_warning, product::upgrade_22, mode_install, 1},
    };
    for (const auto& [call, code, mode, result] : escaped) {
        type("\x1b");
        EXPECT_EQ(call(code, mode), result) << code;
    }
}

TEST_F(hooks, leave_no_mta_script_behind_when_the_gateway_record_cannot_be_made) {
    const machine& disk = this_machine();
    disk.make_directory("C:\\qv\\install");
    ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
    const char* const scripts[] = {"plvvok1.inp", "plvvok2.inp", "plvvok3.inp", "plvvok3.log"};
    // Looks for the scripts and the log in the working directory, where the hook would leave them,
    // and not in the install directory.
    const auto none_left = [&] {
        return std::ranges::none_of(
            scripts, [&](const char* file) { return disk.exists(std::string("C:\\qv\\") + file); });
    };
    // Without the package's MTA commands.
    type("MTA1\r\r");
    EXPECT_EQ(hook_x400_gateway(product::x400, mode_install), 1);
    EXPECT_TRUE(none_left());

    // With them, but no MTA program to take them.
    disk.write("C:\\qv\\plvvok.txt", "list\r\n");
    // Packs the plain commands into the file that the hook expects among the package's files. The
    // first attempt failed for want of it. The second gets past that point and fails later, at the
    // MTA program, when there are scripts to clear away.
    ASSERT_EQ(common::tcrypt("plvvok.txt", "install/plvvok.t", false, false), 0);
    shown();
    type("MTA1\r\r");
    EXPECT_EQ(hook_x400_gateway(product::x400, mode_install), 1);
    EXPECT_THAT(shown(),
                testing::EndsWith("ERROR: Creating of VexaMail X.400 Gateway record on MTA "
                                  "failed.\nPlease check that MTA is properly "
                                  "installed.\n"));
    EXPECT_TRUE(none_left());
    // Clearing away must stop at the hook's own work files; the package's file is still needed for
    // another try.
    EXPECT_TRUE(disk.exists("C:\\qv\\install\\plvvok.t"));
}

TEST_F(hooks, clear_the_forum_expiration_on_install_and_ask_only_before_a_forum_removal) {
    // A time other than zero is set first, so that the zeros after the installation show that the
    // hook cleared it.
    current_run().records.forum.expiration_start_time = {7, 30};
    EXPECT_EQ(dir_hook_forum_removal(product::forum, 0, mode_install), 0);
    EXPECT_EQ(current_run().records.forum.expiration_start_time.hour, 0);
    EXPECT_EQ(current_run().records.forum.expiration_start_time.minute, 0);
    // Another product, or a mode other than removal, passes with 0. The empty screen below shows
    // that no question was asked on any of these calls.
    EXPECT_EQ(dir_hook_forum_removal(product::mail, 0, mode_remove), 0);
    EXPECT_EQ(dir_hook_forum_removal(product::forum, 0, inst_mode(2)), 0);
    EXPECT_EQ(shown(), "");

    type("\r");
    EXPECT_EQ(dir_hook_forum_removal(product::forum, 0, mode_remove), 1);
    // A printed text ends at its first line end, so no blank line comes before the question.
    EXPECT_THAT(shown(), HasSubstr("\nBefore removing VexaForum from a department,\n"
                                   "see Quillmarsh Administrator's Guide for more\n"
                                   "information about disconnecting forum server.\n"
                                   "Do you want to continue removing (Y/N)?"));
    type("Y\r");
    EXPECT_EQ(dir_hook_forum_removal(product::forum, 0, mode_remove), 0);
}

TEST_F(hooks, make_the_servers_temporary_folder_for_the_owner_alone_before_their_script) {
    const machine& disk = this_machine();
    // The script's %1 becomes the drive, so it asks for both C:\qv\lq and C:\qv\tq.
    disk.write("C:\\qv\\install\\ryserver.inp", "MKDIR %1\\qv\\lq %1\\qv\\tq\n");
    // The product's own script has to be there as well, but it may be empty, since only the shared
    // one makes folders.
    disk.write("C:\\qv\\install\\" + product_package_code(product::calendar) + ".inp", "");
    ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
    // The folder tq already exists when the script comes to its MKDIR, and this must not count as
    // a failure.
    EXPECT_EQ(do_product_scripts(product::calendar), 0);
    namespace fs = std::filesystem;
    // Access for the owner alone has to hold from the moment the folder is made. Had the script
    // made it, it would have the ordinary permissions that lq is compared with below.
    EXPECT_EQ(fs::status(disk.host("C:\\qv\\tq")).permissions(), fs::perms(0700));
    // What else the script makes is as it was.
    EXPECT_EQ(fs::status(disk.host("C:\\qv\\lq")).permissions(),
              fs::status(disk.host("C:\\qv")).permissions());
}

}  // namespace
}  // namespace qv::test
