/*
 * Brings an installed server up to the version held in server_settings(). update_with works in a
 * fixed order: it runs the scripts of the services that the server has, writes the new version
 * into its directory record, stamps qv.ini, then registers the suite's service and, where needed,
 * its account. software_update opens the directory for it. upgrade_from_22 starts earlier: it
 * settles the cluster numbers, adds bits to the server objects where the settings call for it, and
 * ends in software_update. The answers are 0 for done, 1 for failed and -1 when a question to the
 * user does not end in success.
 */
#include "base/text.h"
#include "common/console/messages.h"
#include "installer/directory/client.h"
#include "installer/directory/connection.h"
#include "installer/directory_use.h"
#include "installer/first_installation.h"
#include "installer/operations.h"
#include "installer/products/defaults.h"
#include "os/program_calls.h"
#include "platform/file.h"

namespace qv::installer {
namespace {

using namespace common;

// `word` picks the service word in which `bit` is tested: 1 for service_word_1, anything else for
// service_word_2. A `section` of 0 runs the scripts and stamps nothing, as in the directory and
// flow rows.
struct service_script {
    int word;
    std::uint32_t bit;
    inst_product code;
    qvini_section_mask section;
};

// What each service of the server runs again, in this order, and the section that it stamps.
constexpr service_script service_scripts[] = {
    {1, word1::directory, product::software_update, 0},
    {1, word1::mail, product::mail, qvini_section::mail},
    {1, word1::library, product::library, qvini_section::library},
    {1, word1::calendar, product::calendar, qvini_section::calendar},
    {1, word1::forum, product::forum, qvini_section::forum},
    {1, word1::x400_netconf, product::x400_netconf, qvini_section::netconf},
    {1, word1::forum_storage, product::forum_storage, qvini_section::storage},
    {1, word1::flow, product::flow, 0},
    {2, word2::x400, product::x400, qvini_section::x400},
    {2, word2::fax, product::dunvik_fax, qvini_section::fax},
    {2, word2::memo, product::memo, qvini_section::memo},
    {2, word2::enterprise_directory, product::enterprise_directory, qvini_section::directory},
    {2, word2::forum_enterprise, product::forum_enterprise, qvini_section::forum_replicator},
    {2, word2::free_text, product::free_text, qvini_section::freetext},
    {2, word2::remote, product::remote, qvini_section::remote},
};

// The bits that a 2.2 server object lacks.
constexpr std::uint32_t word2_added_in_3 =
    0x400 | 0x1000 | 0x2000 | 0x4000 | 0x100000 | 0x200000 | 0x800000;

// This server's object, found by its name.
int find_own_server(dir_conversation conversation, dir_object_id& id, inst_dirrec_header& header,
                    inst_dirrec& server) {
    inst_dirrec_search criteria{};
    criteria.kind = inst_dir_kind::server;
    set_field(criteria.name, field_text(server_settings().computer_name));
    // The callback keeps the first id even if it is called again. A search can end with status 0
    // and no hit, so `found` is tested as well; otherwise an all-zero id would go into the fetch.
    bool found = false;
    const dir_status status = dir_search_objects(conversation, 1, dir_no_limit, {&criteria, 1},
                                                 [&](const dir_search_entry& hit) {
                                                     if (!found)
                                                         id = hit.id;
                                                     found = true;
                                                     return 0;
                                                 });
    if (status != 0 || !found)
        return msg_error_answer("Not able to search my server profile from directory.");
    if (dir_fetch_with_header(conversation, id, header, server) != 0)
        return msg_error_answer("Not able to get my server profile from directory.");
    return 0;
}

// Stops at the first product whose scripts fail, and update_with then writes no new version.
// `sections` arrives holding qvserver and gains a section only after the scripts of its service
// have succeeded.
int run_service_scripts(const dir_server& server, qvini_section_mask& sections) {
    for (const service_script& service : service_scripts) {
        const std::uint32_t word =
            service.word == 1 ? server.service_word_1 : server.service_word_2;
        if (!(word & service.bit))
            continue;
        inst_product code = service.code;
        // One fax bit stands for two products: with fax.dunviks below 1 the gammafax scripts run
        // instead. The section stamped is the fax one either way.
        if (code == product::dunvik_fax && current_run().installed.fax.dunviks < 1)
            code = product::gammafax;
        if (do_product_scripts(code) != 0)
            return 1;
        // The name has no path, so it means the current directory. The result is not looked at,
        // and a missing file does not stop the update.
        if (code == product::forum)
            OS_delete_file("sulmora.exe");
        sections |= service.section;
    }
    return 0;
}

int update_with(dir_conversation conversation) {
    msg_print("Updating software...\n");
    dir_object_id id{};
    inst_dirrec_header header{};
    inst_dirrec record;
    if (find_own_server(conversation, id, header, record) != 0)
        return 1;
    dir_server& server = record.server;
    qvini_section_mask sections = qvini_section::qvserver;
    if (run_service_scripts(server, sections) != 0)
        return 1;

    msg_print("Updating software version to Quillmarsh directory...\n");
    // `server` refers into `record`, so these changes go out with the write below. The directory
    // comes before qv.ini: when its write fails, qv.ini still names the old release.
    server.version_major = server_settings().version.major;
    server.version_minor = server_settings().version.minor;
    server.updated = today();
    if (dir_modify_with_header(conversation, id, header, record) != 0) {
        msg_print("Not able to modify my own server profile in directory.");
        return 1;
    }
    msg_print("Updating software version to qv.ini...\n");
    // A server whose qv.ini still names the old release has not been updated.
    if (upgrade_sections(sections) != 0)
        return 1;

    const os_rc created = register_suite_service();
    // The first word is compared whole, not by bit. Mail together with library does not pass this
    // test, and such a server qualifies only through its second word.
    const bool needs_account =
        server.service_word_1 == word1::mail || is_mail_gateway(server.service_word_2);
    const qvini_qvserver& settings = server_settings();
    if (created != OS_ERR_SERVICE_EXISTS && needs_account &&
        (!field_text(settings.directory_computer_name).empty() ||
         !field_text(settings.router_server_disk).empty())) {
        // The account step gets its own copy, so `created` still tells whether this run registered
        // the service. Only then is it deleted again.
        os_rc last = created;
        if (set_service_account(last) != 0) {
            if (created == OS_OK)
                OS_delete_service(suite_service);
            // Leaving the logon prompt leaves the update undone.
            return -1;
        }
        set_router_server_disk();
        msg_print("Please check the value of the entry router_server_disk\n");
        msg_print("in the section [QVSERVER] of qv.ini.\n");
        msg_print("\n");
    }
    msg_print("Software updated.\n");
    return 0;
}

}  // namespace

int software_update() {
    const directory_use use;
    return use.is_open() ? update_with(use.conversation()) : 1;
}

int upgrade_cluster_numbers(int mode) {
    const directory_use use;
    if (!use.is_open())
        return 1;
    const dir_conversation conversation = use.conversation();
    inst_dirrec cluster_record;
    dir_object_id cluster_id{};
    int result = 0;
    if (dir_fetch_cluster(conversation, cluster_record, cluster_id) != 0) {
        msg_error("Fetching of cluster object failed.\n");
        result = 1;
    }
    dir_cluster& cluster = cluster_record.cluster;
    qvini_qvserver& settings = server_settings();
    // All three numbers must be 0 before the user is asked. With 0, 0 and 7 the object counts as
    // numbered, and 0, 0 and 7 are copied into the settings.
    if (result == 0 && mode == 1 && cluster.country_number == 0 &&
        cluster.organisation_number == 0 && cluster.cluster_number == 0) {
        if (ask_cluster_numbers() != 0) {
            result = -1;
        } else {
            cluster.country_number = settings.country_number;
            cluster.organisation_number = settings.organization_number;
            cluster.cluster_number = settings.cluster_number;
            // The fetch of the cluster gives no header, so one is made here with just the kind.
            inst_dirrec_header header{};
            header.kind = inst_dir_kind::cluster;
            if (dir_modify_with_header(conversation, cluster_id, header, cluster_record) != 0) {
                msg_error("Cluster update failed.\n");
                result = 1;
            }
        }
    }
    if (result != 0)
        return result;
    settings.country_number = cluster.country_number;
    settings.organization_number = cluster.organisation_number;
    settings.cluster_number = cluster.cluster_number;
    msg_print("Cluster numbers upgraded.\n");
    return 0;
}

int upgrade_from_22() {
    // With a directory_computer_name set, the user is not asked for numbers and the server objects
    // stay as they are.
    if (!field_text(server_settings().directory_computer_name).empty()) {
        if (const int result = upgrade_cluster_numbers(0); result != 0)
            return result;
        return software_update();
    }
    msg_print("\n");
    msg_print("Upgrading Quillmarsh directory...\n");
    if (const int result = upgrade_cluster_numbers(1); result != 0)
        return result;
    const directory_use use;
    if (!use.is_open())
        return 1;
    const dir_conversation conversation = use.conversation();
    std::vector<dir_object_id> ids;
    inst_dirrec_search criteria{};
    criteria.kind = inst_dir_kind::server;
    int result = dir_search_objects(conversation, dir_no_limit, dir_no_limit, {&criteria, 1},
                                    [&](const dir_search_entry& hit) {
                                        // Only the ids are gathered here. Fetching and modifying
                                        // start after the search has ended, as they use the same
                                        // conversation.
                                        ids.push_back(hit.id);
                                        return 0;
                                    }) == 0
                     ? 0
                     : 1;
    if (result != 0)
        msg_print("Not able to get server objects from directory.");
    for (const dir_object_id& id : ids) {
        if (result != 0)
            break;
        inst_dirrec_header header{};
        inst_dirrec server;
        if (dir_fetch_with_header(conversation, id, header, server) != 0) {
            msg_print("Not able to get server objects from directory.");
            result = 1;
            break;
        }
        // The bits are added with OR, so a second run after a failure does no harm to servers
        // already done. A word of 0x3 becomes 0xB07403, and stays so when the step is repeated.
        server.server.service_word_2 |= word2_added_in_3;
        if (dir_modify_with_header(conversation, id, header, server) != 0) {
            msg_print("Not able to modify server object in directory.");
            result = 1;
        }
    }
    // software_update fetches this server's record afresh, so the bits just added count when it
    // chooses the scripts to run.
    return result != 0 ? result : software_update();
}

}  // namespace qv::installer
