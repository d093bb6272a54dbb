// The directory's objects, as the installer fills and reads them. Texts end with a NUL.
#pragma once

#include <cstdint>
#include <cstring>

#include <quillmarsh/dc_id.h>
#include <quillmarsh/os.h>

namespace qv::installer {

using dir_object_id = dc_object_id;

enum class inst_dir_kind : std::int32_t {
    user = 0,
    container = 1,
    reference = 2,
    cluster = 3,
    server = 4,
    typed_reference = 5,
    linked_object = 7,
    profile = 8,
    addressee = 9,
};

struct inst_dirrec_header {
    inst_dir_kind kind;
    std::int32_t flags;
    char name[65];
    dir_object_id owner;
    char owner_name[65];
};

// An X.400 O/R address.
struct dir_or_address {
    char surname[41], given_name[41], initials[6], generation[4];
    char units[4][33];
    char organisation[65], prmd[17], admd[17], country[4];
    struct {
        char type[9], value[129];
    } domain_defined[4];
};

struct dir_user {
    std::int32_t account;  // 1: the user has an account, and the fields from user_name on count
    char system_tag[17];
    char surname[41], given_name[41], initials[6], organisation[65];
    char user_name[21];
    char password[16], second_password[16];  // never read back
    std::int32_t mask_1, mask_2;
    std::int32_t user_type;
    dir_object_id mail_server;
    std::int32_t local_user;
    std::int32_t group_flags;
    dir_or_address address;
    char remark[129];
};

namespace directory_level {
enum : std::uint16_t { workgroup = 1, department = 2, enterprise_slave = 3, enterprise_master = 4 };
}

struct dir_cluster {
    char description[181], location[181], welcome_text[129];
    std::int32_t country_number, organisation_number, cluster_number;
    char system_tag[17];
    char node_name[9], root_name[9];
    std::uint16_t cluster_type;
    dir_or_address address, root_address;
    char memo_gateway_name[257];
    std::uint16_t level;
    std::int32_t server_count;
    std::uint8_t x400_gateways, fax_gateways, memo_gateways, mail_servers;
    char telephone[33];
};

struct dir_server {
    char name[65];
    char description[181];
    std::uint32_t service_word_1, service_word_2;
    std::uint8_t computer_number;
    std::int32_t version_major, version_minor;
    os_date installed, updated;
};

struct dir_profile {
    char secret[68];
    std::int32_t value_206;
    char description[181];
    std::int32_t value_216, value_213, value_214;
    dir_object_id container;  // attribute 215
    dir_object_id related;
    dir_object_id user;
    std::int32_t address_kind;  // 1: `address` counts
    dir_or_address address;
};

// All zeros when made.
union inst_dirrec {
    inst_dirrec() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

    dir_user user;
    dir_cluster cluster;
    dir_server server;
    dir_profile profile;
};

// What to search for. An empty text, a null id and most zeros ask for nothing.
struct inst_dirrec_search {
    char name[68];
    dir_object_id owner;
    inst_dir_kind kind;
    os_datetime date;
    struct {
        char user_name[21];
        std::int32_t local_user;
    } user;
    struct {
        dir_object_id related;
    } profile;
};

}  // namespace qv::installer
