// One record of each kind, with every form of value in it.
#pragma once

#include <algorithm>

#include "base/text.h"
#include "installer/directory/records.h"

namespace qv::installer {

// Makes a local id that differs from others only in byte 2, the seed. The last byte of the version
// word, byte 7, is 1 and the remaining bytes are 0.
inline dc_object_id id_of(std::uint8_t seed) {
    dc_object_id id{DC_ID_LOCAL_LENGTH, {}};
    id.bytes[0] = 0, id.bytes[1] = 99, id.bytes[2] = seed, id.bytes[7] = 1;
    return id;
}

// Fills entries 0 and 3 of the lists and leaves a gap, so an entry that moved up would be noticed.
// Surname, given name, initials and organisation stay unset, as those depend on whose address it
// is and are left to the caller.
inline void fill_address(dir_or_address& address) {
    set_field(address.generation, "JR");
    set_field(address.units[0], "Sales");
    set_field(address.units[3], "North");
    set_field(address.prmd, "Marsh");
    set_field(address.admd, "Post");
    set_field(address.country, "GB");
    set_field(address.domain_defined[0].type, "ID");
    set_field(address.domain_defined[3].value, "4711");
}

// One record per kind with every form of value in it, and what a read must give back.
struct kind_case {
    inst_dir_kind kind;
    // Sets only some of the fields, so it must be given a fresh record. It is a plain function
    // pointer, so the lambdas in the table cannot capture anything.
    void (*fill)(inst_dirrec&);
};

// The order matters to the server test, which creates the objects in this order and expects the
// profile to name the cluster made before it. Keep the cluster ahead of the profile.
inline const kind_case kind_cases[] = {
    {inst_dir_kind::user,
     [](inst_dirrec& r) {
         dir_user& u = r.user;
         u.account = 1;
         set_field(u.system_tag, "QV");
         set_field(u.surname, "ADMIN");
         set_field(u.given_name, "QV");
         set_field(u.initials, "A");
         set_field(u.organisation, "Quillmarsh");
         set_field(u.user_name, "ADMIN");
         u.mask_1 = -1, u.mask_2 = 7, u.user_type = 2;
         u.mail_server = id_of(4), u.id_105 = id_of(5);
         // The zero in the middle, 1, 0, 0xFF, shows that the data is carried by its length and
         // not as a text.
         u.data_70_length = 3, u.data_70[0] = 1, u.data_70[2] = 0xFF;
         u.group_flags = dir_group::address | dir_group::dotted_name | dir_group::host_names;
         u.value_81 = 0x0203, u.value_82 = 9;
         // Not a local user, so this is stored as "eu.north." and "ADMIN" and must come back
         // joined.
         set_field(u.dotted_name, "eu.north.ADMIN");
         set_field(u.text_44, "HOST");
         set_field(u.text_45, "MEMO");
         fill_address(u.address);
         set_field(u.remark, "I Am System Administrator");
         set_field(u.texts_178[7], "last of eight");
         set_field(u.text_103, "end");
     }},
    {inst_dir_kind::container,
     [](inst_dirrec& r) {
         r.container.container_type = 3;
         set_field(r.container.description, "A box");
         r.container.id_107 = id_of(7);
     }},
    {inst_dir_kind::reference, [](inst_dirrec& r) { r.reference.referenced = id_of(8); }},
    {inst_dir_kind::cluster,
     [](inst_dirrec& r) {
         dir_cluster& c = r.cluster;
         set_field(c.description, "Quillmarsh");
         c.country_number = 44, c.organisation_number = 7, c.cluster_number = 0x2345;
         set_field(c.node_name, "ROOT");
         c.cluster_type = 1, c.level = directory_level::enterprise_master;
         fill_address(c.address);
         set_field(c.address.organisation, "Org");
         fill_address(c.root_address);
         set_field(c.root_address.surname, "Root");
         set_field(c.triples[3].third, "last");
         c.server_count = 3, c.x400_gateways = 1, c.mail_servers = 200;
         set_field(c.telephone, "555");
         c.value_223 = -2;
     }},
    {inst_dir_kind::server,
     [](inst_dirrec& r) {
         dir_server& s = r.server;
         set_field(s.name, "SERVER1");
         set_field(s.description, "Quillmarsh Server");
         // The top bit is set, which would expose a word treated as signed or cut short on its
         // way.
         s.service_word_1 = 0x80000002, s.service_word_2 = 0;
         s.computer_number = 250;
         s.version_major = 3, s.version_minor = 10;
         s.installed = {20, 26, 12, 29};
     }},
    {inst_dir_kind::typed_reference,
     [](inst_dirrec& r) {
         r.typed_reference.referenced = id_of(9);
         r.typed_reference.reference_type = 0x1234;
     }},
    {inst_dir_kind::linked_object,
     [](inst_dirrec& r) {
         dir_linked_object& l = r.linked_object;
         set_field(l.text_211, "link");
         l.datetime_6[0] = 20, l.datetime_6[5] = 30;
         l.value_199 = 5, l.value_201 = 6;
         l.id_205 = id_of(1), l.id_222 = id_of(2);
         set_field(l.text_226, "more");
         l.related = id_of(3);
     }},
    {inst_dir_kind::profile,
     [](inst_dirrec& r) {
         dir_profile& p = r.profile;
         set_field(p.secret, "ROOT");
         p.value_206 = 1, p.value_216 = 500000, p.value_213 = 15, p.value_214 = 1440;
         dir_object_id locals{DC_ID_SIZE, {}};
         // The same bytes that dir_set_locals_id gives, so the profile refers to LOCALS and not to
         // an object made by a test.
         std::memset(locals.bytes, 0xFF, DC_ID_SIZE);
         p.container = locals;
         p.user = id_of(6);
         p.address_kind = 1;
         fill_address(p.address);
         set_field(p.address.surname, "FREPL");
         set_field(p.address.organisation, "Org");
     }},
    {inst_dir_kind::addressee,
     [](inst_dirrec& r) {
         set_field(r.addressee.text_217, "fax");
         r.addressee.selector = dir_selector::host_address;
         set_field(r.addressee.host_type, "T");
         set_field(r.addressee.host_value, "V");
         r.addressee.value_210 = 0x0102;
     }},
};

// The offset of the first byte in which they differ, or -1.
inline std::ptrdiff_t difference(const inst_dirrec& a, const inst_dirrec& b) {
    const auto* x = reinterpret_cast<const std::uint8_t*>(&a);
    const auto* y = reinterpret_cast<const std::uint8_t*>(&b);
    const auto at = std::mismatch(x, x + sizeof a, y).first;
    return at == x + sizeof a ? -1 : at - x;
}

// What a read gives back of such a record: a user's own names stand in its address too, and a
// cluster's first address has no person.
inline inst_dirrec as_read(inst_dir_kind kind, inst_dirrec record) {
    // Works on its own copy of the record, so the caller's stays as it was. Four names of the user
    // are copied into the address, and both passwords are overwritten because a read does not
    // return them.
    if (kind == inst_dir_kind::user) {
        dir_user& user = record.user;
        set_field(user.address.surname, field_text(user.surname));
        set_field(user.address.given_name, field_text(user.given_name));
        set_field(user.address.initials, field_text(user.initials));
        set_field(user.address.organisation, field_text(user.organisation));
        set_field(user.password, "");
        set_field(user.second_password, "");
    }
    // Only the generation goes from the first address. The root address keeps its own, so the two
    // must not be treated alike.
    if (kind == inst_dir_kind::cluster)
        set_field(record.cluster.address.generation, "");
    return record;
}

}  // namespace qv::installer
