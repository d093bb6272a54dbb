// The sections of qv.ini and their keys, in the order in which they are written.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

#include "common/ini/qvini_records.h"

namespace qv::common {

enum class qvini_kind : std::uint8_t {
    date,
    time,
    period,
    version,
    number,
    byte,
    character,
    text,
    full_text,  // has no NUL when it is full
};

// A field with several slots has a line for each.
struct qvini_field {
    std::string_view key;
    qvini_kind kind;
    std::size_t offset;
    std::size_t slot_size;
    std::size_t slots;
};

struct qvini_section_format {
    qvini_section_mask bit;
    std::string_view name;
    std::size_t offset;  // in qvini_records
    std::size_t size;
    std::span<const qvini_field> fields;
};

// A field's kind follows from its type.
constexpr qvini_kind kind_of(os_date*) {
    return qvini_kind::date;
}
constexpr qvini_kind kind_of(os_time*) {
    return qvini_kind::time;
}
constexpr qvini_kind kind_of(qvini_period*) {
    return qvini_kind::period;
}
constexpr qvini_kind kind_of(qvini_version*) {
    return qvini_kind::version;
}
constexpr qvini_kind kind_of(std::int32_t*) {
    return qvini_kind::number;
}
constexpr qvini_kind kind_of(std::uint8_t*) {
    return qvini_kind::byte;
}
constexpr qvini_kind kind_of(char*) {
    return qvini_kind::character;
}
template <std::size_t Size>
constexpr qvini_kind kind_of(char (*)[Size]) {
    return qvini_kind::text;
}

template <typename Field>
constexpr qvini_field describe_field(std::string_view key, std::size_t offset) {
    using element = std::remove_extent_t<Field>;
    using slot = std::conditional_t<std::is_same_v<element, char>, Field, element>;
    constexpr std::size_t slot_size = sizeof(slot);
    return {key, kind_of(static_cast<slot*>(nullptr)), offset, slot_size,
            sizeof(Field) / slot_size};
}

constexpr qvini_field without_nul(qvini_field field) {
    field.kind = qvini_kind::full_text;
    return field;
}

template <typename Record>
struct qvini_keys;

#define KEY(name) describe_field<decltype(record::name)>(#name, offsetof(record, name))
#define KEYS_OF(type, ...)                                                                         \
    template <>                                                                                    \
    struct qvini_keys<type> {                                                                      \
        using record = type;                                                                       \
        static constexpr qvini_field fields[] = {__VA_ARGS__};                                     \
    }
#define SECTION(member, name)                                                                      \
    qvini_section_format {                                                                         \
        qvini_section::member, name, offsetof(qvini_records, member), sizeof(qvini_##member),      \
            qvini_keys<qvini_##member>::fields                                                     \
    }

KEYS_OF(qvini_qvserver, KEY(installed), KEY(updated), KEY(version), KEY(max_concurrent_users),
        without_nul(KEY(computer_id)), KEY(directory_computer_name), KEY(database_disk), KEY(cache),
        KEY(options), KEY(alert), KEY(router_server_disk), KEY(computer_number), KEY(computer_name),
        without_nul(KEY(cluster_id)), KEY(autodisconnect), KEY(directory_backup),
        KEY(country_number), KEY(organization_number), KEY(cluster_number), KEY(max_dir_processes),
        KEY(object_management_version), KEY(comment));

KEYS_OF(qvini_directory, KEY(installed), KEY(updated), KEY(version), KEY(joined_to_enterprise),
        KEY(replication_send_interval), KEY(replication_retry_interval),
        KEY(replication_receive_interval), KEY(nbr_of_replication_periods),
        KEY(replication_periods), KEY(replication_mailbox_computer), KEY(options), KEY(comment),
        KEY(root_org_name), KEY(root_unit_1), KEY(root_unit_2), KEY(root_unit_3), KEY(root_unit_4),
        KEY(directory_node_type), KEY(remark), KEY(location), KEY(node_name));

KEYS_OF(qvini_mail, KEY(options), KEY(prep_mail_timeout), KEY(version), KEY(comment));

KEYS_OF(qvini_library, KEY(defined_keywords), KEY(version), KEY(comment));

KEYS_OF(qvini_calendar, KEY(version), KEY(comment));

KEYS_OF(qvini_forum, KEY(defined_keywords), KEY(version), KEY(expiration_start_time),
        KEY(refresh_interval));

KEYS_OF(qvini_fax, KEY(installed), KEY(updated), KEY(version), KEY(printer_name),
        KEY(printer_parameters), KEY(print_incoming), KEY(print_outgoing), KEY(save_incoming),
        KEY(incoming_subject), KEY(responsible), KEY(telephone), KEY(options), KEY(retry_count),
        KEY(retry_delay), KEY(answertone_timeout), without_nul(KEY(printer_init)),
        KEY(printer_reset), KEY(gw_timeout), KEY(dial_out_prefix), KEY(dial_international_prefix),
        KEY(trunk_prefix_char), KEY(own_switch_prefix), KEY(no_header_page_ff), KEY(message_text),
        KEY(do_not_send), KEY(comment), KEY(dunviks));

// Older files also have mta_timeout, rts_link, dead_end, remark, location, node_name,
// directory_node_type and the root_ keys here. They are dropped like any other unknown key.
KEYS_OF(qvini_x400, KEY(installed), KEY(updated), KEY(version), KEY(options), KEY(gw_timeout),
        KEY(organization_name), KEY(prmd), KEY(admd), KEY(co), KEY(country_number),
        KEY(organization_number), KEY(cluster_number), KEY(comment), KEY(unit_1), KEY(unit_2),
        KEY(unit_3), KEY(unit_4), KEY(transport_path), KEY(gw_client_name));

KEYS_OF(qvini_memo, KEY(installed), KEY(updated), KEY(version), KEY(outgoing_ascii_conv),
        KEY(incoming_ascii_conv), KEY(line_length), KEY(gw_timeout), KEY(session_shortnames),
        KEY(options), KEY(memo_base), KEY(comment));

KEYS_OF(qvini_netconf, KEY(installed), KEY(updated), KEY(version), KEY(checkpointsize),
        KEY(windowsize), KEY(ssdusize), KEY(options), KEY(comment));

KEYS_OF(qvini_freetext, KEY(installed), KEY(updated), KEY(version), KEY(ftq_timeout),
        KEY(ftq_alarm_size), KEY(index_ram), KEY(stopwords), KEY(options), KEY(comment));

KEYS_OF(qvini_remote, KEY(installed), KEY(updated), KEY(version), KEY(admin_user_name), KEY(mode),
        KEY(shell), KEY(options), KEY(comment));

KEYS_OF(qvini_forum_replicator, KEY(installed), KEY(updated), KEY(version), KEY(options));

KEYS_OF(qvini_storage, KEY(installed), KEY(updated), KEY(version), KEY(options),
        KEY(max_storage_processes));

// Lowest bit first.
inline constexpr qvini_section_format qvini_sections[] = {
    SECTION(qvserver, "QVSERVER"),
    SECTION(directory, "DIRECTORY"),
    SECTION(mail, "MAIL"),
    SECTION(library, "LIBRARY"),
    SECTION(calendar, "CALENDAR"),
    SECTION(forum, "FORUM"),
    SECTION(fax, "FAX"),
    SECTION(x400, "X400"),
    SECTION(memo, "MEMO"),
    SECTION(netconf, "NETCONF"),
    SECTION(freetext, "FREETEXT"),
    SECTION(remote, "REMOTE"),
    SECTION(forum_replicator, "FORUM_REPLICATOR"),
    SECTION(storage, "STORAGE"),
};

#undef KEY
#undef KEYS_OF
#undef SECTION

}  // namespace qv::common
