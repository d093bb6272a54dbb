// The directory's objects, as the installer fills and reads them, and their object form. Texts end
// with a NUL; a value read into a field is cut to the field's width.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include <quillmarsh/dc.h>
#include <quillmarsh/dc_id.h>
#include <quillmarsh/os.h>

namespace qv::installer {

using dir_object_id = dc_object_id;

// The reserved ids: LOCALS, the local users' container that no server stores; none; and the
// placeholder of a modify's link items. A test ignores the version word.
void dir_set_locals_id(dir_object_id& id);
void dir_set_none_id(dir_object_id& id);
void dir_set_placeholder_id(dir_object_id& id);
bool dir_is_locals_id(const dir_object_id& id);
bool dir_is_none_id(const dir_object_id& id);
bool dir_is_placeholder_id(const dir_object_id& id);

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

// Fields named by their attribute's number are kept and carried, but the installer gives them no
// meaning of its own.
struct dir_user {
    std::int32_t account;  // 1: the user has an account, and the fields from user_name on count
    char system_tag[17];
    char surname[41], given_name[41], initials[6], organisation[65];
    char telephone[33];
    char user_name[21];
    char password[16], second_password[16];  // never read back
    char text_88[65];
    std::int32_t mask_1, mask_2;
    std::int32_t user_type;
    dir_object_id mail_server;
    dir_object_id id_76, id_75, id_105;
    std::int32_t local_user;
    std::int32_t data_70_length;
    std::uint8_t data_70[1024];  // as much as attribute 70 holds
    std::int32_t group_flags;    // dir_group bits
    std::uint32_t value_81;
    char text_47[33], text_49[65], text_50[65], text_51[129];
    char dotted_name[257];
    char text_44[9], text_45[9];
    dir_or_address address;
    char remark[129];
    std::int32_t value_157;
    std::uint32_t value_82;
    char texts_178[8][65];
    char text_101[33], text_102[33], text_103[129];
};

// Which optional groups of a user's attributes are present.
namespace dir_group {
enum : std::int32_t { address = 0x2, dotted_name = 0x4, host_names = 0x40 };
}

struct dir_container {
    std::uint16_t container_type;  // attribute 106; LOCALS has 1
    char description[181];
    dir_object_id id_107;
};

struct dir_reference {
    char description[181];
    dir_object_id referenced;
};

namespace directory_level {
enum : std::uint16_t { workgroup = 1, department = 2, enterprise_slave = 3, enterprise_master = 4 };
}

struct dir_triple {
    char first[41], second[33], third[17];
};

struct dir_cluster {
    char description[181], location[181], welcome_text[129];
    std::int32_t country_number, organisation_number, cluster_number;
    char system_tag[17];
    char node_name[9], root_name[9];
    std::uint16_t cluster_type;
    dir_or_address address, root_address;
    char memo_gateway_name[257];
    std::uint16_t level;
    std::int32_t value_126, value_127;
    dir_triple triples[4];
    char text_128[33], text_129[16];  // no wider than attribute 129
    std::int32_t server_count;
    std::uint8_t x400_gateways, value_190, fax_gateways, value_133, value_134, memo_gateways,
        value_136, mail_servers;
    char text_138[9];
    char text_49[65], text_50[65];
    char telephone[33];
    char text_103[129];
    std::int32_t value_223;
    std::int32_t value_227;  // read, never written
};

struct dir_server {
    char name[65];
    char text_141[41], text_142[33], text_154[21], text_150[33], text_151[33];
    std::int32_t value_152, value_153;
    char description[181];
    std::uint32_t service_word_1, service_word_2;
    std::uint8_t computer_number;
    std::int32_t version_major, version_minor;
    os_date installed, updated;
    std::int32_t value_225;  // read, never written
};

struct dir_typed_reference {
    char text[9];  // attribute 156, sent even when empty
    dir_object_id referenced;
    char description[181];
    std::uint16_t reference_type;
};

struct dir_linked_object {
    char text_211[65];
    std::uint8_t datetime_6[6];
    char description[181];
    std::int32_t value_198;
    std::uint32_t value_199, value_200;
    dir_object_id id_222, id_205;
    std::uint32_t value_201;
    dir_object_id id_204;
    char text_226[129];
    dir_object_id related;
};

struct dir_profile {
    char secret[65];  // no wider than attribute 212
    std::int32_t value_206;
    char description[181];
    std::uint32_t value_208;
    std::int32_t value_216, value_213, value_214;
    dir_object_id container;  // attribute 215
    dir_object_id related;
    dir_object_id user;
    std::int32_t address_kind;  // 1: `address` counts
    dir_or_address address;
};

// What the selector of an addressee chooses.
namespace dir_selector {
enum : std::uint32_t { or_address = 1, host_address = 2, text_48 = 4, text_51 = 7 };
}

struct dir_addressee {
    char text_217[65];
    char description[181];
    std::uint32_t selector;  // dir_selector
    dir_or_address address;
    char host_type[9], host_value[9];
    char text_48[257];
    char text_51[129];
    std::uint16_t value_210;
};

// All zeros when made.
union inst_dirrec {
    inst_dirrec() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

    dir_user user;
    dir_container container;
    dir_reference reference;
    dir_cluster cluster;
    dir_server server;
    dir_typed_reference typed_reference;
    dir_linked_object linked_object;
    dir_profile profile;
    dir_addressee addressee;
};

// What to search for. An empty text, a null id and most zeros ask for nothing.
struct inst_dirrec_search {
    inst_dirrec_search() { std::memset(static_cast<void*>(this), 0, sizeof *this); }

    char name[68];  // "*" for all; a trailing "*" asks for a prefix
    dir_object_id owner;
    inst_dir_kind kind;
    os_datetime date;  // asked for when its second byte is not 0
    struct {
        std::int32_t account;  // always asked for; 0 matches any account
        char system_tag[17];
        char user_name[21];
        char surname[41], given_name[41], initials[6], organisation[65];
        char dotted_name[257];
        char text_51[129];
        char texts_178[8][65];
        char text_101[33], text_102[33];
        std::int32_t local_user;
        dir_object_id id_105, id_75;
        std::int32_t mask_1, mask_2;  // bits that a hit must all have
        dir_object_id id_76;
    } user;
    struct {
        std::int32_t container_type;
        dir_object_id id_107;
    } container;
    struct {
        dir_object_id referenced;
    } reference;
    struct {
        std::int32_t value_126;
    } cluster;
    struct {
        std::int32_t reference_type;
        dir_object_id referenced;
    } typed_reference;
    struct {
        char text_211[65];
        dir_object_id related;
        dir_object_id id_205, id_222;
        char text_226[129];
    } linked_object;
    struct {
        char secret[68];
        dir_object_id related;
    } profile;
};

// ---- Link entries, which a create or modify adds and a fetch may deliver ----

namespace dir_link {
enum : std::int32_t {
    member = 0x1,        // attribute 85: the id
    right = 0x2,         // attribute 2: the 16-bit value with the id
    access = 0x4,        // attribute 207
    named_value = 0x8,   // attribute 210: the 16-bit value and the text
    marker = 0x10,       // attribute 209: a 16-bit zero with the id
    first_list = 0x20,   // attribute 202
    second_list = 0x40,  // attribute 203
    named_id = 0x80,     // attribute 218: the text with the id
};
}

struct dir_link_entry {
    std::int32_t type;  // one dir_link bit
    dir_object_id id;
    std::int32_t value;  // the 16-bit types use the low half
    char text[245];
};

// A source answers 1 with an entry, 0 when it has no more, and anything else to end the command,
// which then answers that n as n * 65536 + 7. A sink's negative answer ends it the same way.
using dir_entry_source = std::function<int(dir_link_entry&)>;
using dir_entry_sink = std::function<int(const dir_link_entry&)>;

enum { dirrec_modify = 0, dirrec_create = 1 };

// What a kind that has no class of its own is answered with.
inline constexpr qv_rc dirrec_unknown_kind = QV_RC(10, 512);

// A new object of the kind's class from the record, which is the caller's to drop; a create always
// carries the passwords of a user. A kind without a class is dirrec_unknown_kind.
qv_rc dirrec_write(inst_dir_kind kind, const inst_dirrec& record, int mode, dc_obj_handle& object);

// Fills header and record, after zeroing them, from an object of a directory class; the passwords
// are blanked. Link items of kinds 7 to 9 go to the sink, when given, as the list flags allow.
qv_rc dirrec_read(dc_obj_handle object, const dc_ident* object_class, inst_dirrec_header& header,
                  inst_dirrec& record, std::int32_t list_flags = 0,
                  const dir_entry_sink& sink = nullptr);

// QV_RC(12, 101) for a class that is no directory kind.
qv_rc dirrec_kind_of_class(const dc_ident* object_class, inst_dir_kind& kind);
const dc_ident* dirrec_class_of_kind(inst_dir_kind kind);

// Adds the source's entries: QV_RC(12, 103) for a type that the flags do not allow, QV_RC(12, 104)
// for one that does not exist, 107 for the 101st entry.
qv_rc dirrec_write_links(dc_obj_handle object, std::int32_t entry_flags,
                         const dir_entry_source& source);

// What a modify sends in place of the link lists that it leaves alone.
qv_rc dirrec_write_placeholders(dc_obj_handle object, inst_dir_kind kind, std::int32_t entry_flags);

// The link attributes whose items a modify's placeholders stand for: attribute 2, then the kind's.
std::vector<std::int32_t> dirrec_placeholder_attributes(inst_dir_kind kind);

// The 16 bytes of a password as it travels and is kept.
void dirrec_scramble_passwd(std::string_view password, std::uint8_t (&scrambled)[16]);

// A criterion object in select mode from a criteria record, which is the caller's to drop.
qv_rc dirrec_write_criteria(dc_obj_handle& object, const inst_dirrec_search& criteria);

}  // namespace qv::installer
