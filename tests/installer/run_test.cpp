/*
 * Drives whole installer runs, and some of their dialogs and steps alone, with answers typed
 * ahead, and checks the result, the screen and the files left on the test machine. run_of sets the
 * product, the mode and the product's flags before it calls install_run; a test that calls a step
 * directly has to prepare the same state itself. Results are 0 for done, 1 for refused and -1 for
 * left by the administrator. The number of Enters in a key string decides which question the last
 * key meets, so a new question in the dialogs shifts these strings. The drive and the network
 * software are global and are put back by the tests that change them.
 */
#include <gmock/gmock.h>

#include <quillmarsh/os.h>

#include "base/text.h"
#include "common/environment/network.h"
#include "common/scripted_console.h"
#include "installer/directory/records.h"
#include "installer/first_installation.h"
#include "installer/products/state.h"
#include "installer/run.h"
#include "platform/environment.h"
#include "platform/path.h"
#include "support/network.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;
namespace section = common::qvini_section;

// The runs that end before the directory is needed, on a server with the packages in place.
struct run : scripted_console {
    const machine& disk = this_machine();

    // Each package file gives version 3.10, and custom.def is the source of the server's
    // custom.ini. Tests remove or replace single files of this set to provoke one failure at a
    // time.
    void SetUp() override {
        scripted_console::SetUp();
        for (const char* package : {"rymail", "rycal", "ryflow", "rydepdir", "ryforum"})
            disk.write(std::string("C:\\qv\\install\\") + package + ".ini",
                       "[QVSERVER]\r\n    version = 03.10\r\n");
        disk.write("C:\\qv\\custom.def", "[CUSTOM]\r\n");
        put_on_network(disk);
        ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
    }

    // The keys must be in the input before install_run starts to ask. Without keys the run is
    // expected to end before its first question, or to ask none.
    int run_of(inst_product code, inst_mode mode, std::string_view keys = {}) {
        type(keys);
        choice().product = code;
        choice().mode = mode;
        product_set_flags(code);
        return install_run();
    }
};

TEST_F(run, ends_a_first_installation_at_each_escape_with_nothing_written) {
    // The level, the protocol, three numbers, the description, the drive, the cache, the alerts
    // and the number of users; escape at each is "not done", and leaves no qv.ini.
    const std::string answers[] = {"\r", "1\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r", "\r"};
    // Each pass answers one question more than the last before it escapes. With escape_at 2 the
    // keys are Enter, 1 with Enter, and then escape at the third question.
    for (std::size_t escape_at = 0; escape_at < std::size(answers); ++escape_at) {
        std::string keys;
        for (std::size_t answer = 0; answer < escape_at; ++answer)
            keys += answers[answer];
        EXPECT_EQ(run_of(product::mail, mode_install, keys + "\x1b"), -1) << escape_at;
        EXPECT_FALSE(disk.exists("C:\\qv\\qv.ini")) << escape_at;
        // The directories may be made, but no database in them.
        EXPECT_TRUE(!disk.exists("C:\\qv\\database") || disk.list("C:\\qv\\database").empty())
            << escape_at;
    }
    // The network file is still as the fixture put it, although a protocol was chosen in most
    // passes.
    EXPECT_EQ(disk.read("C:\\qv\\ry.ini"), "[TRANSPORT]\r\n1=NB,,0\r\n");
    EXPECT_THAT(shown(), HasSubstr("Address of this machine is SERVER1\n"));
}

TEST_F(run, refuses_what_a_new_server_cannot_have) {
    EXPECT_EQ(run_of(product::mail, mode_remove), 1);
    EXPECT_THAT(shown(),
                HasSubstr("ERROR: No Quillmarsh services installed, unable to remove or update."));
    // Each refusal comes at a point of its own: the forum after the level is given, the flow
    // product before any key is read, and the calendar after its third answer.
    EXPECT_EQ(run_of(product::forum, mode_install, "W\r"), 1);
    EXPECT_THAT(shown(), HasSubstr("Unable to install VexaForum before VexaForum Storage Server.\n"
                                   "ERROR: Please install first VexaForum Storage Server.\n"));
    EXPECT_EQ(run_of(product::flow, mode_install), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Please install VexaMail first.\n"));
    EXPECT_EQ(run_of(product::calendar, mode_install, "D\r1\rN\r"), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Please install Quillmarsh Department Option first.\n"));
    // A custom.ini that is already there belongs to the administrator. The nine answers lead to
    // the last question, where escape ends the run with that file unchanged.
    disk.write("C:\\qv\\custom.ini", "mine");
    std::filesystem::remove(disk.host("C:\\qv\\custom.def"));
    EXPECT_EQ(run_of(product::mail, mode_install, "\r1\r\r\r\r\r\r\r\r\x1b"), -1);
    EXPECT_EQ(disk.read("C:\\qv\\custom.ini"), "mine");
    EXPECT_FALSE(disk.exists("C:\\qv\\qv.ini"));
}

TEST_F(run, refuses_a_first_installation_of_what_needs_a_service_first) {
    const std::string no_services = "ERROR: Unable to install this product to a server where\n"
                                    "ERROR: no Quillmarsh services are installed.\n";
    // The first four are refused before any question, so they need no keys. The remote option is
    // refused only once the level has been answered.
    const std::tuple<inst_product, const char*, std::string> cases[] = {
        {product::x400_netconf, "", no_services},
        {product::free_text, "", no_services},
        {product::enterprise_directory, "", no_services},
        {product::software_update, "", no_services},
        {product::remote, "W\r",
         "\nUnable to install Remote Option before VexaMail or VexaForum.\n"
         "ERROR: Please install first VexaMail or VexaForum.\n\n"},
    };
    for (const auto& [code, keys, message] : cases) {
        // The dialogs are called directly here, so every row has to reset the run and set choice
        // and flags itself. Otherwise the answers of the row before would still stand.
        reset_run();
        type(keys);
        choice().product = code;
        choice().mode = mode_install;
        product_set_flags(code);
        EXPECT_EQ(first_installation_dialogs(), 1) << code;
        // Matching the end of the screen shows that nothing more was asked or printed after the
        // refusal.
        EXPECT_THAT(shown(), testing::EndsWith(message)) << code;
    }
}

TEST_F(run, asks_again_for_a_database_drive_that_is_not_there_and_needs_custom_ini) {
    // Six answers lead to the drive, the seventh question. Q: is refused there and the drive asked
    // again, and the escape meets that second asking.
    EXPECT_EQ(run_of(product::mail, mode_install, "\r1\r\r\r\r\rQ:\r\x1b"), -1);
    EXPECT_THAT(shown(), HasSubstr("\nERROR: Failed to access drive Q:.\n"
                                   "Please check the existence of drive Q:.\n"));

    // Without custom.ini, the server takes a copy of custom.def.
    const std::string all_answers = "\r1\r\r\r\r\r\r\r\r\r";
    std::filesystem::remove(disk.host("C:\\qv\\custom.def"));
    EXPECT_EQ(run_of(product::mail, mode_install, all_answers), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: File custom.def not found.\n"));
    // A directory of that name is found but cannot be copied, which tells a failed copy from a
    // missing file.
    disk.make_directory("C:\\qv\\custom.def");
    EXPECT_EQ(run_of(product::mail, mode_install, all_answers), 1);
    EXPECT_THAT(shown(),
                HasSubstr("ERROR: File copying from custom.def to custom.ini failed, osrc = "));
    // The copy comes before qv.ini is written, so a failure here leaves no half-installed server
    // behind.
    EXPECT_FALSE(disk.exists("C:\\qv\\qv.ini"));
    EXPECT_FALSE(disk.exists("C:\\qv\\custom.ini"));
}

TEST_F(run, asks_before_it_installs_again_or_removes_what_is_not_there) {
    // The MAIL section is what makes mail count as installed. Calendar has none, so its removal is
    // turned down without a question.
    disk.write("C:\\qv\\qv.ini",
               "[QVSERVER]\r\n    version = 03.10\r\n[MAIL]\r\n    options = A\r\n");
    EXPECT_EQ(run_of(product::mail, mode_install, "N\r"), -1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Already installed.\n"));
    EXPECT_EQ(run_of(product::calendar, mode_remove), -1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Not installed. Unable to remove.\n"));
    EXPECT_EQ(run_of(product::calendar, mode_install, "\r"), 1);  // no qv install before 3.0
    // Version 2.20 lies below the 3.0 that an addition needs, and the run ends before it asks
    // anything.
    disk.write("C:\\qv\\qv.ini", "[QVSERVER]\r\n    version = 02.20\r\n");
    EXPECT_EQ(run_of(product::calendar, mode_install), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Quillmarsh server version 3.0 or later.\n"));
    disk.make_directory("C:\\qv\\broken");
    std::filesystem::remove(disk.host("C:\\qv\\qv.ini"));
    // A directory in place of qv.ini is there but cannot be read. The run must stop with an error
    // and not take the machine for a new server.
    disk.make_directory("C:\\qv\\qv.ini");
    EXPECT_EQ(run_of(product::mail, mode_install), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Unable to read C:/qv/qv.ini"));
}

TEST_F(run, says_why_it_has_no_network_protocol_to_offer) {
    // A row without content removes ry.ini altogether, which gives an error with status and
    // detail. An empty section and an unknown protocol end alike, since a protocol that cannot be
    // used is not offered.
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "ERROR: Unable to load the network protocols of ry.ini, status = 1, "
                       "detail = -6.\n"},
        {"[TRANSPORT]\r\n", "ERROR: No network protocol of ry.ini can be used.\n"},
        {"[TRANSPORT]\r\n1=NOSUCH\r\n", "ERROR: No network protocol of ry.ini can be used.\n"},
    };
    for (const auto& [content, message] : cases) {
        if (content)
            disk.write("C:\\qv\\ry.ini", *content);
        else
            std::filesystem::remove(disk.host("C:\\qv\\ry.ini"));
        EXPECT_EQ(run_of(product::mail, mode_install, "\r"), 1) << message;
        EXPECT_THAT(shown(), HasSubstr(message));
    }
    // The protocols come back with their file.
    put_on_network(disk);
    // The earlier failures are not remembered within the process: once the file is back, the
    // protocol can be chosen, and escape ends the run at the question after it.
    EXPECT_EQ(run_of(product::mail, mode_install, "\r1\r\x1b"), -1);
    EXPECT_THAT(shown(), HasSubstr("NB chosen\n"));
}

TEST_F(run, wants_room_on_the_installation_drive_only_for_what_takes_some) {
    // The host's /proc has no free space.
    std::filesystem::create_directory_symlink("/proc", disk.host("P:\\"));
    // This drive is global and outlives the test, so it is set back to C: at the end.
    installer::installer().drive = "P:";
    EXPECT_EQ(run_of(product::mail, mode_install), 1);
    EXPECT_THAT(shown(),
                HasSubstr("ERROR: Not enough disk space in P: - required 3000kB, left 0kB\n"));
    // VexaFlow brings no database of its own, and a removal frees room.
    const std::pair<inst_product, inst_mode> roomless[] = {{product::flow, mode_install},
                                                           {product::mail, mode_remove}};
    for (const auto& [code, mode] : roomless) {
        // Each run starts from the server's directory again, whatever directory the one before it
        // ended in.
        ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
        // Both still end with 1, for want of an installed service and not for want of room. Only
        // the missing disk space message tells the difference.
        EXPECT_EQ(run_of(code, mode), 1) << code;
        EXPECT_THAT(shown(), testing::Not(HasSubstr("Not enough disk space"))) << code;
    }
    installer::installer().drive = "C:";
}

TEST_F(run, takes_the_logon_account_as_typed_and_shows_no_password) {
    // Longer than a password field of fifteen characters, which would cut it unseen; its blanks
    // are hidden too.
    const std::string password = "a pass phrase of some forty characters";
    type("DOMAIN\\operator\r" + password + "\r");
    ASSERT_EQ(ask_logon_account(), 0);
    EXPECT_EQ(current_run().logon_user, "DOMAIN\\operator");
    EXPECT_EQ(current_run().logon_password, password);
    const std::string screen = shown();
    // One star is shown for each character typed, 38 here with the blanks included, so the whole
    // length was taken.
    EXPECT_THAT(screen, HasSubstr("Logon password : [" + std::string(password.size(), '*')));
    EXPECT_THAT(screen, testing::Not(HasSubstr("phrase")));
    // Escape at the password ends the question with -1 even though the user has been given.
    type("root\r\x1b");
    EXPECT_EQ(ask_logon_account(), -1);
}

TEST_F(run, keeps_the_questions_of_servers_on_other_networks) {
    std::string name;
    type("FS1\r");
    EXPECT_EQ(ask_netware_file_server(name), 0);
    EXPECT_EQ(name, "FS1");
    std::string drive;
    // Enter takes the drive that the field offers, A:.
    type("\r");
    EXPECT_EQ(ask_drive("Give the drive ", drive), 0);
    EXPECT_EQ(drive, "A:");

    // The configuration file is looked for on the drive as given, in its current directory.
    type("\r");
    EXPECT_EQ(ask_x400_configuration_drive(drive), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: X.400 configuration file A:copycnf.inp not found.\n"));
    disk.write("A:\\copycnf.inp", "");
    type("\r");
    EXPECT_EQ(ask_x400_configuration_drive(drive), 0);

    // Enter and y both confirm with 0. Only N brings the warning about the wrong drive, with 1,
    // while escape gives -1 and prints no warning.
    const std::tuple<const char*, int, bool> confirmations[] = {
        {"\r", 0, false}, {"y\r", 0, false}, {"N\r", 1, true}, {"\x1b", -1, false}};
    for (const auto& [keys, result, warned] : confirmations) {
        type(keys);
        EXPECT_EQ(ask_first_installation_confirmation(), result) << keys;
        // The search result is turned into a truth value and compared with the row's flag, so a
        // warning that appears where none belongs fails as well.
        EXPECT_EQ(shown().find("ERROR: You probably gave the wrong disk drive for Quillmarsh.") !=
                      std::string::npos,
                  warned)
            << keys;
    }

    // The checklist waits for a key at its end, and this is the one it gets.
    type("x");
    show_lan_manager_checklist();
    EXPECT_THAT(shown(), HasSubstr(" 2. You have logged in to LAN Manager with administrator "
                                   "privileges.\n NOTE: you have to add the NET LOGON with "
                                   "administrator\n       privileges to the OS/2 startup command "
                                   "file.\nPress any key when ready.\n"));
}

TEST_F(run, takes_a_computer_name_that_lan_manager_knows_or_sets_it_up_for_netware) {
    reset_run();
    common::qvini_qvserver& settings = server_settings();
    // LAN Manager: the name must be the one that the system reports.
    type("  other\r");
    EXPECT_EQ(ask_computer_name(false), 3);
    EXPECT_THAT(shown(), AllOf(HasSubstr("Give the NETBIOS computername of this server"),
                               HasSubstr("The name is SERVER1\n")));
    EXPECT_STREQ(settings.computer_name, "");
    // An empty answer is asked again within the same call. The name then matches without regard to
    // case and is stored in capitals.
    type("\rserver1\r");
    EXPECT_EQ(ask_computer_name(false), 0);
    EXPECT_STREQ(settings.computer_name, "SERVER1");

    // NetWare: CONFIG.SYS gets the name, and so does this process's environment.
    struct netware_case {
        bool has_config_sys;
        const char* told;
    };
    // Without CONFIG.SYS the administrator is told to add the line by hand, and the result is
    // still 0. With the file there, the line is written into it.
    for (const netware_case& c :
         {netware_case{false, "ERROR: Failed to modify file C:\\CONFIG.SYS.\n\n"
                              "Please add the following line to file C:\\CONFIG.SYS:\n"},
          netware_case{true, "Added the following line to file C:\\CONFIG.SYS:\n"}}) {
        if (c.has_config_sys)
            disk.write("C:\\CONFIG.SYS", "THREADS=64\r\n");
        // Emptied so that the second case has to store the name anew and cannot pass on what the
        // first one left.
        set_field(settings.computer_name, "");
        type("nwserver\r");
        EXPECT_EQ(ask_computer_name(true), 0);
        EXPECT_THAT(shown(), HasSubstr(std::string(c.told) +
                                       "    SET RYCOMPUTER=NWSERVER\n"
                                       "Please reboot this server after this installation.\n"));
        EXPECT_STREQ(settings.computer_name, "NWSERVER");
        EXPECT_EQ(platform::environment_variable("RYCOMPUTER"), "NWSERVER");
    }
    EXPECT_THAT(disk.read("C:\\CONFIG.SYS"), HasSubstr("SET RYCOMPUTER=NWSERVER\r\n"));
    char reported[OS_COMPUTER_NAME_SIZE] = {};
    // The system library reported SERVER1 before. It now gives the new name within this process,
    // so the rest of the run can use it ahead of the reboot.
    ASSERT_EQ(OS_get_my_computer_name(reported), OS_OK);
    EXPECT_STREQ(reported, "NWSERVER");
}

TEST_F(run, advises_a_server_that_joins_a_directory_after_its_network_step) {
    reset_run();
    choice().product = product::memo;
    product_set_flags(product::memo);
    // LAN Manager: only a server whose directory lives elsewhere is advised.
    EXPECT_EQ(install_network_step(), 0);
    EXPECT_EQ(current_run().advice_kind, advice::none);
    // A directory server's name in the settings marks the directory as living elsewhere. The same
    // step that gave no advice a moment ago now gives it.
    set_field(server_settings().directory_computer_name, "DIRSRV");
    current_run().directory.level = directory_level::workgroup;
    EXPECT_EQ(install_network_step(), 0);
    EXPECT_EQ(current_run().advice_kind, advice::join_directory);
    install_print_advice();
    EXPECT_THAT(shown(), AllOf(HasSubstr("Before you continue, do the following in the server "
                                         "DIRSRV:\n"),
                               HasSubstr("  RYGROUP in directory server DIRSRV\n"),
                               HasSubstr("- Restart all other Quillmarsh servers with VexaMail ")));

    // NetWare: the file server is named, and its command files written for the logon account.
    reset_run();
    // reset_run does not cover this global, which is why the test sets it back to LAN Manager at
    // its end. Until then every step below takes the NetWare path.
    common::network_software_type = common::network_software::netware;
    current_run().logon_user = "GATEWAYS";
    // NetWare adds a question for the file server, and escape there ends the step with -1. The
    // next call asks again and goes through.
    type("\x1b");
    EXPECT_EQ(install_network_step(), -1);
    type("FS1\r");
    EXPECT_EQ(install_network_step(), 0);
    EXPECT_EQ(current_run().advice_kind, advice::join_directory);
    // The command file is built from the file server's name just given, and the name of the .USR
    // file comes from the logon account.
    EXPECT_THAT(disk.read("C:\\qv\\setnovel.cmd"), HasSubstr("@MD \\\\FS1\\SYS\\QV\r\n"));
    EXPECT_TRUE(disk.exists("C:\\qv\\GATEWAYS.USR"));
    install_print_advice();
    const std::string advice = shown();
    EXPECT_THAT(advice, HasSubstr("- log into the NetWare file server FS1 as a supervisor\n"));
    // RYGROUP belongs to the LAN Manager advice seen above and must not turn up on NetWare.
    EXPECT_THAT(advice, Not(HasSubstr("RYGROUP")));
    // A server with its share, or one without mail, has nothing to set up.
    reset_run();
    // No keys are typed for the two calls that follow, so neither may ask for the file server.
    product_set_flags(product::calendar);
    EXPECT_EQ(install_network_step(), 0);
    product_set_flags(product::memo);
    set_field(server_settings().router_server_disk, "\\\\DIRSRV\\QVDISK\\");
    EXPECT_EQ(install_network_step(), 0);
    EXPECT_EQ(current_run().advice_kind, advice::none);
    common::network_software_type = common::network_software::lan_manager;
}

TEST(product_presence, follows_the_section_of_the_products_service) {
    struct presence_case {
        inst_product code;
        common::qvini_section_mask installed;
        bool installing, removing;
    };
    // Each row gives the sections found in qv.ini and whether the product then counts as present
    // for an installation and for a removal. Mail follows its section both ways. Flow, department
    // and software update are tried with the server section alone: they count as absent when
    // installing, so there is no question about installing again, and as present when removing, so
    // the removal is not turned down.
    for (const presence_case& c : {
             presence_case{product::mail, section::qvserver | section::mail, true, true},
             presence_case{product::mail, section::qvserver, false, false},
             presence_case{product::flow, section::qvserver, false, true},
             presence_case{product::department, section::qvserver, false, true},
             presence_case{product::software_update, section::qvserver, false, true},
             presence_case{product::forum_storage, section::storage, true, true},
             presence_case{product::x400_netconf, section::netconf, true, true},
             presence_case{product::forum_enterprise, section::forum_replicator, true, true},
             presence_case{product::dunvik_fax, section::fax, true, true},
             presence_case{product::free_text, section::library, false, false},
         }) {
        // The answer rests on two pieces of state, the flags of the product and the sections
        // installed, and both must be set before it is asked for.
        product_set_flags(c.code);
        current_run().installed_sections = c.installed;
        EXPECT_EQ(product_present(mode_install), c.installing) << c.code;
        EXPECT_EQ(product_present(mode_remove), c.removing) << c.code;
    }
}

}  // namespace
}  // namespace qv::test
