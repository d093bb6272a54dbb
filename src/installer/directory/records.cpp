// Each kind's attributes are one table of rows, walked in order to write an object and to read one.
#include "installer/directory/records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "installer/directory/attributes.h"
#include "obj/names.h"

namespace qv::installer {
namespace {

enum class form : std::uint8_t {
    text,               // skipped when empty
    text_always,        // sent with its length, also when empty
    number,             // skipped when 0
    raw,                // a number, always
    raw_bytes,          // the field's bytes, always
    date,               // skipped when its century is 0
    id,                 // skipped when its length is 0
    raw_id,             // always
    id_value,           // a zero of `width` bytes carrying the field's id
    placeholder_value,  // the 16-bit field carrying the placeholder id
    password,           // scrambled; on a create, or when not empty
    data_70,            // bytes with a length field in front
    dotted_start,       // the dotted name through its last "."
    dotted_end,         // and the rest
    or_body,            // a class 34 object's items from an O/R address
    host_body,          // a class 35 object's items from two texts
};

enum class when : std::uint8_t {
    always,
    account,        // the user has an account
    group_address,  // a user's O/R address: written only for one who is not local
    group_dotted,
    group_host,
    address_kind_1,
    selector_1,
    selector_2,
    selector_4,
    selector_7,
    never_written,  // read only
};

struct field_row {
    std::int32_t attribute;
    form how;
    when condition;
    std::uint16_t offset, size;
    std::uint8_t width = 0;
};

template <typename Record, typename Field>
std::uint16_t offset_of(Field Record::*member) {
    static const inst_dirrec probe;
    const auto& record = reinterpret_cast<const Record&>(probe);
    return std::uint16_t(reinterpret_cast<const char*>(&(record.*member)) -
                         reinterpret_cast<const char*>(&record));
}

template <typename Record, typename Field>
field_row row(std::int32_t attribute, form how, Field Record::*member,
              when condition = when::always, std::uint8_t width = 0) {
    return {attribute, how, condition, offset_of(member), std::uint16_t(sizeof(Field)), width};
}

// The fields of an O/R address in the order of its attributes.
std::vector<std::pair<std::uint16_t, std::uint16_t>> or_fields() {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> fields;
    const auto add = [&](auto member) {
        fields.emplace_back(offset_of(member), std::uint16_t(sizeof(dir_or_address{}.*member)));
    };
    add(&dir_or_address::surname);
    add(&dir_or_address::given_name);
    add(&dir_or_address::initials);
    add(&dir_or_address::generation);
    for (int unit = 0; unit < 4; ++unit)
        fields.emplace_back(std::uint16_t(offsetof(dir_or_address, units) + 33 * unit), 33);
    add(&dir_or_address::organisation);
    add(&dir_or_address::prmd);
    add(&dir_or_address::admd);
    add(&dir_or_address::country);
    for (int pair = 0; pair < 4; ++pair) {
        const std::size_t at = offsetof(dir_or_address, domain_defined) + 138 * std::size_t(pair);
        fields.emplace_back(std::uint16_t(at), 9);
        fields.emplace_back(std::uint16_t(at + 9), 129);
    }
    return fields;
}

// Rows for the fields of the address at `block` from `first` to `last` (indexes into or_fields),
// with attributes counted from `base`, leaving out those listed.
void add_address(std::vector<field_row>& rows, std::uint16_t block, std::int32_t base, int first,
                 int last, std::initializer_list<int> left_out, when condition) {
    static const auto fields = or_fields();
    for (int at = first; at <= last; ++at)
        if (std::ranges::find(left_out, at) == left_out.end())
            rows.push_back({base + at, form::text, condition,
                            std::uint16_t(block + fields[std::size_t(at)].first),
                            fields[std::size_t(at)].second});
}

constexpr std::int32_t or_first = attr::or_surname.code;

std::vector<field_row> user_rows() {
    using u = dir_user;
    std::vector<field_row> rows = {
        row(attr::account.code, form::raw, &u::account),
        row(attr::system_tag.code, form::text, &u::system_tag),
        row(attr::surname.code, form::text, &u::surname),
        row(attr::given_name.code, form::text, &u::given_name),
        row(attr::initials.code, form::text, &u::initials),
        row(attr::organisation.code, form::text, &u::organisation),
        row(attr::telephone.code, form::text, &u::telephone),
        row(attr::user_name.code, form::text, &u::user_name, when::account),
        row(attr::password.code, form::password, &u::password, when::account),
        row(attr::second_password.code, form::password, &u::second_password, when::account),
        row(88, form::text, &u::text_88, when::account),
        row(attr::mask_1.code, form::number, &u::mask_1, when::account),
        row(attr::mask_2.code, form::number, &u::mask_2, when::account),
        row(attr::user_type.code, form::number, &u::user_type, when::account),
        row(attr::mail_server.code, form::id, &u::mail_server, when::account),
        row(76, form::id, &u::id_76, when::account),
        row(75, form::id, &u::id_75, when::account),
        row(105, form::id, &u::id_105, when::account),
        row(attr::local_user.code, form::number, &u::local_user, when::account),
        row(70, form::data_70, &u::data_70, when::account),
        row(attr::group_flags.code, form::number, &u::group_flags),
        row(81, form::raw, &u::value_81),
        row(47, form::text, &u::text_47),
        row(49, form::text, &u::text_49),
        row(50, form::text, &u::text_50),
        row(51, form::text, &u::text_51),
        row(attr::dotted_name_start.code, form::dotted_start, &u::dotted_name, when::group_dotted),
        row(attr::dotted_name_end.code, form::dotted_end, &u::dotted_name, when::group_dotted),
        row(44, form::text, &u::text_44, when::group_host),
        row(45, form::text, &u::text_45, when::group_host),
    };
    add_address(rows, offset_of(&u::address), or_first, 3, 19, {8}, when::group_address);
    rows.push_back(row(attr::remark.code, form::text, &u::remark));
    rows.push_back(row(157, form::number, &u::value_157));
    rows.push_back(row(82, form::raw, &u::value_82));
    for (int text = 0; text < 8; ++text)
        rows.push_back({178 + text, form::text, when::always,
                        std::uint16_t(offset_of(&u::texts_178) + 65 * text), 65});
    rows.push_back(row(101, form::text, &u::text_101));
    rows.push_back(row(102, form::text, &u::text_102));
    rows.push_back(row(103, form::text, &u::text_103));
    return rows;
}

std::vector<field_row> container_rows() {
    using c = dir_container;
    return {row(attr::container_type.code, form::raw, &c::container_type),
            row(attr::description.code, form::text, &c::description),
            row(107, form::id, &c::id_107)};
}

std::vector<field_row> reference_rows() {
    using r = dir_reference;
    return {row(attr::description.code, form::text, &r::description),
            row(attr::referenced.code, form::id, &r::referenced)};
}

std::vector<field_row> cluster_rows() {
    using c = dir_cluster;
    std::vector<field_row> rows = {
        row(attr::description.code, form::text, &c::description),
        row(attr::location.code, form::text, &c::location),
        row(attr::welcome_text.code, form::text, &c::welcome_text),
        row(attr::country_number.code, form::number, &c::country_number),
        row(attr::organisation_number.code, form::number, &c::organisation_number),
        row(attr::cluster_number.code, form::number, &c::cluster_number),
        row(attr::system_tag.code, form::text, &c::system_tag),
        row(attr::node_name.code, form::text, &c::node_name),
        row(attr::root_name.code, form::text, &c::root_name),
        row(attr::cluster_type.code, form::raw, &c::cluster_type),
    };
    add_address(rows, offset_of(&c::address), or_first, 4, 19, {}, when::always);
    add_address(rows, offset_of(&c::root_address), attr::surname.code, 0, 19, {}, when::always);
    const std::vector<field_row> rest = {
        row(attr::memo_gateway_name.code, form::text, &c::memo_gateway_name),
        row(attr::directory_level.code, form::raw, &c::level),
        row(126, form::number, &c::value_126),
        row(127, form::number, &c::value_127),
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    constexpr std::int32_t triple_codes[4] = {141, 144, 147, 191};
    for (int triple = 0; triple < 4; ++triple) {
        const auto at = std::uint16_t(offset_of(&c::triples) + sizeof(dir_triple) * triple);
        rows.push_back({triple_codes[triple], form::text, when::always, at, 41});
        rows.push_back({triple_codes[triple] + 1, form::text, when::always,
                        std::uint16_t(at + offsetof(dir_triple, second)), 33});
        rows.push_back({triple_codes[triple] + 2, form::text, when::always,
                        std::uint16_t(at + offsetof(dir_triple, third)), 17});
    }
    const std::vector<field_row> tail = {
        row(128, form::text, &c::text_128),
        row(129, form::text, &c::text_129),
        row(attr::server_count.code, form::number, &c::server_count),
        row(attr::x400_gateways.code, form::number, &c::x400_gateways),
        row(190, form::number, &c::value_190),
        row(attr::fax_gateways.code, form::number, &c::fax_gateways),
        row(133, form::number, &c::value_133),
        row(134, form::number, &c::value_134),
        row(attr::memo_gateways.code, form::number, &c::memo_gateways),
        row(136, form::number, &c::value_136),
        row(attr::mail_servers.code, form::number, &c::mail_servers),
        row(138, form::text, &c::text_138),
        row(49, form::text, &c::text_49),
        row(50, form::text, &c::text_50),
        row(attr::telephone.code, form::text, &c::telephone),
        row(103, form::text, &c::text_103),
        row(223, form::number, &c::value_223),
        row(227, form::number, &c::value_227, when::never_written),
    };
    rows.insert(rows.end(), tail.begin(), tail.end());
    return rows;
}

std::vector<field_row> server_rows() {
    using s = dir_server;
    return {
        row(attr::server_name.code, form::text, &s::name),
        row(141, form::text, &s::text_141),
        row(142, form::text, &s::text_142),
        row(154, form::text, &s::text_154),
        row(150, form::text, &s::text_150),
        row(151, form::text, &s::text_151),
        row(152, form::number, &s::value_152),
        row(153, form::number, &s::value_153),
        row(attr::description.code, form::text, &s::description),
        row(attr::service_word_1.code, form::raw, &s::service_word_1),
        row(attr::service_word_2.code, form::raw, &s::service_word_2),
        row(attr::computer_number.code, form::raw, &s::computer_number),
        row(attr::version_major.code, form::number, &s::version_major),
        row(attr::version_minor.code, form::number, &s::version_minor),
        row(attr::installed.code, form::date, &s::installed),
        row(attr::updated.code, form::date, &s::updated),
        row(225, form::number, &s::value_225, when::never_written),
    };
}

std::vector<field_row> typed_reference_rows() {
    using t = dir_typed_reference;
    return {row(attr::reference_text.code, form::text_always, &t::text),
            row(attr::referenced.code, form::raw_id, &t::referenced),
            row(attr::description.code, form::text, &t::description),
            row(attr::reference_type.code, form::raw, &t::reference_type)};
}

std::vector<field_row> linked_object_rows() {
    using l = dir_linked_object;
    return {
        row(211, form::text, &l::text_211),
        row(6, form::raw_bytes, &l::datetime_6),
        row(attr::description.code, form::text, &l::description),
        row(198, form::number, &l::value_198),
        row(199, form::raw, &l::value_199),
        row(200, form::raw, &l::value_200),
        row(222, form::id_value, &l::id_222, when::always, 4),
        row(205, form::id_value, &l::id_205, when::always, 4),
        row(201, form::raw, &l::value_201),
        row(204, form::id_value, &l::id_204, when::always, 4),
        row(226, form::text, &l::text_226),
        row(attr::related.code, form::id, &l::related),
    };
}

std::vector<field_row> profile_rows() {
    using p = dir_profile;
    return {
        row(attr::secret.code, form::text, &p::secret),
        row(206, form::number, &p::value_206),
        row(attr::description.code, form::text, &p::description),
        row(208, form::raw, &p::value_208),
        row(216, form::number, &p::value_216),
        row(213, form::number, &p::value_213),
        row(214, form::number, &p::value_214),
        row(215, form::id_value, &p::container, when::always, 4),
        row(attr::related.code, form::id, &p::related),
        row(attr::profile_user.code, form::id_value, &p::user, when::always, 4),
        row(attr::address_kind.code, form::raw, &p::address_kind),
        row(attr::or_address.code, form::or_body, &p::address, when::address_kind_1),
    };
}

std::vector<field_row> addressee_rows() {
    using a = dir_addressee;
    return {
        row(217, form::text, &a::text_217),
        row(attr::description.code, form::text, &a::description),
        row(attr::address_kind.code, form::raw, &a::selector),
        row(attr::or_address.code, form::or_body, &a::address, when::selector_1),
        row(attr::host_address.code, form::host_body, &a::host_type, when::selector_2),
        row(48, form::text, &a::text_48, when::selector_4),
        row(51, form::text, &a::text_51, when::selector_7),
        row(210, form::placeholder_value, &a::value_210),
    };
}

struct kind_table {
    inst_dir_kind kind;
    const dc_ident* object_class;
    std::vector<field_row> rows;
    // The link items that a read hands to the sink, and those that a modify stands in for.
    std::int32_t links;
    std::int32_t placeholders;
};

const std::vector<kind_table>& kinds() {
    using k = inst_dir_kind;
    static const std::vector<kind_table> tables = {
        {k::user, &cls::user, user_rows(), 0, 0},
        {k::container, &cls::container, container_rows(), 0, dir_link::member},
        {k::reference, &cls::reference, reference_rows(), 0, 0},
        {k::cluster, &cls::cluster, cluster_rows(), 0, 0},
        {k::server, &cls::server, server_rows(), 0, 0},
        {k::typed_reference, &cls::typed_reference, typed_reference_rows(), 0, 0},
        {k::linked_object, &cls::linked_object, linked_object_rows(),
         dir_link::first_list | dir_link::second_list,
         dir_link::first_list | dir_link::second_list},
        {k::profile, &cls::profile, profile_rows(),
         dir_link::access | dir_link::named_value | dir_link::marker,
         dir_link::access | dir_link::named_value | dir_link::marker},
        {k::addressee, &cls::addressee, addressee_rows(),
         dir_link::named_value | dir_link::named_id, dir_link::named_id},
    };
    return tables;
}

const kind_table* table_of(inst_dir_kind kind) {
    for (const kind_table& table : kinds())
        if (table.kind == kind)
            return &table;
    return nullptr;
}

// ---- Link items ----

struct link_row {
    std::int32_t type;
    std::int32_t attribute;
};

constexpr link_row link_rows[] = {
    {dir_link::member, attr::member.code},
    {dir_link::right, attr::right.code},
    {dir_link::access, 207},
    {dir_link::named_value, 210},
    {dir_link::marker, 209},
    {dir_link::first_list, 202},
    {dir_link::second_list, 203},
    {dir_link::named_id, 218},
};

constexpr int max_links = 100;

constexpr std::uint8_t locals_byte = 0xFF, none_byte = 0xFE, placeholder_byte = 0xFD;

void set_reserved(dir_object_id& id, std::uint8_t byte) {
    id.length = DC_ID_SIZE;
    std::ranges::fill(id.bytes, byte);
}

bool is_reserved(const dir_object_id& id, std::uint8_t byte) {
    if (id.length != DC_ID_SIZE)
        return false;
    for (int at = 0; at < DC_ID_SIZE; ++at)
        if ((at < 6 || at > 7) && id.bytes[at] != byte)
            return false;
    return true;
}

dc_object_id placeholder_id() {
    dir_object_id id;
    set_reserved(id, placeholder_byte);
    return id;
}

const std::uint8_t zero_16[2] = {0, 0};

qv_rc put_link(dc_obj_handle object, const dir_link_entry& entry, std::int32_t attribute) {
    const std::uint8_t value_16[2] = {std::uint8_t(entry.value >> 8), std::uint8_t(entry.value)};
    switch (entry.type) {
    case dir_link::member: return dir_put_id(object, attribute, entry.id);
    case dir_link::named_value: {
        std::uint8_t value[2 + sizeof entry.text] = {value_16[0], value_16[1]};
        const std::string_view text = field_text(entry.text);
        std::copy(text.begin(), text.end(), value + 2);
        const dc_object_id zero{DC_ID_SIZE, {}};
        return dir_put_bytes(object, attribute, std::span(value, 2 + text.size() + 1), &zero);
    }
    case dir_link::marker: return dir_put_bytes(object, attribute, zero_16, &entry.id);
    case dir_link::named_id: {
        const std::string_view text = field_text(entry.text);
        return dir_put_bytes(
            object, attribute,
            std::span(reinterpret_cast<const std::uint8_t*>(entry.text), text.size() + 1),
            &entry.id);
    }
    default: return dir_put_bytes(object, attribute, value_16, &entry.id);
    }
}

// ---- Writing ----

struct record_view {
    const std::uint8_t* base;

    template <typename T>
    T get(const field_row& row) const {
        T value{};
        std::memcpy(&value, base + row.offset, std::min(sizeof value, std::size_t(row.size)));
        return value;
    }
    std::uint32_t number(const field_row& row) const {
        switch (row.size) {
        case 1: return get<std::uint8_t>(row);
        case 2: return get<std::uint16_t>(row);
        default: return get<std::uint32_t>(row);
        }
    }
    std::string_view text(const field_row& row) const {
        return field_text(std::span(reinterpret_cast<const char*>(base + row.offset), row.size));
    }
    const dir_or_address& address(const field_row& row) const {
        return *reinterpret_cast<const dir_or_address*>(base + row.offset);
    }
};

bool holds(when condition, const inst_dirrec& record, bool writing) {
    const dir_user& user = record.user;
    switch (condition) {
    case when::always: return true;
    case when::account: return user.account == 1;
    case when::group_address:
        return (user.group_flags & dir_group::address) && !(writing && user.local_user != 0);
    case when::group_dotted: return user.group_flags & dir_group::dotted_name;
    case when::group_host: return user.group_flags & dir_group::host_names;
    case when::address_kind_1: return record.profile.address_kind == 1;
    case when::selector_1: return record.addressee.selector == dir_selector::or_address;
    case when::selector_2: return record.addressee.selector == dir_selector::host_address;
    case when::selector_4: return record.addressee.selector == dir_selector::text_48;
    case when::selector_7: return record.addressee.selector == dir_selector::text_51;
    case when::never_written: return !writing;
    }
    return false;
}

struct appended_body {
    std::span<const std::uint8_t> items;
    const dc_ident* attribute;
};

std::int32_t append_body(dc_walk_record* walk, const dc_ident** attribute, dc_attr_type) {
    const auto& body = *static_cast<const appended_body*>(walk->user);
    walk->mode = DC_WALK_STOP;
    if (std::size_t(walk->size) < body.items.size())
        return DC_EXCHANGE_END;
    std::memcpy(walk->buffer, body.items.data(), body.items.size());
    walk->length = std::int32_t(body.items.size());
    *attribute = body.attribute;
    return DC_EXCHANGE_INSERT;
}

// The items of an object of `object_class` made by `fill`, as one value. The catalogue gives such
// a value no length of its own, so it is appended as it is.
template <typename Fill>
qv_rc put_body(dc_obj_handle object, std::int32_t attribute, const dc_ident& object_class,
               Fill fill) {
    dc_obj_handle inner = 0;
    if (const dc_error error = dc_create(&object_class, &inner); error != DC_OK)
        return qv_rc_from_dc_rc(error);
    qv_rc status = fill(inner);
    std::array<std::uint8_t, 4096> items;
    std::int32_t length = std::int32_t(items.size());
    if (status == 0)
        if (const dc_error error = dc_get_obj_data(inner, items.data(), &length); error != DC_OK)
            status = qv_rc_from_dc_rc(error);
    dc_drop(&inner);
    QV_TRY(status);
    const dc_ident name = dir_attr(attribute);
    appended_body body{std::span(items.data(), std::size_t(length)), &name};
    dc_walk_record walk{nullptr, 0, 0, 1, DC_WALK_APPEND, nullptr, dc_null_id(), &body};
    const std::int32_t before = dc_count_items(object);
    if (const dc_error error = dc_walk_attrs_h(object, 0, append_body, &walk); error != DC_OK)
        return qv_rc_from_dc_rc(error);
    return dc_count_items(object) > before ? 0 : qv_rc_from_dc_rc(DC_ERR_OVERFLOW);
}

qv_rc put_address(dc_obj_handle object, const dir_or_address& address) {
    std::vector<field_row> rows;
    add_address(rows, 0, or_first, 0, 19, {}, when::always);
    const record_view view{reinterpret_cast<const std::uint8_t*>(&address)};
    for (const field_row& row : rows)
        QV_TRY(dir_put_text(object, row.attribute, view.text(row)));
    return 0;
}

qv_rc write_row(dc_obj_handle object, const field_row& row, const record_view& view, int mode) {
    switch (row.how) {
    case form::text: return dir_put_text(object, row.attribute, view.text(row));
    case form::text_always: {
        const std::string_view text = view.text(row);
        const dc_ident name = dir_attr(row.attribute);
        const dc_error error = dc_put_attr(object, &name, text.data(), std::int32_t(text.size()));
        return error == DC_OK ? 0 : qv_rc_from_dc_rc(error);
    }
    case form::number:
        return view.number(row) == 0
                   ? 0
                   : dir_put_number(object, row.attribute, view.number(row), row.size);
    case form::raw: return dir_put_number(object, row.attribute, view.number(row), row.size);
    case form::raw_bytes:
        return dir_put_bytes(object, row.attribute, std::span(view.base + row.offset, row.size));
    case form::date:
        return view.base[row.offset] == 0
                   ? 0
                   : dir_put_bytes(object, row.attribute,
                                   std::span(view.base + row.offset, row.size));
    case form::id: return dir_put_id(object, row.attribute, view.get<dc_object_id>(row));
    case form::raw_id: {
        const auto id = view.get<dc_object_id>(row);
        const dc_ident name = dir_attr(row.attribute);
        const dc_error error = dc_put_attr(object, &name, &id, sizeof id);
        return error == DC_OK ? 0 : qv_rc_from_dc_rc(error);
    }
    case form::id_value: {
        const std::uint8_t zero[4] = {};
        const auto id = view.get<dc_object_id>(row);
        return dir_put_bytes(object, row.attribute, std::span(zero, row.width), &id);
    }
    case form::placeholder_value: {
        const auto value = view.get<std::uint16_t>(row);
        const std::uint8_t bytes[2] = {std::uint8_t(value >> 8), std::uint8_t(value)};
        const dc_object_id placeholder = placeholder_id();
        return dir_put_bytes(object, row.attribute, bytes, &placeholder);
    }
    case form::password: {
        const std::string_view password = view.text(row);
        if (mode != dirrec_create && password.empty())
            return 0;
        std::uint8_t scrambled[16];
        dirrec_scramble_passwd(password, scrambled);
        return dir_put_bytes(object, row.attribute, std::span(scrambled, 15));
    }
    case form::data_70: {
        const auto& user = *reinterpret_cast<const dir_user*>(view.base);
        const auto length = std::size_t(std::clamp(user.data_70_length, 0, std::int32_t(row.size)));
        return length == 0 ? 0
                           : dir_put_bytes(object, row.attribute, std::span(user.data_70, length));
    }
    case form::dotted_start: {
        const std::string_view name = view.text(row);
        const std::size_t dot = name.rfind('.');
        const auto& user = *reinterpret_cast<const dir_user*>(view.base);
        if (dot == std::string_view::npos || user.local_user != 0)
            return 0;
        return dir_put_text(object, row.attribute, name.substr(0, dot + 1));
    }
    case form::dotted_end: {
        const std::string_view name = view.text(row);
        const std::size_t dot = name.rfind('.');
        return dir_put_text(object, row.attribute,
                            dot == std::string_view::npos ? name : name.substr(dot + 1));
    }
    case form::or_body:
        return put_body(object, row.attribute, cls::or_address,
                        [&](dc_obj_handle inner) { return put_address(inner, view.address(row)); });
    case form::host_body:
        return put_body(object, row.attribute, cls::host_address, [&](dc_obj_handle inner) {
            const auto& addressee = *reinterpret_cast<const dir_addressee*>(view.base);
            QV_TRY(dir_put_text(inner, 44, field_text(addressee.host_type)));
            return dir_put_text(inner, 45, field_text(addressee.host_value));
        });
    }
    return 0;
}

// ---- Reading ----

struct record_target {
    std::uint8_t* base;

    void put_number(const field_row& row, std::uint32_t value) const {
        std::memcpy(base + row.offset, &value, std::min<std::size_t>(row.size, 4));
    }
    std::span<char> text(const field_row& row) const {
        return {reinterpret_cast<char*>(base + row.offset), row.size};
    }
};

int is_or_address(const dc_ident* attribute) {
    return attribute->code == attr::or_address.code;
}

int is_host_address(const dc_ident* attribute) {
    return attribute->code == attr::host_address.code;
}

// An object of `object_class` whose items are the value of the attribute; nothing when it is not
// there.
template <typename Read>
qv_rc read_body(dc_obj_handle object, const dc_ident& object_class, dc_attr_predicate_fn accepts,
                Read read) {
    dc_obj_handle inner = 0;
    if (const dc_error error = dc_create_filtered(object, &inner, &object_class, 1, accepts);
        error != DC_OK)
        return qv_rc_from_dc_rc(error);
    if (inner == 0)
        return 0;
    const qv_rc status = read(inner);
    dc_drop(&inner);
    return status;
}

qv_rc read_address(dc_obj_handle object, dir_or_address& address) {
    std::vector<field_row> rows;
    add_address(rows, 0, or_first, 0, 19, {}, when::always);
    const record_target target{reinterpret_cast<std::uint8_t*>(&address)};
    for (const field_row& row : rows)
        QV_TRY(dir_get_text(object, row.attribute, target.text(row)));
    return 0;
}

qv_rc read_row(dc_obj_handle object, const field_row& row, const record_target& target) {
    switch (row.how) {
    case form::text:
    case form::text_always:
    case form::password: return dir_get_text(object, row.attribute, target.text(row));
    case form::number:
    case form::raw: {
        std::uint32_t value = 0;
        QV_TRY(dir_get_number(object, row.attribute, value));
        target.put_number(row, value);
        return 0;
    }
    case form::raw_bytes:
    case form::date: {
        std::int32_t length = 0;
        return dir_get_bytes(object, row.attribute, std::span(target.base + row.offset, row.size),
                             length);
    }
    case form::id:
    case form::raw_id: {
        dc_object_id id;
        QV_TRY(dir_get_id(object, row.attribute, id));
        std::memcpy(target.base + row.offset, &id, sizeof id);
        return 0;
    }
    case form::id_value:
    case form::placeholder_value: {
        std::uint8_t value[2] = {};
        std::int32_t length = 0;
        dc_object_id id;
        QV_TRY(dir_get_bytes(object, row.attribute, value, length, &id));
        if (dc_id_is_null(id))
            id = dc_null_id();
        if (row.how == form::id_value)
            std::memcpy(target.base + row.offset, &id, sizeof id);
        else
            target.put_number(row, std::uint32_t(value[0] << 8 | value[1]));
        return 0;
    }
    case form::data_70: {
        auto& user = *reinterpret_cast<dir_user*>(target.base);
        if (dir_get_bytes(object, row.attribute, user.data_70, user.data_70_length) != 0)
            user.data_70_length = 0;
        return 0;
    }
    case form::dotted_start: return dir_get_text(object, row.attribute, target.text(row));
    case form::dotted_end: {
        const std::span<char> field = target.text(row);
        const std::size_t used = field_text(field).size();
        return dir_get_text(object, row.attribute, field.subspan(used));
    }
    case form::or_body: {
        auto& address = *reinterpret_cast<dir_or_address*>(target.base + row.offset);
        return read_body(object, cls::or_address, is_or_address,
                         [&](dc_obj_handle inner) { return read_address(inner, address); });
    }
    case form::host_body: {
        auto& addressee = *reinterpret_cast<dir_addressee*>(target.base);
        return read_body(object, cls::host_address, is_host_address, [&](dc_obj_handle inner) {
            QV_TRY(dir_get_text(inner, 44, addressee.host_type));
            return dir_get_text(inner, 45, addressee.host_value);
        });
    }
    }
    return 0;
}

// The user's own names stand in its address too.
void complete_user(dir_user& user) {
    if (!(user.group_flags & dir_group::address))
        return;
    set_field(user.address.surname, field_text(user.surname));
    set_field(user.address.given_name, field_text(user.given_name));
    set_field(user.address.initials, field_text(user.initials));
    set_field(user.address.organisation, field_text(user.organisation));
}

struct link_walk {
    std::int32_t list_flags;
    const dir_entry_sink* sink;
    qv_rc status;
};

std::int32_t hand_link(dc_walk_record* walk, const dc_ident** attribute, dc_attr_type) {
    if (!*attribute)
        return DC_EXCHANGE_END;
    auto& state = *static_cast<link_walk*>(walk->user);
    for (const link_row& link : link_rows) {
        if (link.attribute != (*attribute)->code || !(state.list_flags & link.type))
            continue;
        dir_link_entry entry{};
        entry.type = link.type;
        entry.id = walk->id_suffix;
        const auto* value = static_cast<const std::uint8_t*>(walk->buffer);
        const std::int32_t length = walk->length;
        if (link.type == dir_link::member) {
            std::memcpy(&entry.id, value,
                        std::min<std::size_t>(std::size_t(length), sizeof entry.id));
        } else if (link.type == dir_link::named_id) {
            set_field(entry.text, field_text(std::span(reinterpret_cast<const char*>(value),
                                                       std::size_t(length))));
        } else if (length >= 2) {
            entry.value = value[0] << 8 | value[1];
            if (link.type == dir_link::named_value)
                set_field(entry.text, field_text(std::span(reinterpret_cast<const char*>(value + 2),
                                                           std::size_t(length - 2))));
        }
        const int answer = (*state.sink)(entry);
        if (answer < 0) {
            state.status = QV_RC(QV_RC_APPLICATION, answer);
            return DC_EXCHANGE_END;
        }
    }
    return DC_EXCHANGE_KEEP;
}

}  // namespace

void dir_set_locals_id(dir_object_id& id) {
    set_reserved(id, locals_byte);
}
void dir_set_none_id(dir_object_id& id) {
    set_reserved(id, none_byte);
}
void dir_set_placeholder_id(dir_object_id& id) {
    set_reserved(id, placeholder_byte);
}
bool dir_is_locals_id(const dir_object_id& id) {
    return is_reserved(id, locals_byte);
}
bool dir_is_none_id(const dir_object_id& id) {
    return is_reserved(id, none_byte);
}
bool dir_is_placeholder_id(const dir_object_id& id) {
    return is_reserved(id, placeholder_byte);
}

const dc_ident* dirrec_class_of_kind(inst_dir_kind kind) {
    const kind_table* const table = table_of(kind);
    return table ? table->object_class : nullptr;
}

qv_rc dirrec_kind_of_class(const dc_ident* object_class, inst_dir_kind& kind) {
    for (const kind_table& table : kinds())
        if (object_class && table.object_class->code == object_class->code) {
            kind = table.kind;
            return 0;
        }
    return QV_RC(QV_RC_PROTOCOL, 101);
}

qv_rc dirrec_write(inst_dir_kind kind, const inst_dirrec& record, int mode, dc_obj_handle& object) {
    object = 0;
    const kind_table* const table = table_of(kind);
    if (!table)
        return dirrec_unknown_kind;
    if (const dc_error error = dc_create(table->object_class, &object); error != DC_OK)
        return qv_rc_from_dc_rc(error);
    const record_view view{reinterpret_cast<const std::uint8_t*>(&record)};
    for (const field_row& row : table->rows) {
        if (!holds(row.condition, record, true))
            continue;
        if (const qv_rc status = write_row(object, row, view, mode); status != 0) {
            dc_drop(&object);
            return status;
        }
    }
    return 0;
}

qv_rc dirrec_read(dc_obj_handle object, const dc_ident* object_class, inst_dirrec_header& header,
                  inst_dirrec& record, std::int32_t list_flags, const dir_entry_sink& sink) {
    header = {};
    record = inst_dirrec();
    inst_dir_kind kind{};
    QV_TRY(dirrec_kind_of_class(object_class, kind));
    header.kind = kind;
    const kind_table& table = *table_of(kind);
    const record_target target{reinterpret_cast<std::uint8_t*>(&record)};
    for (const field_row& row : table.rows)
        if (holds(row.condition, record, false))
            QV_TRY(read_row(object, row, target));
    if (kind == inst_dir_kind::user) {
        complete_user(record.user);
        std::fill_n(record.user.password, 15, '\0');
        std::fill_n(record.user.second_password, 15, '\0');
    }

    QV_TRY(dir_get_text(object, attr::name.code, header.name));
    QV_TRY(dir_get_id(object, attr::owner.code, header.owner));
    QV_TRY(dir_get_text(object, attr::owner_name.code, header.owner_name));
    std::uint32_t flags = 0;
    QV_TRY(dir_get_number(object, attr::flags.code, flags));
    header.flags = std::int32_t(flags);

    if (!sink || !(table.links & list_flags))
        return 0;
    link_walk state{list_flags & table.links, &sink, 0};
    std::array<std::uint8_t, 4096> buffer;
    dc_walk_record walk{
        buffer.data(), std::int32_t(buffer.size()), 0, 0, DC_WALK_EACH, nullptr, dc_null_id(),
        &state};
    if (const dc_error error = dc_walk_attrs_h(object, 0, hand_link, &walk); error != DC_OK)
        return state.status != 0 ? state.status : qv_rc_from_dc_rc(error);
    return state.status;
}

qv_rc dirrec_write_links(dc_obj_handle object, std::int32_t entry_flags,
                         const dir_entry_source& source) {
    for (int count = 0;; ++count) {
        dir_link_entry entry{};
        const int answer = source(entry);
        if (answer == 0)
            return 0;
        if (answer != 1)
            return QV_RC(QV_RC_APPLICATION, answer);
        if (count == max_links)
            return 107;
        const link_row* const link = std::ranges::find(link_rows, entry.type, &link_row::type);
        if (link == std::end(link_rows))
            return QV_RC(QV_RC_PROTOCOL, 104);
        if (!(entry_flags & entry.type))
            return QV_RC(QV_RC_PROTOCOL, 103);
        QV_TRY(put_link(object, entry, link->attribute));
    }
}

qv_rc dirrec_write_placeholders(dc_obj_handle object, inst_dir_kind kind,
                                std::int32_t entry_flags) {
    const dc_object_id placeholder = placeholder_id();
    const std::uint8_t right_value[2] = {0, 1};
    if (!(entry_flags & dir_link::right))
        QV_TRY(dir_put_bytes(object, attr::right.code, right_value, &placeholder));
    const kind_table* const table = table_of(kind);
    if (!table)
        return 0;
    for (const link_row& link : link_rows) {
        if (!(table->placeholders & link.type) || (entry_flags & link.type))
            continue;
        if (link.type == dir_link::member)
            QV_TRY(dir_put_id(object, link.attribute, placeholder));
        else
            QV_TRY(dir_put_bytes(object, link.attribute, zero_16, &placeholder));
    }
    return 0;
}

std::vector<std::int32_t> dirrec_placeholder_attributes(inst_dir_kind kind) {
    std::vector<std::int32_t> attributes = {attr::right.code};
    if (const kind_table* const table = table_of(kind))
        for (const link_row& link : link_rows)
            if (table->placeholders & link.type)
                attributes.push_back(link.attribute);
    return attributes;
}

// The key is a setting, so that a site can choose its own; the directory server must be given the
// same one.
void dirrec_scramble_passwd(std::string_view password, std::uint8_t (&scrambled)[16]) {
    const char* const setting = std::getenv("QV_DIRECTORY_KEY");
    const std::string_view key = setting && *setting ? setting : "Quillmarsh directory";
    std::ranges::fill(scrambled, 0);
    const std::size_t length = std::min<std::size_t>(password.size(), 15);
    for (std::size_t at = 0; at < length; ++at)
        scrambled[at] = std::uint8_t(password[at] == 'C' ? 'c' : password[at]);
    static std::mt19937 random{std::random_device{}()};
    for (std::size_t at = length + 1; at < 15; ++at)
        scrambled[at] = std::uint8_t(random());
    for (std::size_t at = 0; at < 15; ++at) {
        const auto k = std::uint8_t(key[at % key.size()]);
        const int turn = k & 7;
        const auto byte = scrambled[at];
        scrambled[at] = std::uint8_t((byte >> turn | byte << ((8 - turn) & 7)) ^ k);
    }
    scrambled[15] = 0;
}

}  // namespace qv::installer
