// The products: each a package that the installer installs or removes as a whole, and the two
// service words that say what it brings to a server.
#pragma once

#include <cstdint>
#include <string>

namespace qv::installer {

using inst_product = std::int32_t;

namespace product {
enum : inst_product {
    mail = 0,
    gammafax = 2,
    dunvik_fax = 3,
    x400_netconf = 4,
    x400 = 5,
    x400_config_update = 7,
    memo = 8,
    forum_storage = 9,
    forum = 10,
    flow = 12,
    library = 14,
    free_text = 16,
    calendar = 17,
    department = 19,
    enterprise_directory = 20,
    forum_enterprise = 21,
    remote = 22,
    mail_workstation = 23,
    forum_workstation = 24,
    upgrade_22 = 25,
    software_update = 26,
    cleanup = 27,
    platform_pack = 28,
    unknown_22 = 100,
};
}

// Service word 1: the services with databases or a directory.
namespace word1 {
enum : std::uint32_t {
    library = 0x1,
    mail = 0x2,
    forum = 0x4,
    calendar = 0x8,
    directory = 0x10,
    x400_netconf = 0x20,
    forum_storage = 0x40,
    flow = 0x80,
    applications = library | mail | forum | calendar,         // 0xF
    databases = applications | forum_storage,                 // 0x4F
    any_database = applications | directory | forum_storage,  // 0x5F
};
}

// Service word 2: gateways and options.
namespace word2 {
enum : std::uint32_t {
    x400 = 0x1,
    memo = 0x2,
    fax = 0x8,
    enterprise_directory = 0x40,
    forum_enterprise = 0x80,
    free_text = 0x100,
    remote = 0x8000,
    // What the other VexaMail servers of the directory take up when they start again.
    mail_links = x400 | memo | fax | enterprise_directory,  // 0x4B
    // What every server object that the installer writes carries besides.
    server_defaults = 0x00B07C00,
};
}

struct inst_service_flags {
    std::uint32_t word_1 = 0, word_2 = 0;
};

// The display name, with a line end when asked; codes of no product have names of their own.
std::string product_name(inst_product code, bool newline = false);

// The base name of the product's files under install/; empty for a code of no product.
std::string product_package_code(inst_product code);

// The product's two words.
inst_service_flags product_flags(inst_product code);

// Clears the choice's words and sets them and its package code from the table; a code that names no
// product only clears the words.
void product_set_flags(inst_product code);

// The gateways of VexaMail, which take a logon account and the directory's share.
bool is_mail_gateway(std::uint32_t word_2);

}  // namespace qv::installer
