/*
 * Drives the built installer with scripted keystrokes against simulated servers and checks what
 * each run prints and leaves on disk, in the directory database and in the service list. Answers
 * are typed blind in one string, a carriage return ending each, so a prompt added or dropped in
 * the installer shifts the answers after it. State carries over between the runs of one test: an
 * installation is the precondition of the next step, which makes the order of calls matter. The
 * workgroup tests use one server. The department tests add a second machine, which joins the first
 * over a directory served by a separate process. Other tests make writes, renames, scripts or
 * registration fail, or kill the installer, and then check that the server is still usable.
 */
#include <gmock/gmock.h>

#include <csignal>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "common/ini/qvini.h"
#include "installer/directory/connection.h"
#include "installer/products/products.h"
#include "installer_fixture.h"
#include "platform/registry.h"
#include "platform/service.h"
#include "support/terminal.h"

namespace qv::test {
namespace {

using namespace std::string_literals;
using namespace installer;
using testing::AllOf;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
namespace section = common::qvini_section;

// The banner texts keep their line end, because pass() matches them as a full line right after the
// dashed rule.
const std::string success = "Installation successfully done.\n";
const std::string removed = "Removal successfully done.\n";
// Leaves the banner and quits at the main menu.
const std::string then_quit = " q\r";

// The keys of a later installation that asks nothing of its own: the server's description is
// offered again, and kept.
std::string later(std::string_view menu, std::string_view own = {}) {
    // The added return answers the description prompt, so keys passed in `own` must stop just
    // before it. For example later("5\r1\r1\r") picks group 5, product 1 and install, then keeps
    // the description.
    return std::string(menu) + std::string(own) + "\r";
}

// Fixture for a single server. `sections` is filled by qv_ini() as a side effect, so it describes
// the file as of the latest call, and a check on it has to follow that call.
struct workgroup : testing::Test, installed_server {
    common::qvini_section_mask sections = 0;

    // Gives the test a server with the software unpacked but no product installed yet, which the
    // first-installation checks depend on.
    void SetUp() override { prepare(); }

    // Runs one pass and quits; the banner must read `outcome`.
    std::string pass(const std::string& keys, const std::string& outcome = success) {
        // The space at the start of then_quit dismisses the banner, and q then leaves the main
        // menu. Matching "-\n" before the outcome ties it to the line under the dashes, so the
        // same words elsewhere in the output do not count. A mismatch is reported with its keys
        // but does not stop the test.
        const std::string output = install(keys + then_quit);
        EXPECT_THAT(output, HasSubstr("-\n" + outcome)) << keys;
        return output;
    }
};

// One server's whole life, from the first product to the last removal. The steps build on each
// other: products go in after what they need and come out in an order that respects it, so a step
// cannot be moved or dropped without checking the ones after it.
TEST_F(workgroup, gets_every_product_of_the_menus_and_loses_them_all_again) {
    // The first product makes the directory and the databases.
    std::string output = pass(std::string(first_mail_at_workgroup));
    EXPECT_THAT(output, HasSubstr("This is the first Quillmarsh installation in this server.\n"));
    EXPECT_THAT(output, HasSubstr("Installing Quillmarsh Directory in this server, too.\n"));
    // ADMIN gets the built-in password, which the screen tells once.
    const std::string notice = "QV_ADMIN_PASSWORD is not set: the built-in password is used.\n";
    EXPECT_THAT(output, HasSubstr(notice));
    // Equal first and last positions mean one occurrence. The check above is needed with it, since
    // for a missing text both searches return npos and would agree too.
    EXPECT_EQ(output.find(notice), output.rfind(notice));
    EXPECT_THAT(output, HasSubstr("Creating database for Quillmarsh Directory...\n"
                                  "Creating database for VexaMail...\n"));
    // This call also sets `sections`, which the next line compares.
    common::qvini_records ini = qv_ini(sections);
    EXPECT_EQ(sections, unsigned(section::qvserver | section::mail));
    EXPECT_EQ(ini.qvserver.version.major, 3);
    EXPECT_STREQ(ini.qvserver.computer_name, "SERVER1");
    EXPECT_FALSE(std::string_view(ini.qvserver.computer_id).empty());
    EXPECT_THAT(log(), HasSubstr("Installed VexaMail Application Pack"));
    EXPECT_TRUE(service_registered());
    EXPECT_TRUE(server.exists("C:\\qv\\custom.ini"));
    EXPECT_TRUE(database_opens(word1::mail));
    EXPECT_TRUE(database_opens(word1::directory));
    // The databases hold the users' passwords: nobody but their owner may look into them, nor into
    // the temporary sets and files made from them.
    namespace fs = std::filesystem;
    // Modes are compared for equality, so a single group or other bit fails the check. Directories
    // need the execute bit to be entered, hence 0700 for them and 0600 for files.
    for (const char* folder : {"C:\\qv\\database", "C:\\qv\\tq"}) {
        const fs::path top = server.host(folder);
        EXPECT_EQ(fs::status(top).permissions(), fs::perms(0700)) << folder;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top))
            EXPECT_EQ(entry.status().permissions(), fs::perms(entry.is_directory() ? 0700 : 0600))
                << entry.path();
    }
    // The directory has to agree with qv.ini: the product bits are those of mail and of the
    // directory that came along with it, and one server is counted.
    directory_view view = directory();
    EXPECT_EQ(view.level, directory_level::workgroup);
    EXPECT_EQ(view.servers, 1);
    EXPECT_EQ(view.word_1, word1::mail | word1::directory);
    EXPECT_EQ(view.word_2, word2::server_defaults);
    EXPECT_TRUE(view.has_admin);

    // The other products, each after what it needs.
    pass(later("1\r2\r1\r", "MTA1\r\r\rFI\r\r\rORG\r\r"));  // X.400 gateway
    // Nothing in the keys gives a time-out, so 60 is the value the program fills in. It is checked
    // again after the software update, to show that the update keeps settings.
    EXPECT_EQ(qv_ini(sections).x400.gw_timeout, 60);
    EXPECT_STREQ(qv_ini(sections).x400.organization_name, "ORG");
    // Dunvik fax gateway, whose environment the program sets up once more as it ends.
    EXPECT_THAT(pass(later("1\r3\r1\r", "\r\r\rR\rN\rN\r+358-9-1\r\r")),
                AllOf(HasSubstr("[q ]\n\nInstalling Fax Gateway environment for Dunvik 30...\n"),
                      EndsWith("Fax Gateway environment for Dunvik 30 installed.\n")));
    // Port and speed were not typed either: both come from prompts answered with a bare return.
    EXPECT_EQ(server.read("C:\\qv\\fax\\dunvik1.com"), "port = COM1\r\nspeed = 19200\r\n");
    // Forum storage and forum in one program run: the server's own script runs for the first.
    output = pass(later("2\r1\r1\r") + " " + later("2\r2\r1\r"));
    // The space between the two key strings leaves the first banner within the same run. Equal
    // first and last positions then show that the server files were installed once for both
    // products, and the npos check rules out that they were not installed at all.
    const std::string server_files = "Installing Quillmarsh Server files";
    EXPECT_EQ(output.find(server_files), output.rfind(server_files));
    EXPECT_NE(output.find(server_files), std::string::npos);
    pass(later("3\r1\r1\r"));        // flow
    pass(later("4\r1\r1\r"));        // library
    pass(later("4\r2\r1\r"));        // free-text search
    pass(later("5\r1\r1\r"));        // calendar
    // The Department Option has no product list under it, so its keys are one menu answer shorter
    // than the others.
    output = pass(later("6\r1\r"));  // Department Option
    EXPECT_THAT(output, HasSubstr("Please do the following (in the presented order):\n"));
    EXPECT_TRUE(server.exists("C:\\qv\\lq"));
    // The level moves from workgroup to department here, which the enterprise products below come
    // after.
    EXPECT_EQ(directory().level, directory_level::department);
    pass(later("7\r1\r1\r", "M\rNODE12\r\r\r\r\r\r\r\r\rSERVER1\r"));  // enterprise directory
    pass(later("7\r2\r1\r", "SERVER1\r"));                             // forum enterprise

    // Read afresh, because `sections` still holds the result of an earlier call. Flow and the
    // enterprise directory add no section of their own to the expected set; they show up in the
    // directory's words below.
    ini = qv_ini(sections);
    EXPECT_EQ(sections,
              unsigned(section::qvserver | section::mail | section::x400 | section::fax |
                       section::storage | section::forum | section::library | section::freetext |
                       section::calendar | section::directory | section::forum_replicator));
    view = directory();
    // All the low eight bits but one: the X.400 netconf bit stays clear although the X.400 gateway
    // is installed, as the gateway is recorded in word_2.
    EXPECT_EQ(view.word_1, 0xFFU & ~word1::x400_netconf);
    EXPECT_EQ(view.word_2, word2::x400 | word2::fax | word2::free_text |
                               word2::enterprise_directory | word2::forum_enterprise |
                               word2::server_defaults);

    // The software update runs every service's script again and keeps the settings.
    output = pass("8\r\r");
    EXPECT_THAT(output, HasSubstr("Updating software...\n"));
    EXPECT_THAT(output, HasSubstr("Software updated.\n"));
    // A service that is still registered is not asked for its account again. The department test
    // covers the update that finds it gone.
    EXPECT_THAT(output, Not(HasSubstr("Logon user name")));
    EXPECT_EQ(qv_ini(sections).x400.gw_timeout, 60);

    // Installing again over an installed product keeps its database as it is.
    const std::string mail_files = database_files(word1::mail);
    // Makes sure that the listing has content before it serves as the reference. Two empty
    // listings would also compare equal and prove nothing.
    ASSERT_THAT(mail_files, HasSubstr("2std:"));
    // Answers N to the question about installing over the existing product. The run ends as not
    // done, a different outcome from failed.
    output = install("1\r1\r1\rN\r" + then_quit);
    EXPECT_THAT(output, HasSubstr("ERROR: Already installed.\n"));
    EXPECT_THAT(output, HasSubstr("Installation not done.\n"));
    output = pass("1\r1\r1\rY\r\r");
    // Y reinstalls the product, but the databases are not created again, and the listing taken
    // before must match to the last character.
    EXPECT_THAT(output, Not(HasSubstr("Creating database")));
    EXPECT_EQ(database_files(word1::mail), mail_files);

    // Removals, each after what depends on it.
    pass(later("7\r2\r2\r", "Y\r"), removed);  // forum enterprise
    // In these keys the third answer is 2, for remove, where the installations above had 1.
    pass(later("7\r1\r2\r"), removed);         // enterprise directory
    pass(later("4\r2\r2\r", "\r"), removed);   // free-text search
    pass(later("4\r1\r2\r", "\r"), removed);   // library
    pass(later("5\r1\r2\r", "\r"), removed);   // calendar
    // The only VexaMail server keeps its VexaMail while there is a flow.
    output = pass("1\r1\r2\r\r", "Removal failed.\n");
    // The refusal names both products, the one that must stay and the one that needs it. Mail is
    // therefore still there for the later steps and goes last.
    EXPECT_THAT(output, HasSubstr("Not able to remove the last " + product_name(product::mail) +
                                  " from your workgroup or\ndepartment because you have " +
                                  product_name(product::flow) + " installed.\n"));
    pass(later("3\r1\r2\r"), removed);              // flow
    pass(later("2\r2\r2\r", "\rY\r"), removed);     // forum
    pass(later("2\r1\r2\r", "\rY\r"), removed);     // forum storage
    EXPECT_THAT(pass(later("1\r3\r2\r"), removed),  // fax
                AllOf(HasSubstr("[q ]\n\nRemoving Fax Gateway environment for Dunvik 30...\n"),
                      EndsWith("Fax Gateway environment for Dunvik 30 removed.\n")));
    pass(later("1\r2\r2\r", "Y\r"), removed);  // X.400 gateway
    pass(later("6\r2\r", "\r"), removed);      // Department Option
    // Evaluated first for its effect on `sections`, which the next line needs. Of all the
    // products, mail alone is left beside the server's own section.
    EXPECT_EQ(qv_ini(sections).qvserver.version.major, 3);
    EXPECT_EQ(sections, unsigned(section::qvserver | section::mail));

    // The last service goes with its databases and the service; N keeps the software.
    output = pass("1\r1\r2\r\rN\r", removed);
    EXPECT_THAT(output, HasSubstr("All Quillmarsh services removed.\n"));
    // Without qv.ini the server counts as having no products, which is what lets the second half
    // of this step install as a first one again.
    EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));
    EXPECT_FALSE(service_registered());
    EXPECT_FALSE(database_opens(word1::mail));
    // The package script is still in place, so the software was kept and can be installed from
    // once more.
    EXPECT_TRUE(server.exists("C:\\qv\\install\\rymail.inp"));

    // Which makes the next installation a first one again; Y then removes the software too.
    pass(std::string(first_mail_at_workgroup));
    // The same removal with Y at the software question: now files of the platform itself, such as
    // ryserver.cfg, must be gone as well.
    output = pass("1\r1\r2\r\r\rY\r", removed);
    EXPECT_THAT(output, HasSubstr("Please remove the remaining files in qv-directory manually.\n"));
    EXPECT_FALSE(server.exists("C:\\qv\\ryserver.cfg"));
    EXPECT_FALSE(service_registered());
}

// Range checks on the numeric prompts. A refused number must not reach qv.ini, and the prompt must
// come back with its default.
TEST_F(workgroup, asks_again_for_a_number_that_its_places_cannot_hold) {
    // Each refused answer is followed by the default, shown again.
    const std::string output =
        pass("1\r1\r1\r\r1\r"
             "\x08"
             "70000\r\x08"
             "358\r"  // a country number beyond the cluster object's two bytes
             "\x08"
             "9999999999\r\r"  // an organisation number beyond 32 bits
             "\r\r\r"
             "\x08-5\r\r"  // a cache below nothing
             "\r"
             "\x08-3\r\r");  // users likewise
    EXPECT_THAT(output, HasSubstr("ERROR: Give a number from 0 to 65535.\n"));
    EXPECT_THAT(output, HasSubstr("ERROR: Give a number from 0 to 2147483647.\n"));
    EXPECT_THAT(output, HasSubstr("ERROR: Give a number from 0 to 999.\n"));
    const common::qvini_records ini = qv_ini(sections);
    // The second answer, 358, is stored after 70000 was refused for exceeding 65535. The other
    // three fields hold their defaults of 0, 1024 and 10, since the refusals there were followed
    // by a bare return.
    EXPECT_EQ(ini.qvserver.country_number, 358);
    EXPECT_EQ(ini.qvserver.organization_number, 0);
    EXPECT_EQ(ini.qvserver.cache, 1024);
    EXPECT_EQ(ini.qvserver.max_concurrent_users, 10);
}

// The value used has 16 characters, one more than the limit of 15, so it tests the boundary
// itself. Refusing it avoids an ADMIN whose stored password differs from the one that was set.
TEST_F(workgroup, refuses_a_password_setting_that_the_directory_would_cut_short) {
    ::setenv("QV_ADMIN_PASSWORD", "sixteen-letters!", 1);
    // The variable lives in the test's own environment, so it is cleared right after this run and
    // before any check. Otherwise later tests in the same process would run with it.
    const std::string output = install(std::string(first_mail_at_workgroup) + then_quit);
    ::unsetenv("QV_ADMIN_PASSWORD");
    // The message names the setting but must not repeat its value; "sixteen" appearing anywhere in
    // the output would give part of the password away.
    EXPECT_THAT(
        output,
        AllOf(HasSubstr("ERROR: The setting QV_ADMIN_PASSWORD must have 1 to 15 characters.\n"),
              HasSubstr("Installation failed.\n"), Not(HasSubstr("sixteen"))));
    // The setting is refused before anything lasting is made: no qv.ini and no service.
    EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));
    EXPECT_FALSE(service_registered());
}

// Three files exist in three forms: the one in use, a Dunvik one (dv, commf) and a general one
// (gf, commg). The program switches the files in use as a run ends, so what counts is the state at
// the start of the run against the state at its end, not the single steps between.
TEST_F(workgroup, keeps_the_files_of_both_fax_gateways_whatever_the_order_within_a_program_run) {
    pass(std::string(first_mail_at_workgroup));
    const std::string dunvik = "\r\r\rR\rN\rN\r+358-9-1\r\r";
    // Puts all nine files into one string, a "name:content" entry for each, so that two states
    // compare with a single check. A file that is absent reads "none", which makes its
    // disappearance a difference too.
    const auto files = [&] {
        std::string all;
        for (const char* name :
             {"logo.fax", "logodv.fax", "logogf.fax", "faxhdr.txt", "faxhdrdv.txt", "faxhdrgf.txt",
              "qv_commo.dll", "qv_commf.dll", "qv_commg.dll"}) {
            const std::string path = "C:\\qv\\"s + name;
            all += name + ":"s + (server.exists(path) ? server.read(path) : "none") + "\n";
        }
        return all;
    };
    // The reference state, taken before a fax gateway has been installed.
    const std::string general = files();

    // Installed and removed in one program run: nothing to switch at the end.
    std::string output = install(later("1\r3\r1\r", dunvik) + " " + later("1\r3\r2\r") + then_quit);
    // The run starts and ends without the gateway, so neither the copying nor its messages may
    // appear.
    EXPECT_THAT(output, Not(HasSubstr("Failed to copy")));
    EXPECT_THAT(output, Not(HasSubstr("Fax Gateway environment")));
    EXPECT_EQ(files(), general);

    // Installed; then installed again and removed and installed in the next program run.
    pass(later("1\r3\r1\r", dunvik));
    // The state with the Dunvik files in use, the reference for the next run. The check below
    // shows that the switch took place.
    const std::string boxes = files();
    EXPECT_EQ(server.read("C:\\qv\\logo.fax"), server.read("C:\\qv\\logodv.fax"));
    // Y accepts installing over the existing gateway. The run goes through installed, removed and
    // installed, and so ends as it began: again there is nothing to switch.
    output = install("1\r3\r1\rY\r" + dunvik + "\r " + later("1\r3\r2\r") + " " +
                     later("1\r3\r1\r", dunvik) + then_quit);
    EXPECT_THAT(output, Not(HasSubstr("Failed to copy")));
    EXPECT_THAT(output, Not(HasSubstr("Fax Gateway environment")));
    EXPECT_EQ(files(), boxes);

    // Removed in the next: the general files come back.
    output = pass(later("1\r3\r2\r"), removed);
    EXPECT_THAT(output, Not(HasSubstr("Failed to copy")));
    // The files in use must equal the general variants, which shows that the general content
    // survived while the Dunvik files were in their place.
    EXPECT_EQ(server.read("C:\\qv\\logo.fax"), server.read("C:\\qv\\logogf.fax"));
    EXPECT_EQ(server.read("C:\\qv\\qv_commo.dll"), server.read("C:\\qv\\qv_commg.dll"));
    EXPECT_EQ(server.read("C:\\qv\\faxhdr.txt"), server.read("C:\\qv\\faxhdrgf.txt"));
    // Checks that removal did not overwrite the Dunvik variants with the general content, which
    // would leave nothing to switch to at the next installation.
    const auto expect_dunvik_variants_kept = [&] {
        for (const char* variant : {"logodv.fax:", "faxhdrdv.txt:", "qv_commf.dll:"}) {
            // Cuts one entry out of the combined string, from the file's name up to the next line
            // end. The name is always found, because files() lists absent files too.
            const auto line_of = [&](const std::string& all) {
                const std::size_t at = all.find(variant);
                return all.substr(at, all.find('\n', at) - at);
            };
            EXPECT_EQ(line_of(files()), line_of(general));
        }
    };
    expect_dunvik_variants_kept();

    // Installed in a program run that ends with its input rather than by quit: qv.ini counts the
    // boxes, but the general files are still in use, and the next run's removal keeps the others.
    install(later("1\r3\r1\r", dunvik), 1);
    // The switch belongs to a regular end of the program, so after this run qv.ini and the files
    // in use disagree. The removal that follows must not take the general files in use for Dunvik
    // ones and save them over the variants.
    EXPECT_EQ(server.read("C:\\qv\\logo.fax"), server.read("C:\\qv\\logogf.fax"));
    pass(later("1\r3\r2\r"), removed);
    expect_dunvik_variants_kept();
}

// Covers leaving a first installation at its prompts, then the rules on what must be installed
// before what. The refusals come first, while the server is still empty, because their wording
// changes once a product is installed.
TEST_F(workgroup, ends_each_refusal_and_escape_of_a_first_installation_as_not_done) {
    // Escape at each prompt of the first installation leaves the server as it was.
    const std::string keys(first_mail_at_workgroup);
    // One return ends each answer, so counting them gives the number of prompts.
    const auto prompts = std::size_t(std::ranges::count(keys, '\r'));
    // `prompt` is the number of answers given before Escape. It starts at 3, past the menu
    // choices, and stays below the total, so at least one prompt is still open when Escape
    // arrives.
    for (std::size_t prompt = 3; prompt < prompts; ++prompt) {
        // Walks past `prompt` returns to find where to cut the keys. With three one-digit answers
        // at the start, cut goes 0, 2, 4, 6. The search cannot run out, as the loop asks for fewer
        // returns than there are.
        std::size_t cut = 0;
        for (std::size_t answered = 0; answered < prompt; ++answered)
            cut = keys.find('\r', cut) + 1;
        const std::string output = install(keys.substr(0, cut) + "\x1b" + then_quit);
        EXPECT_THAT(output, HasSubstr("-\nInstallation not done.\n")) << prompt;
        EXPECT_FALSE(server.exists("C:\\qv\\qv.ini")) << prompt;
        EXPECT_FALSE(service_registered()) << prompt;
    }
    // The dependency rules: no forum before its storage, nothing to remove yet, no flow alone.
    EXPECT_THAT(install("2\r2\r1\r\r" + then_quit),
                AllOf(HasSubstr("ERROR: Please install first VexaForum Storage Server.\n"),
                      HasSubstr("Installation failed.\n")));
    EXPECT_THAT(install("1\r1\r2\r" + then_quit),
                AllOf(HasSubstr("ERROR: No Quillmarsh services installed, unable to remove or "
                                "update.\n"),
                      HasSubstr("Removal failed.\n")));
    EXPECT_THAT(install("3\r1\r1\r" + then_quit),
                HasSubstr("ERROR: Please install VexaMail first.\n"));
    // None of the refusals may have written qv.ini; the next line relies on installing as a first
    // installation.
    EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));
    pass(std::string(first_mail_at_workgroup));
    // The same keys as before the installation, but the message now speaks of the workgroup or
    // department, since there is a directory to look in.
    EXPECT_THAT(install("2\r2\r1\r\r" + then_quit),
                AllOf(HasSubstr("ERROR: Please install first VexaForum Storage Server\n"
                                "to your Quillmarsh workgroup or department.\n"),
                      HasSubstr("Installation failed.\n")));
    // Escape at the removal's confirmation cancels it, and the checks below show that the service
    // and the database are untouched.
    EXPECT_THAT(install("1\r1\r2\r\x1b" + then_quit),
                AllOf(HasSubstr("Removing canceled.\n"), HasSubstr("Removal not done.\n")));
    EXPECT_TRUE(service_registered());
    EXPECT_TRUE(database_opens(word1::mail));
}

// Runs the installer on a real screen, where the other tests only read its output. The screen
// changes some time after a key, so each step waits for a text before it types on or looks at the
// window.
TEST_F(workgroup, is_installed_in_a_terminal_as_a_newcomer_would) {
    terminal screen({.directory = "C:\\qv"});
    screen.run(built("bin/installer"));
    screen.wait_for("Select (1-9 or q to quit)");
    EXPECT_THAT(screen.window(), HasSubstr("Varnek Quillmarsh Server Installation"));

    // F1 at the prompt opens the help window over it; Esc gives back the prompt with its text.
    screen.type("1");
    screen.wait_for("[1 ]");
    // Snapshot of the whole window, typed text included, to compare with after the help window has
    // closed.
    const std::string before = screen.window();
    screen.press({"F1"});
    // The top edge is a corner, 39 strokes and a corner. It is built in a loop because the stroke
    // takes several bytes in UTF-8 and std::string's repeat constructor takes a single char.
    std::string frame = "╔";
    for (int column = 0; column < 39; ++column)
        frame += "═";
    screen.wait_for(frame + "╗");
    // A row inside the frame has the same 39 columns: 37 spaces, the arrow and one more space.
    EXPECT_THAT(screen.window(), HasSubstr("║" + std::string(37, ' ') + "↑ ║"));
    screen.press({"Escape"});
    screen.wait_for(before);
    // The wait above accepts a window that contains the snapshot; this requires that there is
    // nothing else in it.
    EXPECT_EQ(screen.window(), before);
    // Submits the 1 typed before the help was opened, so reaching the next menu also shows that
    // the input survived.
    screen.type("\r");
    screen.wait_for("1 = VexaMail Application Pack");
    screen.type("1\r");
    screen.wait_for("Select (1-2 or q to quit)");
    screen.type("1\r");
    screen.wait_for("Give the type (W = Workgroup, D = Department)");
    EXPECT_THAT(screen.window(), HasSubstr("Installing VexaMail Application Pack"));
    screen.type("\r");
    screen.wait_for("Give the network protocol you use");
    EXPECT_THAT(screen.window(), HasSubstr("1 = NetBios"));
    screen.type("1\r");
    // Fragments of the remaining prompts in the order they appear. Waiting for each one ties every
    // Enter to its own question, and each default is kept.
    for (const char* prompt :
         {"country number", "organization number", "cluster number",
          "Description of this Quillmarsh Server", "Give the drive for Quillmarsh database",
          "size of the cache", "receive alerts", "allowed to use this Quillmarsh server"}) {
        screen.wait_for(prompt);
        screen.press({"Enter"});
    }
    screen.wait_for("Press any key to return to the main menu");
    EXPECT_THAT(screen.window(), HasSubstr(success));
    screen.press({"Space"});
    screen.wait_for("Select (1-9 or q to quit)");
    screen.type("q\r");
    EXPECT_EQ(screen.wait_for_exit(), 0);
    EXPECT_TRUE(service_registered());
}

// Conditions checked before the first menu: one \QV directory in PATH, the platform files in place
// and no running suite. Runs that must stop there get no keys, or must not print "Select".
TEST_F(workgroup, starts_only_in_the_suite_directory_of_a_stopped_suite) {
    // "q" in a sub-menu, or at the question of install or remove, ends the whole program.
    EXPECT_THAT(install("1\rq\r"), EndsWith("Select (1-3 or q to quit): [q ]\n"));
    EXPECT_THAT(install("2\r1\rQ\r"), EndsWith("2 = Remove\nSelect (1-2 or q to quit): [  ]\n"
                                               "Select (1-2 or q to quit): [Q ]\n"));

    const std::string refused = "Not able to install.\n";
    // Replaces the whole PATH in the simulated registry, so each case below starts from exactly
    // the entries it names.
    const auto path_is = [](const char* path) {
        platform::write_registry(platform::system_environment_key, "path", path);
    };
    path_is("C:\\dos");
    EXPECT_THAT(install("", 1), HasSubstr("ERROR: No \\QV found in PATH enviroment variable.\n"
                                          "ERROR: " +
                                          refused));
    // The entries differ in drive and in letter case, and both count as \QV, so the choice is
    // ambiguous and the program stops.
    path_is("C:\\qv;D:\\QV");
    EXPECT_THAT(install("", 1), HasSubstr("More than one \\QV found in PATH"));
    path_is("C:\\qv");
    // Moving the folder away simulates a platform that was not unpacked. It is moved back below,
    // so that the next case fails for its own reason.
    std::filesystem::rename(server.host("C:\\qv\\install"), server.host("C:\\qv\\away"));
    EXPECT_THAT(install("", 1),
                HasSubstr("ERROR: Please add first the Quillmarsh Server Platform Pack from\n"
                          "ERROR: diskettes with command a:\\install.\n"));
    std::filesystem::rename(server.host("C:\\qv\\away"), server.host("C:\\qv\\install"));
    // An existing process table is what the installer takes for a running suite. This case comes
    // last, because the table stays and would stop any further run in this test.
    ASSERT_EQ(process_table_create(1), 0);
    EXPECT_THAT(install(std::string(first_mail_at_workgroup), 255),
                AllOf(HasSubstr("Quillmarsh is running.\n"
                                "Shut Quillmarsh down before continuing installation.\n"
                                "Use command: qv stop all.\n"),
                      Not(HasSubstr("Select"))));
    EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));
}

// Starts from one good installation and puts bad input and failures on top. The first run types x,
// 0 and 10 at the main menu, 9 in a product menu and 7 at install or remove. Each is out of range
// and asked again, Escape goes back, and no attempt may be reported as an installation.
TEST_F(workgroup, keeps_an_installed_server_whole_after_bad_input) {
    pass(std::string(first_mail_at_workgroup));
    const std::string ini = server.read("C:\\qv\\qv.ini");
    // Compares qv.ini with the text saved after the good installation, so even a rewrite that
    // changes one character is caught. `when` names the failing case in the report.
    const auto server_is_whole = [&](const std::string& when) {
        EXPECT_EQ(server.read("C:\\qv\\qv.ini"), ini) << when;
        EXPECT_TRUE(service_registered()) << when;
        EXPECT_TRUE(database_opens(word1::mail)) << when;
    };

    // Answers that no menu takes are asked again.
    EXPECT_THAT(install("x\r0\r10\r1\r9\r\x1b"
                        "5\r1\r7\r\x1b"
                        "q\r"),
                AllOf(HasSubstr("Select (1-3 or q to quit)"),
                      Not(testing::ContainsRegex("Installation (not done|failed|successfully)"))));

    // A missing package, a failing script, a full disk.
    std::filesystem::remove(server.host("C:\\qv\\install\\rycal.ini"));
    EXPECT_THAT(install("5\r1\r1\r" + then_quit),
                AllOf(HasSubstr("ERROR: File install/rycal.ini not found, unable to install.\n"),
                      HasSubstr("Installation failed.\n")));
    server_is_whole("missing package");
    // Replaces the library's script by one that copies a file that does not exist, so the script
    // itself starts and then fails.
    server.write("C:\\qv\\install\\rylib.inp", "COPY %1\\qv\\nothing %1\\qv\\x\r\n");
    EXPECT_THAT(install("4\r1\r1\r" + then_quit), HasSubstr("Installation failed.\n"));
    // The calendar run above failed on its missing package, so it must not have left a database
    // behind either.
    EXPECT_FALSE(database_opens(word1::calendar));
    server_is_whole("failing script");
    // The disk fills up at the 1st, 5th, 20th or 60th write, to hit the run at different stages.
    for (const int at : {1, 5, 20, 60}) {
        process program(
            {.directory = "C:\\qv", .with_fault = fault{fault_kind::disk_full, at, writes}},
            built("bin/installer"));
        program.type("3\r1\r1\r\r" + then_quit);
        const std::string output = program.finish();
        // A late fault may lie beyond what matters to the run, so success is accepted as well.
        // What is ruled out is a run that ends without reporting an outcome.
        EXPECT_THAT(output, testing::ContainsRegex("Installation (failed|not done|successfully)"))
            << at;
        // After an unsuccessful run, the mail section and the service from the first installation
        // must still be there.
        if (output.find("successfully") == std::string::npos) {
            EXPECT_THAT(server.read("C:\\qv\\qv.ini"), HasSubstr("[MAIL]")) << at;
            EXPECT_TRUE(service_registered()) << at;
        }
    }
}

// Finds the failing points by counting up rather than by a fixed list, so the test keeps up when
// the installer gains or loses a rename.
TEST_F(workgroup, leaves_no_service_behind_a_first_installation_that_fails) {
    // Each rename of the run fails in its turn, until the one that gives the server its qv.ini.
    for (int at = 1;; ++at) {
        // Stops a loop that would otherwise have no end if the awaited failure on qv.ini did not
        // come.
        ASSERT_LT(at, 100) << "qv.ini was never written";
        process program({.directory = "C:\\qv", .with_fault = fault{fault_kind::fail, at, renames}},
                        built("bin/installer"));
        program.type(std::string(first_mail_at_workgroup) + then_quit);
        const std::string output = program.finish();
        // Some renames may fail without stopping the installation. The product is then removed
        // again, so that the next round meets a first installation as well.
        if (output.find(success) != std::string::npos) {
            // A failure that the run may pass over; the last service goes for the next try.
            pass("1\r1\r2\r\r\rN\r", removed);
            continue;
        }
        EXPECT_THAT(output, testing::ContainsRegex("Installation (failed|not done)")) << at;
        EXPECT_FALSE(service_registered()) << at;
        // The awaited case: the rename that puts qv.ini in place has failed. The break skips the
        // cleaning below, so the installation after the loop also has to cope with the databases
        // this run left.
        if (output.find("Failed to update C:/qv/qv.ini") != std::string::npos)
            break;
        // What the failed run made, for the next to make again.
        std::filesystem::remove_all(server.host("C:\\qv\\database"));
    }
    EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));
    pass(std::string(first_mail_at_workgroup));
    EXPECT_TRUE(service_registered());
}

// Makes the last step of adding a product fail and expects the earlier ones to be undone: the
// product's bit in the directory, the old qv.ini and the backup copies.
TEST_F(workgroup, puts_the_directory_and_qv_ini_back_after_a_run_that_fails_at_its_end) {
    pass(std::string(first_mail_at_workgroup));
    const std::string ini = server.read("C:\\qv\\qv.ini");
    const std::filesystem::path host_ini = server.host("C:\\qv\\qv.ini");
    using perms = std::filesystem::perms;
    // With the owner's write permission gone, qv.ini can still be read at the start but not
    // updated at the end, so the failure comes after the product's own steps.
    std::filesystem::permissions(host_ini, perms::owner_write,
                                 std::filesystem::perm_options::remove);
    const std::string output = install(later("5\r1\r1\r") + then_quit);
    EXPECT_THAT(output, HasSubstr("\nFailed to update C:/qv/qv.ini, status = 2.\n"));
    EXPECT_THAT(output, HasSubstr("Installation failed.\n"));
    EXPECT_EQ(server.read("C:\\qv\\qv.ini"), ini);
    // No .bup file may remain in either folder, whether it was restored from or not.
    EXPECT_THAT(server.list("C:\\qv"), Not(testing::Contains(EndsWith(".bup"))));
    EXPECT_THAT(server.list("C:\\qv\\database"), Not(testing::Contains(EndsWith(".bup"))));
    // The calendar's bit must be gone again, or the directory would list a product that qv.ini
    // does not have.
    EXPECT_EQ(directory().word_1, word1::mail | word1::directory);

    std::filesystem::permissions(host_ini, perms::owner_write, std::filesystem::perm_options::add);
    // The same keys succeed once the permission is back, so the failed run left nothing that
    // stands in the way.
    pass(later("5\r1\r1\r"));
    EXPECT_EQ(qv_ini(sections).calendar.version.major, 3);
    EXPECT_EQ(directory().word_1, word1::mail | word1::directory | word1::calendar);
}

TEST_F(workgroup, fails_a_first_installation_whose_service_cannot_be_registered) {
    // A service database that cannot be read or written.
    const std::filesystem::path services = server.folder() / "services";
    std::filesystem::create_directory(services);
    std::string output = install(std::string(first_mail_at_workgroup) + then_quit);
    EXPECT_THAT(output,
                HasSubstr("ERROR: The service Quillmarsh could not be registered, osrc = "));
    EXPECT_THAT(output, HasSubstr("Installation failed.\n"));
    // qv.ini is missing too, so a server without its service does not pass for an installed one.
    EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));

    // This call removes an empty directory only, so it would throw if something had been put
    // inside.
    std::filesystem::remove(services);
    pass(std::string(first_mail_at_workgroup));
    EXPECT_TRUE(service_registered());
}

// A directory server started outside the installer holds the database. The installer has to say so
// in plain words, change nothing, and work again once that server is gone.
TEST_F(workgroup, says_which_program_holds_the_directory_when_one_was_started_by_hand) {
    pass(std::string(first_mail_at_workgroup));
    const std::string ini = server.read("C:\\qv\\qv.ini");
    process by_hand({.directory = "C:\\qv"}, server.host("C:\\qv\\tamrend.exe"));
    // Tells whether the directory store is up, by attaching to it from a child process. The
    // attachment is dropped at once and ends with the child, so neither the probe nor the test
    // itself holds the store when the installer starts.
    const auto held = [] {
        process attacher({.directory = "C:\\qv"}, [] {
            dcst_descriptor d{};
            dcst_handle store{};
            dcst_define(&d, 16, "C:/qv/database/", "", "database/", 64, 0);
            const bool attached = dcst_attach(&store, &d) == 0;
            if (attached)
                dcst_detach(&store);
            return attached ? 0 : 1;
        });
        return attacher.wait() == 0;
    };
    // Starting the program returns before it has opened the store. Without this wait the installer
    // could get there first and succeed.
    ASSERT_TRUE(eventually(held));
    process program({.directory = "C:\\qv"}, built("bin/installer"));
    program.type(later("5\r1\r1\r") + then_quit);
    program.end_input();
    // The failed installation returns to the menu and q ends the program normally, hence exit
    // status 0.
    EXPECT_EQ(program.wait(), 0);
    const std::string output = program.finish();
    EXPECT_THAT(output, HasSubstr("ERROR: The directory database is in use: a directory server, or "
                                  "another installer,\nERROR: is running on this server.\n"));
    // The raw database error must not show beside the explanation.
    EXPECT_THAT(output, Not(HasSubstr("OBJIX error")));
    EXPECT_THAT(output, HasSubstr("Installation failed.\n"));
    EXPECT_EQ(server.read("C:\\qv\\qv.ini"), ini);
    by_hand.kill();
    // Killing the server does not end it at once. The next installation would find the directory
    // still in use if it started before all programs are gone.
    EXPECT_TRUE(eventually([&] { return live_programs().empty(); }));
    pass(later("5\r1\r1\r"));
    EXPECT_TRUE(database_opens(word1::directory));
}

// A kill gives the installer no chance to clean up, so what it had started must go away by itself.
TEST_F(workgroup, killed_at_a_prompt_leaves_no_directory_server_and_runs_again) {
    pass(std::string(first_mail_at_workgroup));
    {
        process program({.directory = "C:\\qv"}, built("bin/installer"));
        program.type("5\r1\r1\r");
        // Waits until the prompt has been printed, so the kill hits a run that is well under way
        // and not one still starting.
        program.receive_through("Description of this Quillmarsh Server");
        program.kill();
    }
    // Retried, because what the killed run had started may take a moment to let go of the
    // directory.
    EXPECT_TRUE(eventually(
        [&] { return install("5\r1\r1\r\r" + then_quit).find(success) != std::string::npos; }));
    EXPECT_THAT(qv_ini(sections).calendar.version.major, 3);
}

// Fixture with two machines. Both get the software but no product, and a test decides which
// becomes the directory server.
struct department : testing::Test, installed_server {
    machine second = new_machine("SERVER2");

    void SetUp() override {
        prepare();
        install_from_diskettes(second);
    }
};

// The first server's directory, served while the second installs.
process serve_directory() {
    // Starts a child that keeps the first server's directory open. It reports "serving" once the
    // connection is up, then blocks until the parent sends a message, closes the directory and
    // exits with 0. A caller therefore has to send "done" and wait before it opens the directory
    // itself.
    process server({.directory = "C:\\qv"}, [] {
        static common::qvini_records records{};
        common::qvini_section_mask sections = section::qvserver;
        common::qvini_read("qv.ini", sections, common::qvini_select(records, sections));
        dir_begin_run(records.qvserver, false);
        if (dir_open_connection() != 0)
            return 1;
        tell_parent("serving");
        hear_parent();
        dir_close_connection(true);
        tamrend_end_run(true);
        return 0;
    });
    // Blocks until the child is ready, so the second server can connect as soon as this function
    // returns.
    EXPECT_EQ(server.receive(), "serving");
    return server;
}

// A join changes the first server's directory before the second server has its own qv.ini. When
// writing that file fails, the entry on the other machine has to be withdrawn too.
TEST_F(department, takes_a_joining_server_out_of_the_directory_again_when_its_run_fails) {
    EXPECT_THAT(install("6\r1\r1\r\r\r\r\r\r\r\r\r" + then_quit), HasSubstr(success));
    // Reference for both halves of the test: the count must equal this after the failed join and
    // be one higher after the good one.
    const directory_view before = directory();
    // Mail on a department server: D for the type, 1 for the protocol, SERVER1 as the directory
    // server, five defaults, then the account and password for the service to log on with.
    const std::string join = "1\r1\r1\rD\r1\r\rSERVER1\r\r\r\r\r\rroot\rsecret\r" + then_quit;
    {
        // The second server's qv.ini cannot be written at the end.
        second.make_directory("C:\\qv\\qv.bup");
        process directory_server = serve_directory();
        const std::string output = install(join, 0, &second);
        EXPECT_THAT(output, HasSubstr("\nFailed to update C:/qv/qv.ini, status = 2.\n"));
        EXPECT_THAT(output, HasSubstr("Installation failed.\n"));
        // Lets the child close the directory. The exit status shows that it ended in order, and
        // directory() below is called after it has let go.
        directory_server.send("done");
        EXPECT_EQ(directory_server.wait(), 0);
    }
    EXPECT_FALSE(second.exists("C:\\qv\\qv.ini"));
    EXPECT_FALSE(service_registered(&second));
    EXPECT_EQ(directory().servers, before.servers);

    // The obstacle goes and the same keys are used again, so the two runs differ in nothing else.
    std::filesystem::remove(second.host("C:\\qv\\qv.bup"));
    {
        process directory_server = serve_directory();
        EXPECT_THAT(install(join, 0, &second), HasSubstr(success));
        directory_server.send("done");
        EXPECT_EQ(directory_server.wait(), 0);
    }
    EXPECT_EQ(directory().servers, before.servers + 1);
}

// The path of a department: the first server holds the directory, the second joins with mail after
// several wrong answers, and the first then sees that mail in its own checks.
TEST_F(department, is_joined_over_the_network_and_checked_across_its_servers) {
    // The first server has the directory alone, and no VexaMail for a flow yet.
    std::string output = install("6\r1\r1\r\r\r\r\r\r\r\r\r" + then_quit);
    EXPECT_THAT(output, HasSubstr(success));
    EXPECT_EQ(directory().level, directory_level::department);
    // Refused, since no server of the department has mail yet. The same product is accepted at the
    // end, without mail being installed on this server.
    EXPECT_THAT(install("3\r1\r1\r" + then_quit),
                HasSubstr("ERROR: Please install first VexaMail Application Pack\nto your"));

    // The second joins it with its VexaMail, after a wrong name, and logs its service on.
    process directory_server({.directory = "C:\\qv"}, [] {
        static common::qvini_records records{};
        common::qvini_section_mask sections = section::qvserver;
        common::qvini_read("qv.ini", sections, common::qvini_select(records, sections));
        dir_begin_run(records.qvserver, false);
        if (dir_open_connection() != 0)
            return 1;
        tell_parent("serving");
        hear_parent();
        dir_close_connection(true);
        return 0;
    });
    // The second server's runs below need a directory to connect to, so the test stops here if it
    // is not served.
    ASSERT_EQ(directory_server.receive(), "serving");
    // Escape at the logon prompt leaves the second server as it was.
    EXPECT_THAT(install("1\r1\r1\rD\r1\r\rSERVER1\r\r\r\r\r\r\x1b" + then_quit, 0, &second),
                AllOf(HasSubstr("Logon user : ["), HasSubstr("Installation not done.\n")));
    EXPECT_FALSE(service_registered(&second));
    EXPECT_FALSE(second.exists("C:\\qv\\qv.ini"));
    // First a server name that does not exist, then the right one. At the logon come an empty name
    // with an empty password, an unknown account, and last a valid one.
    output = install("1\r1\r1\rD\r1\r\rNOSUCH\rSERVER1\r\r\r\r\r\r"
                     "\r\rno-such-account\rguess\rroot\rsecret\r" +
                         then_quit,
                     0, &second);
    EXPECT_THAT(output, HasSubstr("Check that the server name is correct and Quillmarsh is "
                                  "running in that server.\n"));
    // An empty name and an account that the host does not know are asked again, from an empty name.
    EXPECT_THAT(output, HasSubstr("ERROR: The service cannot log on as , osrc = " +
                                  std::to_string(OS_ERR_INVALID_ACCOUNT) + ".\nLogon user : [ "));
    EXPECT_THAT(output, HasSubstr("ERROR: The service cannot log on as no-such-account, osrc = " +
                                  std::to_string(OS_ERR_INVALID_ACCOUNT) + ".\nLogon user : [ "));
    EXPECT_THAT(output, HasSubstr(success));
    EXPECT_THAT(output, HasSubstr("RYGROUP in directory server SERVER1\n"));
    // The password was typed in this run, but must neither be echoed nor, as checked below, be
    // stored in qv.ini.
    EXPECT_THAT(output, Not(HasSubstr("secret")));
    common::qvini_section_mask sections = 0;
    const common::qvini_records ini = qv_ini(sections, &second);
    EXPECT_STREQ(ini.qvserver.directory_computer_name, "SERVER1");
    // Derived from the server name typed above; unescaped it reads \\SERVER1\QVDISK\.
    EXPECT_STREQ(ini.qvserver.router_server_disk, "\\\\SERVER1\\QVDISK\\");
    EXPECT_THAT(second.read("C:\\qv\\qv.ini"), Not(HasSubstr("secret")));
    EXPECT_TRUE(service_registered(&second));

    // Its software update registers the service anew when it is gone, and asks for the account:
    // leaving that prompt leaves the update undone and the service unregistered.
    process unregister({.on = &second}, [] { return platform::delete_service("Quillmarsh"); });
    ASSERT_EQ(unregister.wait(), 0);
    output = install("8\r\x1b" + then_quit, 0, &second);
    EXPECT_THAT(output, HasSubstr("Logon user : ["));
    EXPECT_THAT(output, HasSubstr("Installation not done.\n"));
    EXPECT_FALSE(service_registered(&second));
    // The directory had to stay served through all runs of the second server. It is given up now
    // because the first server's installer opens it itself.
    directory_server.send("done");
    EXPECT_EQ(directory_server.wait(), 0);

    // The checks on the first server now see the second's VexaMail.
    EXPECT_THAT(install("3\r1\r1\r\r" + then_quit), HasSubstr(success));
    EXPECT_EQ(directory().servers, 2);
}

// Uses the real directory server program instead of a child of the test, and checks that what was
// changed through it is still there after an interrupt.
TEST_F(department, keeps_its_directory_through_a_server_started_by_hand_and_ended_with_ctrl_c) {
    ASSERT_THAT(install("6\r1\r1\r\r\r\r\r\r\r\r\r" + then_quit), HasSubstr(success));
    process by_hand({.directory = "C:\\qv"}, server.host("C:\\qv\\tamrend.exe"));
    // The line is printed once the directory can be reached, so receiving it also serves as the
    // signal to start joining.
    ASSERT_EQ(by_hand.receive(), "tamrend: the directory is served; Ctrl+C ends the server.");
    EXPECT_THAT(
        install("1\r1\r1\rD\r1\r\rSERVER1\r\r\r\r\r\rroot\rsecret\r" + then_quit, 0, &second),
        HasSubstr(success));
    // A command that it refuses: a second cluster of the name that the first has.
    process refused({.on = &second}, [] {
        dc_conv_handle conversation = -1;
        if (dc_connect("SERVER1", 2, &conversation) != 0)
            return 2;
        inst_dirrec_header header{};
        header.kind = inst_dir_kind::cluster;
        set_field(header.name, "ROOT");
        dir_object_id id = dc_null_id();
        return dir_create_with_header(conversation, header, inst_dirrec(), id) ==
                       std::uint32_t(QV_RC_FROM_PARTNER | dir_exists_already)
                   ? 0
                   : 3;
    });
    EXPECT_EQ(refused.wait(), 0);
    ::kill(-pid_t(by_hand.pid()), SIGINT);
    // The negative process id above signals the whole group, as a terminal does on Ctrl+C. Status
    // 0 shows that the server caught the signal and shut down in order.
    EXPECT_EQ(by_hand.wait(), 0);

    // Succeeds only if the second server's mail was kept in the directory, since the first server
    // has none of its own.
    EXPECT_THAT(install("3\r1\r1\r\r" + then_quit), HasSubstr(success));
    EXPECT_EQ(directory().servers, 2);
}

}  // namespace
}  // namespace qv::test
