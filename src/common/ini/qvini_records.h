// The sections of qv.ini, as records. A field is kept under the key of its name. Texts end with a
// NUL unless marked; field_text() and set_field() suit them all.
#pragma once

#include <cstdint>

#include <quillmarsh/os.h>

namespace qv::common {

// Written "03.10".
struct qvini_version {
    // Two plain integers: "03.10" is major 3 and minor 10, so the leading zero has to come from
    // two-digit formatting. Compare major first, then minor, where 9 comes before 10.
    std::int32_t major, minor;
};

struct qvini_period {
    os_time start, end;
};

using qvini_comment = char[181];

// Has no default member initialisers, like the other records here, so a local one starts with
// undefined numbers and texts unless it is created with `{}`. Each text is an array inside the
// record, so assignment copies the texts too.
struct qvini_qvserver {
    os_date installed, updated;
    qvini_version version;
    std::int32_t max_concurrent_users;
    // Can hold 34 characters with no NUL after them, so a read that looks for one would run on
    // into directory_computer_name. Bound it by the array's size, as for cluster_id.
    char computer_id[34];  // no NUL when full
    char directory_computer_name[65];
    char database_disk[3];
    std::int32_t cache;
    char options[11];
    char alert[325];
    char router_server_disk[33];
    std::uint8_t computer_number;
    char computer_name[65];
    char cluster_id[34];  // no NUL when full
    std::int32_t autodisconnect;
    char directory_backup[33];
    std::int32_t country_number, organization_number, cluster_number;
    std::int32_t max_dir_processes;
    std::int32_t object_management_version;
    qvini_comment comment;
};

struct qvini_directory {
    os_date installed, updated;
    qvini_version version;
    char options[11];
    std::int32_t joined_to_enterprise;
    std::int32_t replication_send_interval, replication_retry_interval;
    std::int32_t replication_receive_interval;
    // The array below has four elements and nothing in the record ties this count to that, so a
    // loop over the periods needs its own bound of 4.
    std::int32_t nbr_of_replication_periods;
    qvini_period replication_periods[4];
    char replication_mailbox_computer[65];
    qvini_comment comment;
    char root_org_name[65];
    char root_unit_1[33], root_unit_2[33], root_unit_3[33], root_unit_4[33];
    std::int32_t directory_node_type;
    char remark[181];
    char location[181];
    char node_name[9];
};

// Like the library, calendar and forum records, this has no installed and updated dates, so code
// shared by the sections can't count on them.
struct qvini_mail {
    char options[11];
    std::int32_t prep_mail_timeout;
    qvini_version version;
    qvini_comment comment;
};

struct qvini_library {
    char defined_keywords[21];
    qvini_version version;
    qvini_comment comment;
};

struct qvini_calendar {
    qvini_version version;
    qvini_comment comment;
};

struct qvini_forum {
    char defined_keywords[21];
    qvini_version version;
    os_time expiration_start_time;
    std::int32_t refresh_interval;
};

struct qvini_fax {
    os_date installed, updated;
    qvini_version version;
    char printer_name[33];
    char printer_parameters[81];
    std::int32_t print_incoming, print_outgoing, save_incoming;
    char incoming_subject[129];
    char responsible[5][21];
    char telephone[33];
    char options[11];
    std::int32_t retry_count, retry_delay, answertone_timeout;
    // Both printer texts hold up to 81 characters: here the 81st takes the last byte, while
    // printer_reset has one byte more for its NUL.
    char printer_init[81];  // no NUL when full
    char printer_reset[82];
    std::int32_t gw_timeout;
    char dial_out_prefix[33];
    char dial_international_prefix[33];
    char trunk_prefix_char;
    char own_switch_prefix[33];
    std::int32_t no_header_page_ff;
    char message_text[81];
    std::int32_t do_not_send;
    qvini_comment comment;
    std::int32_t dunviks;  // the number of fax boxes
};

struct qvini_x400 {
    os_date installed, updated;
    qvini_version version;
    // 20 characters here and in netconf, but 10 in the other records that have options, so take
    // the size from the field itself.
    char options[21];
    std::int32_t gw_timeout;
    char organization_name[65];
    char prmd[17], admd[17], co[4];
    std::int32_t country_number, organization_number, cluster_number;
    char unit_1[33], unit_2[33], unit_3[33], unit_4[33];
    qvini_comment comment;
    char transport_path[41];
    char gw_client_name[33];
};

struct qvini_memo {
    os_date installed, updated;
    qvini_version version;
    std::int32_t outgoing_ascii_conv, incoming_ascii_conv, line_length, gw_timeout;
    char session_shortnames[3];
    char options[11];
    char memo_base[81];
    qvini_comment comment;
};

struct qvini_netconf {
    os_date installed, updated;
    qvini_version version;
    char checkpointsize[10], windowsize[10], ssdusize[10];
    char options[21];
    qvini_comment comment;
};

struct qvini_freetext {
    os_date installed, updated;
    qvini_version version;
    std::int32_t ftq_timeout, ftq_alarm_size, index_ram;
    char stopwords[21];
    char options[11];
    qvini_comment comment;
};

struct qvini_remote {
    os_date installed, updated;
    qvini_version version;
    char admin_user_name[21];
    char mode[10][81];
    std::int32_t shell;
    char options[11];
    qvini_comment comment;
};

struct qvini_forum_replicator {
    os_date installed, updated;
    qvini_version version;
    char reserved[65];
    char options[11];
};

struct qvini_storage {
    os_date installed, updated;
    qvini_version version;
    char options[11];
    std::int32_t max_storage_processes;
};

// One of each.
struct qvini_records {
    qvini_qvserver qvserver;
    qvini_directory directory;
    qvini_mail mail;
    qvini_library library;
    qvini_calendar calendar;
    qvini_forum forum;
    qvini_fax fax;
    qvini_x400 x400;
    qvini_memo memo;
    qvini_netconf netconf;
    qvini_freetext freetext;
    qvini_remote remote;
    qvini_forum_replicator forum_replicator;
    qvini_storage storage;
};

using qvini_section_mask = std::uint32_t;

namespace qvini_section {
// Bits to combine with |: mail and fax give 0x4 | 0x100 = 0x104. The fixed underlying type lets
// the result go into a qvini_section_mask without a cast.
enum : qvini_section_mask {
    qvserver = 0x1,
    directory = 0x2,
    mail = 0x4,
    library = 0x8,
    calendar = 0x10,
    forum = 0x20,
    fax = 0x100,
    x400 = 0x200,
    memo = 0x400,
    netconf = 0x800,
    freetext = 0x1000,
    remote = 0x2000,
    forum_replicator = 0x4000,
    storage = 0x8000,
    // 0x3F for the first six sections plus 0xFF00 for the other eight, one bit for each of the 14
    // members of qvini_records; 0x40 and 0x80 belong to none. A new section needs its bit added
    // here as well, or `all` leaves it out.
    all = 0xFF3F,
};
}

}  // namespace qv::common
