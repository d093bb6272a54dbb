// The product checks against a real directory server that knows the servers of a workgroup and
// what each of them runs.
#include <gmock/gmock.h>

#include "installer/operations.h"
#include "local_directory.h"

namespace qv::test {
namespace {

using namespace installer;
using ::testing::HasSubstr;
using ::testing::Not;

// Each test lists servers and their products in the directory, then runs tables of product checks
// and compares both the result and the whole text shown. A result of 1 refuses the operation and 0
// lets it go on, even where a message was shown. The tables of one test share the run's settings,
// which are changed between them, so their order matters.
struct check_case {
    inst_product code;
    inst_mode mode;
    int result;
    std::string shown;
};

class product_checks : public local_directory {
protected:
    void expect(std::span<const check_case> cases) {
        for (const check_case& c : cases) {
            // The code and the mode are added to a failure because all rows share these two lines.
            EXPECT_EQ(do_product_checkings(c.code, c.mode), c.result) << c.code << ' ' << c.mode;
            // The text is read after every call, also where none is expected, so that each row is
            // compared with its own output alone.
            EXPECT_EQ(shown(), c.shown) << c.code << ' ' << c.mode;
        }
    }
};

// The two endings tell where the missing product was looked for: on any server of the workgroup or
// department, or on this one alone.
const std::string in_cluster = "to your Quillmarsh workgroup or department.\n\n";
const std::string here = "to this Quillmarsh server.\n\n";

// For "Remote Option" and here this gives a blank line, "ERROR: Please install first Remote
// Option", "to this Quillmarsh server." and another blank line.
std::string install_first(std::string_view name, const std::string& where) {
    // The console writes its rows without their trailing blanks.
    return "\nERROR: Please install first " + std::string(name) + "\n" + where;
}

TEST_F(product_checks, refuse_what_needs_a_product_that_no_server_runs) {
    // The server is known but runs nothing, so the refusals below come from missing products and
    // not from a missing server.
    add_server("SERVER1", 0, 0);
    const std::string mail = install_first("VexaMail Application Pack", in_cluster);
    // Near the end, a known product in a mode without a rule shows an error yet gives 0, while the
    // unknown code 1 gives 1.
    const check_case cases[] = {
        {product::gammafax, mode_install, 1, mail},
        {product::dunvik_fax, mode_install, 1, mail},
        {product::x400, mode_install, 1, mail},
        {product::memo, mode_install, 1, mail},
        {product::flow, mode_install, 1, mail},
        {product::forum, mode_install, 1, install_first("VexaForum Storage Server", in_cluster)},
        {product::forum_enterprise, mode_install, 1,
         install_first("VexaForum Storage Server", in_cluster)},
        {product::free_text, mode_install, 1, install_first("VexaLibrary Application Pack", here)},
        {product::x400_config_update, mode_install, 1,
         install_first("VexaMail X.400 Gateway", here)},
        {product::mail_workstation, mode_install, 1, install_first("Remote Option", here)},
        {product::forum_workstation, mode_install, 1, install_first("Remote Option", here)},
        {product::department, mode_install, 1,
         "ERROR: Quillmarsh Directory must exist in the server\n"
         "where Quillmarsh Department Option is installed.\n"},
        {product::enterprise_directory, mode_install, 1,
         "ERROR: Quillmarsh Directory must exist in the server\n"
         "where Quillmarsh Enterprise Directory is installed.\n"},
        // What stands on its own, and what has no rule for its mode.
        {product::mail, mode_install, 0, ""},
        {product::mail, mode_remove, 0, ""},
        {product::calendar, mode_install, 0, ""},
        {product::remote, mode_install, 0, ""},
        {product::gammafax, mode_remove, 0, ""},
        {product::platform_pack, mode_install, 0, "ERROR: Should never be here !!!\n"},
        {product::software_update, mode_remove, 0, "ERROR: Should never be here !!!\n"},
        {1, mode_install, 1, "ERROR: Unknown product in do_product_checkings\n"},
    };
    expect(cases);
    // The operations refuse such a code too.
    EXPECT_EQ(do_product_operations(1, mode_install, ""), 1);
    EXPECT_EQ(shown(), "ERROR: Unknown product in do_product_operations\n");
}

TEST_F(product_checks, refuse_what_another_server_has_or_still_needs) {
    // The products are split between the servers on purpose: mail and the directory are here,
    // while flow, forum and its storage server are on SERVER2. Several refusals below need one
    // server's product to depend on the other's.
    add_server("SERVER1",
               word1::mail | word1::directory | word1::library | word1::calendar |
                   word1::x400_netconf,
               word2::x400 | word2::remote);
    add_server("SERVER2", word1::flow | word1::forum | word1::forum_storage, 0);
    current_run().directory.server_count = 2;
    // Removing the department option names every service found on either server before it refuses.
    // The enterprise forum now gets past the storage server, which stopped it in the test above,
    // and is refused for the Enterprise Directory instead. That directory itself may be installed
    // because SERVER1 has the X.400 gateway.
    const check_case later_cases[] = {
        {product::x400_netconf, mode_install, 1,
         "ERROR: VexaMail X.400 Network Configuration Tool already installed\n"
         "in your Quillmarsh workgroup or department.\n"},
        {product::forum_storage, mode_install, 1,
         "ERROR: VexaForum Storage Server already installed\n"
         "in your Quillmarsh workgroup or department.\n"},
        {product::forum_storage, mode_remove, 1,
         "ERROR: You have VexaForum installed in your workgroup or department.\n"
         "Unable to remove VexaForum Storage Server.\n"},
        {product::mail, mode_remove, 1,
         "Not able to remove the last VexaMail Application Pack from your workgroup or\n"
         "department because you have VexaFlow Application Pack installed.\n"},
        // The directory is here and the storage server elsewhere.
        {product::forum, mode_install, 1,
         "\nERROR: VexaForum Application Pack cannot be installed into a server\n"
         "where Quillmarsh directory is when VexaForum Storage Server\n"
         "is installed into another server in department.\n\n"},
        {product::forum_enterprise, mode_install, 1,
         install_first("Enterprise Directory", in_cluster)},
        {product::department, mode_remove, 1,
         "ERROR: VexaMail services found in your workgroup or department.\n"
         "ERROR: VexaLibrary services found in your workgroup or department.\n"
         "ERROR: VexaCalendar services found in your workgroup or department.\n"
         "ERROR: VexaForum services found in your workgroup or department.\n"
         "ERROR: VexaFlow services found in your workgroup or department.\n"
         "ERROR: Unable to remove Quillmarsh Directory.\n\n"},
        {product::free_text, mode_install, 0, ""},
        {product::mail_workstation, mode_install, 0, ""},
        {product::enterprise_directory, mode_install, 0, ""},
        {product::department, mode_install, 0, ""},
    };
    expect(later_cases);

    // The same servers on a first installation, in a department, and with one server left.
    current_run().first_installation = true;
    // Both settings are changed together. The forum installation and the department removal,
    // refused above with the same servers listed, now pass without a message.
    current_run().directory.server_count = 1;
    const check_case first_cases[] = {
        {product::forum, mode_install, 0, ""},
        {product::department, mode_remove, 0, ""},
    };
    expect(first_cases);
    // Ends the first installation again, so that the next table differs from the first one by its
    // level and the server count.
    current_run().first_installation = false;
    current_run().directory.level = directory_level::department;
    const check_case department_cases[] = {
        {product::department, mode_install, 1,
         "ERROR: Quillmarsh Department Option already installed.\n"},
    };
    expect(department_cases);

    // A server that joins another's workgroup must wait for the Department Option there.
    current_run().directory.level = directory_level::workgroup;
    // Names another server as the directory's, which makes this one a server that joins.
    set_field(server_settings().directory_computer_name, "SERVER2");
    const std::string department_first = "ERROR: You must first install Quillmarsh Department "
                                         "Option\nERROR: to the directory server.\n";
    // All five get the same message and nothing else, so this rule stops them before any rule of
    // their own can add text.
    for (const inst_product code :
         {product::mail, product::forum, product::flow, product::library, product::calendar})
        expect(std::array{check_case{code, mode_install, 1, department_first}});
    // A directory whose level could not be read lets them go on.
    current_run().directory.level = 0;
    for (const inst_product code :
         {product::mail, product::forum, product::flow, product::library, product::calendar}) {
        // The result is left unchecked, as a product may still be refused for another reason; only
        // the Department Option must not be mentioned.
        do_product_checkings(code, mode_install);
        EXPECT_THAT(shown(), Not(HasSubstr("Department Option"))) << code;
    }
    set_field(server_settings().directory_computer_name, "");
}

TEST_F(product_checks, count_a_server_that_the_directory_does_not_know_as_lacking) {
    // SERVER2 has the library, but the products below need theirs on this server, SERVER1, which
    // is not listed. The failed search is therefore reported first, and then the product counts as
    // missing.
    add_server("SERVER2", word1::library, word2::remote);
    const check_case cases[] = {
        {product::free_text, mode_install, 1,
         "ERROR: Not able to find Quillmarsh server SERVER1.\n" +
             install_first("VexaLibrary Application Pack", here)},
        {product::x400_config_update, mode_install, 1,
         "ERROR: Not able to find Quillmarsh server SERVER1.\n" +
             install_first("VexaMail X.400 Gateway", here)},
    };
    expect(cases);
}

TEST_F(product_checks, refuse_an_enterprise_directory_without_an_x400_gateway) {
    // The directory is here but no X.400 gateway is. The first is enough for the Department
    // Option, which was refused when the directory was missing too, and the second stops the
    // Enterprise Directory.
    add_server("SERVER1", word1::directory, 0);
    const check_case cases[] = {
        {product::enterprise_directory, mode_install, 1,
         "ERROR: Please install VexaMail X.400 Gateway first to your\n"
         "Quillmarsh workgroup or department.\n"},
        {product::department, mode_install, 0, ""},
    };
    expect(cases);
}

}  // namespace
}  // namespace qv::test
