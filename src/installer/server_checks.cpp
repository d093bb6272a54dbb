#include "installer/server_checks.h"

#include <vector>

#include "base/text.h"
#include "common/console/messages.h"
#include "installer/directory/client.h"
#include "installer/directory/connection.h"
#include "installer/directory_use.h"
#include "installer/products/prompts.h"
#include "installer/products/state.h"

namespace qv::installer {
namespace {

using common::msg_error;
using common::msg_error_answer;
using common::msg_print;

// More than a cluster can hold.
constexpr std::size_t most_servers = 255;

inst_dirrec_search servers_named(std::string_view name) {
    inst_dirrec_search criteria{};
    criteria.kind = inst_dir_kind::server;
    set_field(criteria.name, name);
    return criteria;
}

// The ids of the servers found, or nothing when the search failed.
std::optional<std::vector<dir_object_id>> search_servers(std::string_view name,
                                                         std::int32_t first_limit) {
    const directory_use use;
    if (!use.is_open())
        return std::nullopt;
    std::vector<dir_object_id> ids;
    const inst_dirrec_search criteria = servers_named(name);
    const dir_status status = dir_search_objects(use.conversation(), first_limit, dir_no_limit,
                                                 {&criteria, 1}, [&](const dir_search_entry& hit) {
                                                     if (ids.size() < most_servers)
                                                         ids.push_back(hit.id);
                                                     return 0;
                                                 });
    if (status != 0)
        return std::nullopt;
    return ids;
}

std::string_view this_server() {
    return field_text(server_settings().computer_name);
}

int this_server_has(std::uint32_t word_1_mask, std::uint32_t word_2_mask) {
    bool found = false;
    int count = 0;
    if (dir_find_servers_with_service(this_server(), word_1_mask, word_2_mask, found, count) != 0)
        return 1;
    return found ? 0 : 1;
}

}  // namespace

int dir_find_servers_with_service(std::string_view name, std::uint32_t word_1_mask,
                                  std::uint32_t word_2_mask, bool& found, int& count) {
    found = false;
    count = 0;
    const std::optional<std::vector<dir_object_id>> ids = search_servers(name, dir_no_limit);
    if (!ids || ids->empty()) {
        if (name.empty())
            msg_error("Not able to search any Quillmarsh servers in directory.");
        else
            msg_error(format("Not able to find Quillmarsh server %s.", std::string(name).c_str()));
        return 1;
    }
    const directory_use use;
    if (!use.is_open())
        return 1;
    for (const dir_object_id& id : *ids) {
        inst_dirrec_header header{};
        inst_dirrec record;
        if (dir_fetch_with_header(use.conversation(), id, header, record) != 0)
            continue;
        for (const bool has : {(record.server.service_word_1 & word_1_mask) != 0,
                               (record.server.service_word_2 & word_2_mask) != 0})
            if (has) {
                found = true;
                ++count;
            }
    }
    return 0;
}

int dir_some_server_has_word1(std::uint32_t mask, int& count) {
    bool found = false;
    return dir_find_servers_with_service({}, mask, 0, found, count) == 0 && found ? 0 : 1;
}

int dir_some_server_has_word2(std::uint32_t mask, int& count) {
    bool found = false;
    return dir_find_servers_with_service({}, 0, mask, found, count) == 0 && found ? 0 : 1;
}

int dir_any_server_runs_word1(std::uint32_t mask) {
    int count = 0;
    bool found = false;
    if (dir_find_servers_with_service({}, mask, 0, found, count) != 0)
        return 1;
    return found ? 1 : 0;
}

int dir_this_server_has_word1(std::uint32_t mask) {
    return this_server_has(mask, 0);
}

int dir_this_server_has_word2(std::uint32_t mask) {
    return this_server_has(0, mask);
}

int dir_check_directory_removal() {
    if (current_run().directory.server_count == 1)
        return 0;
    struct service_row {
        std::uint32_t bit;
        const char* message;
    };
    constexpr service_row services[] = {
        {word1::mail, "VexaMail services found in your workgroup or department."},
        {word1::library, "VexaLibrary services found in your workgroup or department."},
        {word1::calendar, "VexaCalendar services found in your workgroup or department."},
        {word1::forum, "VexaForum services found in your workgroup or department."},
        {word1::flow, "VexaFlow services found in your workgroup or department."},
    };
    bool refused = false;
    for (const service_row& service : services)
        if (dir_any_server_runs_word1(service.bit) == 1) {
            msg_error(service.message);
            refused = true;
        }
    if (!refused)
        return 0;
    return msg_error_answer("Unable to remove Quillmarsh Directory.\n");
}

int dir_check_directory_version() {
    const std::string_view name = field_text(server_settings().directory_computer_name);
    if (name.empty())
        return 0;
    const directory_use use;
    const std::optional<std::vector<dir_object_id>> ids = search_servers(name, 1);
    inst_dirrec_header header{};
    inst_dirrec record;
    if (!use.is_open() || !ids || ids->empty() ||
        dir_fetch_with_header(use.conversation(), ids->front(), header, record) != 0) {
        return msg_error_answer("Not able to search directory server.");
    }
    if (record.server.version_major > 2)
        return 0;
    return msg_error_answer("Please upgrade your directory server first.");
}

int dir_warn_x400_removal() {
    msg_print("\n");
    msg_print("Removing this package removes the X.400 service totally from this server.\n");
    msg_print("\n");
    return ask_yes_no("Do you want to continue removing (Y/N)?", 'N') == 1 ? 0 : 1;
}

int dir_hook_forum_removal(inst_product code, int /*unused*/, int mode) {
    if (code != product::forum)
        return 0;
    if (mode == mode_install) {
        current_run().records.forum.expiration_start_time = {};
        return 0;
    }
    if (mode != mode_remove)
        return 0;
    msg_print("\n");
    msg_print("Before removing VexaForum from a department,\n");
    msg_print("see Quillmarsh Administrator's Guide for more\n");
    msg_print("information about disconnecting forum server.\n\n");
    return ask_yes_no("Do you want to continue removing (Y/N)?", 'N') == 1 ? 0 : 1;
}

}  // namespace qv::installer
