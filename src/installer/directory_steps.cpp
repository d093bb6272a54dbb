#include "installer/directory_steps.h"

#include <algorithm>
#include <new>
#include <vector>

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "installer/directory/client.h"
#include "installer/directory/connection.h"
#include "installer/directory_use.h"
#include "installer/first_installation.h"
#include "installer/products/settings.h"
#include "installer/products/state.h"

namespace qv::installer {
namespace {

using common::msg_error;
using common::msg_error_answer;
using common::msg_print;

constexpr std::int32_t most_servers = 254;  // a cluster holds one fewer
constexpr std::size_t most_local_users = 3000;
// Bits that name a service in word 2; the others are flags of the server.
constexpr std::uint32_t word2_services = 0x0F4F83FF;

void report(std::string_view text, dir_status status) {
    inst_report_error(text, ERROR_SOURCE_API_DIRECTORY, status);
}

os_date today() {
    os_date date;
    OS_get_date(&date);
    return date;
}

std::string id_text(const dir_object_id& id) {
    char text[DC_ID_TEXT_SIZE] = {};
    dc_id_to_hex(id, text, sizeof text);
    return text;
}

dir_object_id id_of(std::span<const char> field) {
    return dc_id_from_hex(std::string(field_text(field)).c_str());
}

dir_object_id computer_id() {
    return id_of(server_settings().computer_id);
}

std::string computer_name() {
    return std::string(field_text(server_settings().computer_name));
}

inst_dirrec_header header_of(inst_dir_kind kind, std::string_view name, std::int32_t flags = 0) {
    inst_dirrec_header header{};
    header.kind = kind;
    header.flags = flags;
    set_field(header.name, name);
    return header;
}

// A step over the connection, which it opens and closes; 1 when it cannot be opened.
template <typename Step>
int with_connection(Step step) {
    const directory_use use;
    return use.is_open() ? step(use.conversation()) : 1;
}

void set_version(dir_server& server) {
    server.version_major = server_settings().version.major;
    server.version_minor = server_settings().version.minor;
}

// Ids that a search delivers, up to a limit; nothing when the search failed.
std::optional<std::vector<dir_object_id>> search(dir_conversation conversation,
                                                 const inst_dirrec_search& criteria,
                                                 std::int32_t first_limit, std::size_t most = 255) {
    std::vector<dir_object_id> ids;
    bool overflow = false;
    const dir_status status = dir_search_objects(conversation, first_limit, dir_no_limit,
                                                 {&criteria, 1}, [&](const dir_search_entry& hit) {
                                                     if (ids.size() == most) {
                                                         overflow = true;
                                                         return -1;
                                                     }
                                                     ids.push_back(hit.id);
                                                     return 0;
                                                 });
    if (status != 0 || overflow)
        return std::nullopt;
    return ids;
}

bool fetch_cluster(dir_conversation conversation, inst_dirrec& cluster, dir_object_id& id) {
    const dir_status status = dir_fetch_cluster(conversation, cluster, id);
    if (status != 0)
        report("Database error (cluster fetch failed)", status);
    return status == 0;
}

inst_dirrec_search criteria_for(inst_dir_kind kind, std::string_view name) {
    inst_dirrec_search criteria{};
    criteria.kind = kind;
    set_field(criteria.name, name);
    return criteria;
}

void fill_system_user(dir_user& user, const dir_object_id& mail_server, std::int32_t type) {
    user.account = 1;
    set_field(user.system_tag, "QV");
    user.user_type = type;
    user.mask_1 = user.mask_2 = -1;
    user.mail_server = mail_server;
    user.group_flags = 3;
    user.local_user = 1;
    set_field(user.given_name, "QV");
}

// Creates a user; one that exists already counts as made when `exists_is_fine`.
int create_user(dir_conversation conversation, std::string_view name, const inst_dirrec& record,
                bool exists_is_fine, dir_object_id& id) {
    const dir_status status =
        dir_create_with_header(conversation, header_of(inst_dir_kind::user, name), record, id);
    if (status == 0 || (exists_is_fine && (status & dir_class_mask) == dir_exists_already))
        return 0;
    report(format("Database error (user %s creation failed)", std::string(name).c_str()), status);
    return 1;
}

// One fewer, never below none.
template <typename Counter>
void lower(Counter& counter) {
    if (counter > 0)
        --counter;
}

// One fewer of the cluster's servers that give these services: its mail servers, or its gateways
// of one kind.
void lower_service_count(dir_cluster& cluster, const inst_service_flags& words) {
    if (words.word_1 & word1::mail)
        lower(cluster.mail_servers);
    else if (words.word_2 == word2::x400)
        lower(cluster.x400_gateways);
    else if (words.word_2 == word2::memo)
        lower(cluster.memo_gateways);
    else if (words.word_2 == word2::fax)
        lower(cluster.fax_gateways);
}

}  // namespace

int dir_step_initialise() {
    msg_print("Initializing Quillmarsh Directory...\n");
    const directory_use use;
    return use.is_open() ? dir_new_directory() : 1;
}

int dir_step_modify() {
    msg_print("Modifying Quillmarsh Directory...\n");
    const directory_use use;
    return use.is_open() && dir_update_on_install() == 0 ? 0 : 1;
}

int dir_step_modify_removal(bool& last_service, bool& directory_only) {
    msg_print("Modifying Quillmarsh Directory...\n");
    last_service = directory_only = false;
    const directory_use use;
    return use.is_open() && dir_update_on_removal(last_service, directory_only) == 0 ? 0 : 1;
}

int dir_read_cluster_and_server() {
    return with_connection([](dir_conversation conversation) {
        directory_view& view = current_run().directory;
        inst_dirrec cluster;
        dir_object_id cluster_id{};
        if (!fetch_cluster(conversation, cluster, cluster_id))
            return 1;
        view.level = cluster.cluster.level;
        view.server_count = cluster.cluster.server_count;
        view.organisation = std::string(field_text(cluster.cluster.address.organisation));
        if (field_text(server_settings().computer_id).empty())
            return 0;
        inst_dirrec_header header{};
        inst_dirrec server;
        if (const dir_status status =
                dir_fetch_with_header(conversation, computer_id(), header, server)) {
            report("Database error (server fetch failed)", status);
            return 1;
        }
        view.server_words = {server.server.service_word_1, server.server.service_word_2};
        return 0;
    });
}

int dir_new_directory() {
    return with_connection([](dir_conversation conversation) {
        common::qvini_qvserver& settings = server_settings();
        const inst_service_flags& words = choice().words;
        inst_dirrec record;
        dir_cluster& cluster = record.cluster;
        set_field(cluster.description, "Quillmarsh");
        set_field(cluster.welcome_text, "Welcome to Quillmarsh");
        set_field(cluster.system_tag, "QV");
        set_field(cluster.node_name, "ROOT");
        set_field(cluster.root_name, "ROOT");
        cluster.cluster_type = 1;
        cluster.level = words.word_1 == word1::directory ? directory_level::department
                                                         : directory_level::workgroup;
        cluster.server_count = 1;
        cluster.mail_servers = (words.word_1 & word1::mail) != 0 ? 1 : 0;
        cluster.country_number = settings.country_number;
        cluster.organisation_number = settings.organization_number;
        cluster.cluster_number = settings.cluster_number;
        dir_object_id cluster_id{};
        if (const dir_status status = dir_create_with_header(
                conversation, header_of(inst_dir_kind::cluster, "ROOT"), record, cluster_id)) {
            report("Database error (cluster creation failed)", status);
            return 1;
        }
        set_field(settings.cluster_id, id_text(cluster_id));

        inst_dirrec server_record;
        dir_server& server = server_record.server;
        set_field(server.name, computer_name());
        set_field(server.description, current_run().server_description);
        server.service_word_1 = words.word_1;
        server.service_word_2 = words.word_2 | word2::server_defaults;
        set_version(server);
        server.installed = server.updated = today();
        server.computer_number = 1;
        settings.computer_number = 1;
        dir_object_id server_id{};
        if (const dir_status status = dir_create_with_header(
                conversation, header_of(inst_dir_kind::server, computer_name()), server_record,
                server_id)) {
            report("Database error (server creation failed)", status);
            return 1;
        }
        set_field(settings.computer_id, id_text(server_id));

        inst_dirrec admin_record;
        dir_user& admin = admin_record.user;
        admin.account = 1;
        set_field(admin.system_tag, "QV");
        set_field(admin.user_name, "ADMIN");
        set_field(admin.password, administrator_password());
        set_field(admin.surname, "ADMIN");
        admin.mask_1 = admin.mask_2 = -1;
        admin.local_user = 1;
        set_field(admin.remark, "I Am System Administrator");
        dir_object_id admin_id{};
        if (const dir_status status = dir_create_with_header(
                conversation, header_of(inst_dir_kind::user, "ADMIN"), admin_record, admin_id)) {
            report("Database error (user creation failed)", status);
            return 1;
        }
        return 0;
    });
}

namespace {

// The X.400 gateway's organisation into the cluster's addresses and back into [X400].
void take_x400_organisation(dir_cluster& cluster) {
    common::qvini_x400& x400 = current_run().records.x400;
    dir_or_address& address = cluster.address;
    set_field(address.organisation, field_text(x400.organization_name));
    set_field(address.prmd, field_text(x400.prmd));
    set_field(address.admd, field_text(x400.admd));
    set_field(address.country, field_text(x400.co));
    const std::span<const char> units[] = {x400.unit_1, x400.unit_2, x400.unit_3, x400.unit_4};
    for (std::size_t unit = 0; unit < std::size(units); ++unit)
        set_field(address.units[unit], field_text(units[unit]));
    set_field(cluster.root_address.prmd, field_text(x400.prmd));
    set_field(cluster.root_address.admd, field_text(x400.admd));
    set_field(cluster.root_address.country, field_text(x400.co));
    x400.country_number = cluster.country_number;
    x400.organization_number = cluster.organisation_number;
    x400.cluster_number = cluster.cluster_number;
}

// The cluster's counters and names after an installation; 0, or 1 after a message.
int change_cluster_on_install(dir_cluster& cluster, bool new_server) {
    run_state& run = current_run();
    const inst_service_flags& words = choice().words;
    if (words.word_1 == word1::directory) {
        if (cluster.level < directory_level::enterprise_slave)
            cluster.level = directory_level::department;
        return 0;
    }
    if (new_server) {
        if (++cluster.server_count >= most_servers)
            return msg_error_answer(
                format("The maximum number of servers (%d) in thisDepartment has exceeded",
                       int(most_servers)));
        server_settings().computer_number = std::uint8_t(cluster.server_count);
    }
    if (words.word_1 & word1::mail) {
        ++cluster.mail_servers;
    } else if (words.word_2 == word2::x400) {
        ++cluster.x400_gateways;
        take_x400_organisation(cluster);
        if (dir_update_local_users() != 0)
            return 1;
    } else if (words.word_2 == word2::memo) {
        ++cluster.memo_gateways;
        set_field(cluster.memo_gateway_name, run.memo_gateway_name);
    } else if (words.word_2 == word2::fax) {
        ++cluster.fax_gateways;
        set_field(cluster.telephone, field_text(run.records.fax.telephone));
    } else if (words.word_1 == word1::x400_netconf) {
        return msg_error_answer("X.400 Network Configurator not in PLV and NT.");
    } else if (words.word_2 == word2::enterprise_directory) {
        const common::qvini_directory& directory = run.records.directory;
        cluster.level = std::uint16_t(directory.directory_node_type);
        set_field(cluster.description, field_text(directory.remark));
        set_field(cluster.location, field_text(directory.location));
        set_field(cluster.node_name, field_text(directory.node_name));
        if (cluster.level == directory_level::enterprise_slave) {
            cluster.cluster_type = 2;
            const std::span<const char> units[] = {directory.root_unit_1, directory.root_unit_2,
                                                   directory.root_unit_3, directory.root_unit_4};
            for (std::size_t unit = 0; unit < std::size(units); ++unit)
                set_field(cluster.root_address.units[unit], field_text(units[unit]));
            set_field(cluster.root_address.organisation, field_text(directory.root_org_name));
        }
    }
    return 0;
}

}  // namespace

int dir_update_on_install() {
    return with_connection([](dir_conversation conversation) {
        run_state& run = current_run();
        const inst_service_flags& words = choice().words;
        const bool new_server = field_text(server_settings().computer_id).empty();
        if (words.word_2 == word2::enterprise_directory && dir_create_system_users() != 0)
            return 1;
        inst_dirrec_header header{};
        inst_dirrec server_record;
        if (!new_server) {
            if (const dir_status status =
                    dir_fetch_with_header(conversation, computer_id(), header, server_record)) {
                report("Database error (server fetch failed)", status);
                return 1;
            }
            dir_ask_server_description(server_record.server);
        }
        inst_dirrec cluster_record;
        dir_object_id cluster_id{};
        if (!fetch_cluster(conversation, cluster_record, cluster_id))
            return 1;
        dir_cluster& cluster = cluster_record.cluster;
        const std::string node_name(field_text(cluster.node_name));
        if (change_cluster_on_install(cluster, new_server) != 0)
            return 1;
        const std::string cluster_name = words.word_2 == word2::enterprise_directory
                                             ? std::string(field_text(cluster.node_name))
                                             : std::string();
        if (const dir_status status = dir_modify_with_header(
                conversation, cluster_id, header_of(inst_dir_kind::cluster, cluster_name),
                cluster_record)) {
            report("Database error (cluster update failed)", status);
            return -1;
        }

        if (!new_server) {
            if (const dir_status status =
                    dir_fetch_with_header(conversation, computer_id(), header, server_record)) {
                report("database error (server fetch failed)", status);
                return -1;
            }
        } else {
            server_record = inst_dirrec();
            server_record.server.installed = today();
            server_record.server.computer_number = server_settings().computer_number;
        }
        dir_server& server = server_record.server;
        set_field(server.description, run.server_description);
        server.service_word_1 |= words.word_1;
        server.service_word_2 |= words.word_2 | word2::server_defaults;
        set_version(server);
        server.updated = today();
        set_field(server.name, computer_name());
        if (!new_server) {
            if (const dir_status status = dir_modify_with_header(
                    conversation, computer_id(),
                    header_of(inst_dir_kind::server, computer_name(), header.flags),
                    server_record)) {
                report("Database error (server update failed)", status);
                return -1;
            }
        } else {
            // A server of the same name that was installed before goes.
            if (const auto ids =
                    search(conversation, criteria_for(inst_dir_kind::server, computer_name()),
                           dir_no_limit);
                ids && !ids->empty())
                if (const dir_status status = dir_delete_object(conversation, ids->back())) {
                    report("Database error (server delete failed)", status);
                    return -1;
                }
            dir_object_id server_id{};
            if (const dir_status status = dir_create_with_header(
                    conversation, header_of(inst_dir_kind::server, computer_name()), server_record,
                    server_id)) {
                report("Database error (server creation failed)", status);
                return -1;
            }
            set_field(server_settings().computer_id, id_text(server_id));
        }
        if (words.word_2 == word2::forum_enterprise &&
            dir_create_forum_replicator(cluster_id, node_name) != 0)
            return 1;
        return 0;
    });
}

int dir_update_on_removal(bool& last_service, bool& directory_only) {
    last_service = directory_only = false;
    return with_connection([&](dir_conversation conversation) {
        const inst_service_flags& words = choice().words;
        inst_dirrec cluster_record;
        dir_object_id cluster_id{};
        if (!fetch_cluster(conversation, cluster_record, cluster_id))
            return 1;
        dir_cluster& cluster = cluster_record.cluster;
        if (words.word_1 == word1::directory && cluster.level == directory_level::department)
            cluster.level = directory_level::workgroup;
        lower_service_count(cluster, words);
        if (const dir_status status = dir_modify_with_header(
                conversation, cluster_id, header_of(inst_dir_kind::cluster, ""), cluster_record)) {
            report("Database error (cluster update failed)", status);
            return 1;
        }
        current_run().directory.level = cluster.level;

        inst_dirrec_header header{};
        inst_dirrec server_record;
        if (const dir_status status =
                dir_fetch_with_header(conversation, computer_id(), header, server_record)) {
            report("Database error (server fetch failed)", status);
            return 1;
        }
        dir_server& server = server_record.server;
        server.service_word_1 &= ~words.word_1;
        server.service_word_2 &= ~words.word_2;
        if (server.service_word_1 != 0 || (server.service_word_2 & word2_services) != 0) {
            dir_ask_server_description(server);
            server.updated = today();
            set_field(server.name, computer_name());
            if (const dir_status status = dir_modify_with_header(
                    conversation, computer_id(),
                    header_of(inst_dir_kind::server, computer_name(), header.flags),
                    server_record)) {
                report("Database error (server update failed)", status);
                return 1;
            }
            if (server.service_word_1 == word1::directory &&
                (server.service_word_2 & word2_services) == 0) {
                directory_only = true;
                // The Department Option is there while the directory is a department's.
                last_service = cluster.level <= directory_level::workgroup;
            }
        } else {
            if (const dir_status status = dir_delete_object(conversation, computer_id())) {
                report("Database error (server delete failed)", status);
                return -1;
            }
            last_service = true;
        }
        if (words.word_2 == word2::forum_enterprise && dir_delete_forum_replicator(cluster_id) != 0)
            return 1;
        if (words.word_2 == word2::enterprise_directory && dir_delete_system_users() != 0)
            return 1;
        return 0;
    });
}

int dir_undo_join() {
    return with_connection([](dir_conversation conversation) {
        const inst_service_flags& words = choice().words;
        inst_dirrec cluster_record;
        dir_object_id cluster_id{};
        if (!fetch_cluster(conversation, cluster_record, cluster_id))
            return 1;
        dir_cluster& cluster = cluster_record.cluster;
        lower(cluster.server_count);
        lower_service_count(cluster, words);
        if (const dir_status status = dir_modify_with_header(
                conversation, cluster_id, header_of(inst_dir_kind::cluster, ""), cluster_record)) {
            report("Database error (cluster update failed)", status);
            return 1;
        }
        if (const dir_status status = dir_delete_object(conversation, computer_id())) {
            report("Database error (server delete failed)", status);
            return 1;
        }
        return 0;
    });
}

void dir_ask_server_description(dir_server& server) {
    msg_print("You can now change the description of this Quillmarsh server, ");
    msg_print("if you wish.\n");
    std::string description(field_text(server.description));
    while (ask_server_description(description) == common::input_escaped)
        msg_error("Please give the description, ESC not allowed.");
    set_field(server.description, description);
    current_run().server_description = description;
}

int dir_find_mail_server(std::string_view server_name, std::string_view message,
                         dir_object_id& server_id) {
    return with_connection([&](dir_conversation conversation) {
        const auto ids = search(conversation, criteria_for(inst_dir_kind::server, server_name), 1);
        inst_dirrec_header header{};
        inst_dirrec server;
        if (!ids || ids->empty() ||
            dir_fetch_with_header(conversation, ids->front(), header, server) != 0 ||
            !(server.server.service_word_1 & word1::mail)) {
            return msg_error_answer(message);
        }
        server_id = ids->front();
        return 0;
    });
}

int dir_create_system_users() {
    dir_object_id mail_server{};
    if (dir_find_mail_server(
            field_text(current_run().records.directory.replication_mailbox_computer),
            "Mail server for Directory replicator not found", mail_server) != 0)
        return 1;
    return with_connection([&](dir_conversation conversation) {
        struct system_user {
            const char* name;
            const char* surname;
        };
        for (const system_user& user :
             {system_user{"QV_DIRMAN", "DIRMAN"}, system_user{"QV_REPLICATOR", "REPLICATOR"}}) {
            inst_dirrec record;
            fill_system_user(record.user, mail_server, 2);
            set_field(record.user.user_name, user.name);
            set_field(record.user.password, system_users_password());
            set_field(record.user.surname, user.surname);
            dir_object_id id{};
            if (create_user(conversation, user.name, record, true, id) != 0)
                return 1;
        }
        return 0;
    });
}

int dir_delete_system_users() {
    return with_connection([](dir_conversation conversation) {
        for (const char* name : {"QV_REPLICATOR", "QV_DIRMAN"}) {
            inst_dirrec_search criteria = criteria_for(inst_dir_kind::user, name);
            set_field(criteria.user.user_name, name);
            criteria.user.local_user = 1;
            const auto ids = search(conversation, criteria, dir_no_limit);
            if (!ids || ids->empty())
                return msg_error_answer(format("Database error (profile %s search failed)", name));
            if (const dir_status status = dir_delete_object(conversation, ids->front())) {
                report(format("Database error (profile %s delete failed)", name), status);
                return 1;
            }
        }
        return 0;
    });
}

int dir_create_forum_replicator(const dir_object_id& cluster_id, std::string_view node_name) {
    dir_object_id mail_server{};
    if (dir_find_mail_server(current_run().replicator_mail_computer,
                             "Mail server for Forum replicator not found", mail_server) != 0)
        return 1;
    // Known before the user is made, which a profile that cannot be made would take away again.
    const std::string secret =
        node_name.empty() ? forum_replicator_secret() : std::string(node_name);
    if (!fits_profile_secret(secret))
        return msg_error_answer("The forum replicator's secret must have 1 to 64 characters.");
    return with_connection([&](dir_conversation conversation) {
        constexpr std::string_view user_name = "QV_FORUM_REPLICATOR";
        inst_dirrec record;
        fill_system_user(record.user, mail_server, 6);
        set_field(record.user.user_name, user_name);
        set_field(record.user.password, forum_replicator_password());
        set_field(record.user.surname, "FREPL");
        dir_object_id user_id{};
        if (create_user(conversation, user_name, record, false, user_id) != 0)
            return 1;
        inst_dirrec_header user_header{};
        inst_dirrec user;
        if (const dir_status status =
                dir_fetch_with_header(conversation, user_id, user_header, user)) {
            report("Database error (user QV_FORUM_REPLICATOR fetch failed)", status);
            return 1;
        }

        inst_dirrec_header header =
            header_of(inst_dir_kind::profile, "FREPL_" + id_text(cluster_id), 1);
        header.owner = user_id;
        inst_dirrec profile_record;
        dir_profile& profile = profile_record.profile;
        set_field(profile.secret, secret);
        profile.value_206 = 1;
        profile.value_216 = 500000;
        profile.value_213 = 15;
        profile.value_214 = 1440;
        dir_set_locals_id(profile.container);
        profile.related = cluster_id;
        profile.user = user_id;
        profile.address_kind = 1;
        profile.address = user.user.address;
        dir_object_id profile_id{};
        if (dir_create_with_header(conversation, header, profile_record, profile_id) != 0) {
            msg_error("Database error (profile FORUM_REPLICATOR creation failed)");
            dir_delete_object(conversation, user_id);
            return 1;
        }
        return 0;
    });
}

int dir_delete_forum_replicator(const dir_object_id& cluster_id) {
    return with_connection([&](dir_conversation conversation) {
        inst_dirrec_search criteria{};
        criteria.kind = inst_dir_kind::profile;
        criteria.profile.related = cluster_id;
        const auto ids = search(conversation, criteria, dir_no_limit);
        if (!ids || ids->empty())
            return msg_error_answer("Database error (profile FORUM_REPLICATOR search failed)");
        inst_dirrec_header header{};
        inst_dirrec profile;
        if (const dir_status status =
                dir_fetch_with_header(conversation, ids->front(), header, profile)) {
            report("Database error (profile FORUM_REPLICATOR fetch failed)", status);
            return 1;
        }
        dir_delete_object(conversation, ids->front());
        dir_delete_object(conversation, profile.profile.user);
        return 0;
    });
}

int dir_update_local_users() {
    msg_print("Updating organization name to local user profiles...\n");
    return with_connection([](dir_conversation conversation) {
        inst_dirrec_search criteria{};
        criteria.kind = inst_dir_kind::user;
        criteria.user.local_user = 1;
        std::vector<dir_object_id> ids;
        try {
            ids.reserve(most_local_users);
        } catch (const std::bad_alloc&) {
            return msg_error_answer("Not enough memory.\n");
        }
        bool too_many = false;
        const dir_status status =
            dir_search_objects(conversation, dir_no_limit, dir_no_limit, {&criteria, 1},
                               [&](const dir_search_entry& hit) {
                                   if (ids.size() == most_local_users) {
                                       too_many = true;
                                       return -1;
                                   }
                                   ids.push_back(hit.id);
                                   return 0;
                               });
        if (too_many)
            msg_error("Too many user ids.\n");
        if (status != 0 || too_many)
            return msg_error_answer("Failed to search user profiles.\n");
        const std::string organisation(field_text(current_run().records.x400.organization_name));
        for (const dir_object_id& id : ids) {
            inst_dirrec_header header{};
            inst_dirrec user;
            if (dir_fetch_with_header(conversation, id, header, user) != 0)
                return msg_error_answer("Failed to fetch user profile.\n");
            set_field(user.user.organisation, organisation);
            set_field(header.name, "");
            if (dir_modify_with_header(conversation, id, header, user) != 0)
                return msg_error_answer("Failed to modify user profile.\n");
        }
        return 0;
    });
}

}  // namespace qv::installer
