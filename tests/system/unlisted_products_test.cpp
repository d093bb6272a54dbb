#include <gmock/gmock.h>

#include "common/console/keys.h"
#include "common/console/line_editor.h"
#include "installer/directory/connection.h"
#include "installer/products/state.h"
#include "installer/run.h"
#include "installer_fixture.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::HasSubstr;

// The keys that the run in this process reads; Esc once they are used up.
std::string keys_left;

int next_key() {
    if (keys_left.empty())
        return common::key::escape;
    const int key = static_cast<unsigned char>(keys_left.front());
    keys_left.erase(0, 1);
    return key;
}

// The products that no menu offers, each run as the menus would run it, in a process of its own,
// on a server with VexaMail.
struct unlisted : testing::Test, installed_server {
    common::qvini_section_mask sections = 0;

    void SetUp() override {
        prepare();
        ASSERT_THAT(install(std::string(first_mail_at_workgroup) + " q\r"),
                    HasSubstr("Installation successfully done."));
    }

    // The result of one installation of the product, with these keys.
    int run(inst_product code, const std::string& keys) const {
        process installing(
            {.directory = "C:\\qv"},
            [](inst_product product, std::string typed) {
                keys_left = typed;
                common::scr_set_key_reader(next_key);
                choice().product = product;
                choice().mode = mode_install;
                product_set_flags(product);
                const int result = install_run();
                dir_close_connection(true);
                return 100 + result;
            },
            code, keys);
        return installing.wait() - 100;
    }
};

TEST_F(unlisted, are_installed_refused_and_upgraded_as_their_rules_say) {
    EXPECT_EQ(run(product::memo, "\r\r\r\r\rmemo gw\r\r\r"), 0);
    EXPECT_STREQ(qv_ini(sections).memo.memo_base, "MEMO.");
    EXPECT_EQ(run(product::gammafax, "\rN\rN\rN\r+33-1-2\r\r\r\r\r\r\r"), 0);
    EXPECT_THAT(server.read("C:\\qv\\fax\\gfax.$dc"), HasSubstr("country 1 33\r\n"));
    EXPECT_EQ(run(product::remote, "ADMIN\r0\r\r"), 0);
    EXPECT_STREQ(qv_ini(sections).remote.admin_user_name, "ADMIN");
    // The platform pack runs its own package and leaves the server's settings as they were.
    EXPECT_EQ(run(product::platform_pack, "\r"), 0);
    EXPECT_THAT(log(), HasSubstr("Installed Quillmarsh Server Platform Pack"));
    EXPECT_STREQ(qv_ini(sections).remote.admin_user_name, "ADMIN");

    // The tool that this platform has no place for fails, and the server keeps its service.
    EXPECT_EQ(run(product::x400_netconf, "Y\r\r"), 1);
    EXPECT_TRUE(service_registered());
    EXPECT_EQ(run(product::x400_config_update, ""), 1);
    EXPECT_EQ(run(product::mail_workstation, ""), 1);
    EXPECT_EQ(run(product::unknown_22, ""), 1);
    EXPECT_EQ(run(product::upgrade_22, ""), 1);
    EXPECT_EQ(qv_ini(sections).qvserver.country_number, 0);

    // A 2.2 server is upgraded: its cluster gets numbers and its objects the new release.
    std::string ini = server.read("C:\\qv\\qv.ini");
    ini.replace(ini.find("version = 03.10"), 15, "version = 02.20");
    server.write("C:\\qv\\qv.ini", ini);
    EXPECT_EQ(run(product::upgrade_22, "N\r"), 1);
    EXPECT_EQ(run(product::upgrade_22, "Y\r358\r7\r1\r\r"), 0);
    const common::qvini_records records = qv_ini(sections);
    EXPECT_EQ(records.qvserver.version.major, 3);
    EXPECT_EQ(records.qvserver.country_number, 358);
    EXPECT_EQ(records.qvserver.organization_number, 7);
    EXPECT_EQ(records.qvserver.cluster_number, 1);
    EXPECT_THAT(log(), HasSubstr("Installed Quillmarsh Server Upgrade from 2.2"));
}

TEST_F(unlisted, take_the_x400_configuration_from_a_diskette_and_a_slave_node_of_an_enterprise) {
    ASSERT_EQ(run(product::x400, "MTA1\r\r\rFI\r\r\rORG\r\r\r"), 0);
    // The update keeps the gateway's own release.
    std::string ini = server.read("C:\\qv\\qv.ini");
    const std::size_t x400 = ini.find("[X400]");
    ASSERT_NE(x400, std::string::npos);
    ini.replace(ini.find("version = 03.10", x400), 15, "version = 03.05");
    server.write("C:\\qv\\qv.ini", ini);

    EXPECT_EQ(run(product::x400_config_update, ""), 1);
    EXPECT_EQ(qv_ini(sections).x400.updated.century, 0);
    // The script gets the diskette's drive and the installation drive.
    server.write("A:\\copycnf.inp", "COPY %1\\mta.cnf %2\\qv\\mta.cnf\r\n");
    server.write("A:\\mta.cnf", "mta settings");
    EXPECT_EQ(run(product::x400_config_update, ""), 0);
    EXPECT_EQ(server.read("C:\\qv\\mta.cnf"), "mta settings");
    common::qvini_records records = qv_ini(sections);
    EXPECT_EQ(records.x400.version.minor, 5);
    EXPECT_NE(records.x400.updated.century, 0);
    EXPECT_EQ(records.x400.gw_timeout, 60);
    EXPECT_THAT(log(), HasSubstr("Installed VexaMail X.400 Configuration Update"));

    // A slave node names the master's organisation, by default the cluster's; four periods at
    // most, the first from 02:00 to 23:00 by default.
    EXPECT_EQ(run(product::enterprise_directory,
                  "S\rNODE12\r\r\r\rSALES\r\r"  // node, master organisation and units
                  "\r\r\r6\r\r\r\r\r\r\r\r\r"   // intervals, periods
                  "server1\r\r"),               // mail computer, description
              0);
    records = qv_ini(sections);
    const common::qvini_directory& directory = records.directory;
    EXPECT_EQ(directory.directory_node_type, 3);
    EXPECT_STREQ(directory.node_name, "NODE12");
    EXPECT_STREQ(directory.root_org_name, "ORG");
    EXPECT_STREQ(directory.root_unit_1, "SALES");
    EXPECT_STREQ(directory.root_unit_2, "");
    EXPECT_EQ(directory.nbr_of_replication_periods, 4);
    EXPECT_EQ(directory.replication_periods[0].start.hour, 2);
    EXPECT_EQ(directory.replication_periods[0].end.hour, 23);
    EXPECT_STREQ(directory.replication_mailbox_computer, "SERVER1");
}

}  // namespace
}  // namespace qv::test
