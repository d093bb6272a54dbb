// Each command reads its parameters, works in one transaction where it changes anything, and
// answers with its objects or a status. The status words that the client knows: 101 an id that
// names nothing, 105 a search without hits, 106 a name that is taken.
#include "commands.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <quillmarsh/cmdif.h>

#include "base/status.h"
#include "base/text.h"
#include "installer/directory/attributes.h"
#include "installer/directory/client.h"
#include "installer/directory/records.h"
#include "obj/names.h"

namespace qv::directory {

std::atomic<bool> command_busy{false};
std::atomic<bool> stopping{false};

namespace {

using installer::inst_dir_kind;

constexpr qv_rc unknown_object = 101, no_hits = 105, name_taken = 106;
constexpr qv_rc bad_parameter = QV_RC(QV_RC_PROTOCOL, 101);
constexpr std::int32_t members_follow = 2, rights_follow = 3;

// The attributes that stay as they are stored when a modify does not send them.
constexpr std::int32_t kept_when_absent[] = {
    attr::name.code,       attr::password.code,     attr::second_password.code,
    attr::owner.code,      attr::object_value.code, attr::object_date.code,
    attr::owner_name.code, attr::related.code,      197,
};

class object {
public:
    object() = default;
    explicit object(dc_obj_handle handle) : handle_(handle) {}
    object(const object&) = delete;
    object& operator=(const object&) = delete;
    object(object&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
    object& operator=(object&& other) noexcept {
        std::swap(handle_, other.handle_);
        return *this;
    }
    ~object() { dc_drop(&handle_); }

    dc_obj_handle get() const { return handle_; }
    dc_obj_handle* out() {
        dc_drop(&handle_);
        return &handle_;
    }
    std::int32_t code() const {
        const dc_ident* const object_class = dc_obj_type_of_h(handle_);
        return object_class ? object_class->code : 0;
    }

private:
    dc_obj_handle handle_ = 0;
};

qv_rc status_of(dc_error error) {
    switch (error) {
    case DC_OK: return 0;
    case DC_ERR_NO_OBJECT: return unknown_object;
    case DC_ERR_DUPLICATE_KEY: return name_taken;
    default: return qv_rc_from_dc_rc(error);
    }
}

// Ids from a client name the object, whatever version of it the client saw.
dc_object_id unversioned(dc_object_id id) {
    return dc_id_is_null(id) ? id : dc_id_with_word(id, 0);
}

bool is_directory_object(const object& candidate) {
    inst_dir_kind kind{};
    return installer::dirrec_kind_of_class(dc_obj_type_of_h(candidate.get()), kind) == 0;
}

// The answer to one command: objects and attachments, sent as they come.
class reply {
public:
    explicit reply(dc_conv_handle conversation) : conversation_(conversation) {}

    qv_rc put(dc_obj_handle part) {
        QV_TRY(start());
        return cmdif_put_result_parameter(conversation_, part) == CMDIF_OK ? 0 : failed();
    }

    // An object as a client may see it: without passwords.
    qv_rc put_public(const object& part) {
        for (const dc_ident* secret : {&attr::password, &attr::second_password})
            while (dc_count_attr(part.get(), secret) > 0)
                dc_delete_attr(part.get(), secret);
        return put(part.get());
    }

    qv_rc put_empty_attachment() {
        QV_TRY(start());
        object header;
        dc_create(&cls::attachment_header, header.out());
        return cmdif_put_result_attachment(
                   conversation_, 0, header.get(), [](void*, std::int32_t) { return 0; },
                   OS_NO_HANDLE) == CMDIF_OK
                   ? 0
                   : failed();
    }

    void finish(qv_rc status) {
        if (status != 0)
            cmdif_server_abort_cmd(conversation_, status, nullptr);
        else if (started_)
            cmdif_commit_result(conversation_);
        else
            cmdif_send_ack_result(conversation_);
    }

private:
    qv_rc start() {
        if (!started_ && cmdif_start_result(conversation_) != CMDIF_OK)
            return failed();
        started_ = true;
        return 0;
    }
    static qv_rc failed() { return cmdif_last_system_error() ? cmdif_last_system_error() : 1; }

    dc_conv_handle conversation_;
    bool started_ = false;
};

struct request {
    server_context& context;
    std::vector<object> parameters;
    reply answer;

    database& db() const { return context.database; }

    // The id of the parameter of class 53 at `at`.
    dc_object_id id_parameter(std::size_t at) const {
        dc_object_id id = dc_null_id();
        if (at < parameters.size() && parameters[at].code() == cls::id_parameter.code)
            installer::dir_get_id(parameters[at].get(), attr::object_id.code, id);
        return unversioned(id);
    }
};

dc_error fetch(database& db, dc_object_id id, object& into) {
    return db.read([&] { return dc_fetch(into.out(), id); });
}

// The values of a repeated attribute, with their id suffixes.
struct value {
    std::vector<std::uint8_t> bytes;
    dc_object_id suffix;
};

std::vector<value> values_of(dc_obj_handle source, std::int32_t attribute) {
    std::vector<value> values;
    const dc_ident name = installer::dir_attr(attribute);
    const dc_ident* const list[] = {&name, nullptr};
    object copy;
    if (dc_copy_new(source, copy.out(), list, false) != DC_OK)
        return values;
    std::vector<std::uint8_t> buffer(DC_MAX_BODY_SIZE);
    while (dc_count_attr(copy.get(), &name) > 0) {
        std::int32_t length = std::int32_t(buffer.size());
        dc_object_id suffix = dc_null_id();
        if (dc_get_attr_with_id(copy.get(), &name, buffer.data(), &length, &suffix) != DC_OK)
            break;
        values.push_back({{buffer.begin(), buffer.begin() + length}, suffix});
        dc_delete_attr(copy.get(), &name);
    }
    return values;
}

bool is_placeholder_item(const value& item, std::int32_t attribute) {
    if (attribute == attr::member.code) {
        dc_object_id id{};
        std::memcpy(&id, item.bytes.data(), std::min(item.bytes.size(), sizeof id));
        return installer::dir_is_placeholder_id(id);
    }
    return installer::dir_is_placeholder_id(item.suffix);
}

void remove_all(dc_obj_handle target, std::int32_t attribute) {
    const dc_ident name = installer::dir_attr(attribute);
    while (dc_count_attr(target, &name) > 0)
        if (dc_delete_attr(target, &name) != DC_OK)
            return;
}

dc_error copy_attribute(dc_obj_handle target, dc_obj_handle source, std::int32_t attribute) {
    const dc_ident name = installer::dir_attr(attribute);
    const dc_ident* const list[] = {&name, nullptr};
    return dc_count_attr(source, &name) > 0 ? dc_copy_attrs(target, source, list, nullptr) : DC_OK;
}

// Placeholder items stand for the stored values of their attribute, and are not stored.
dc_error resolve_placeholders(dc_obj_handle target, dc_obj_handle stored, inst_dir_kind kind) {
    for (const std::int32_t attribute : installer::dirrec_placeholder_attributes(kind)) {
        const std::vector<value> sent = values_of(target, attribute);
        if (std::ranges::none_of(sent,
                                 [&](const value& v) { return is_placeholder_item(v, attribute); }))
            continue;
        remove_all(target, attribute);
        if (stored)
            QV_TRY(copy_attribute(target, stored, attribute));
    }
    return DC_OK;
}

std::string name_of(dc_obj_handle source) {
    char name[65] = {};
    installer::dir_get_text(source, attr::name.code, name);
    return std::string(field_text(name));
}

// Whether another object of the class has the name.
bool name_is_taken(database& db, std::int32_t object_code, std::string_view name,
                   dc_object_id except) {
    object query;
    const dc_ident object_class{0, object_code};
    if (name.empty() || dc_create(&object_class, query.out()) != DC_OK)
        return false;
    dc_exe_make_cmd(query.get(), DC_MODE_SELECT);
    installer::dir_criterion_writer writer(query.get());
    writer.text(attr::name.code, name);
    writer.finish();
    bool taken = false;
    db.select(query.get(), object_code, [&](dc_object_id id) {
        taken = dc_id_compare(id, except) == DC_ID_DIFFERENT;
        return !taken;
    });
    return taken;
}

// The stored object of a class that has a given id, or else the first.
dc_object_id one_of_class(database& db, std::int32_t object_code, dc_object_id given) {
    if (!dc_id_is_null(given))
        return given;
    object query;
    const dc_ident object_class{0, object_code};
    dc_object_id first = dc_null_id();
    if (dc_create(&object_class, query.out()) != DC_OK)
        return first;
    dc_exe_make_cmd(query.get(), DC_MODE_SELECT);
    db.read([&] {
        return db.select(query.get(), object_code, [&](dc_object_id id) {
            first = id;
            return false;
        });
    });
    return first;
}

// What the client leaves to the server: the owner, the value, the date and a profile's cluster.
dc_error fill_in(request& command, dc_obj_handle target) {
    if (dc_count_attr(target, &attr::owner) == 0) {
        dc_object_id none;
        installer::dir_set_none_id(none);
        QV_TRY(dc_put_attr(target, &attr::owner, &none, sizeof none));
    }
    if (dc_count_attr(target, &attr::object_value) == 0) {
        const std::uint32_t zero = 0;
        QV_TRY(dc_put_attr(target, &attr::object_value, &zero, sizeof zero));
    }
    if (dc_count_attr(target, &attr::object_date) == 0) {
        os_datetime now{};
        OS_get_datetime(&now);
        QV_TRY(dc_put_attr(target, &attr::object_date, &now, sizeof now));
    }
    if (dc_obj_type_of_h(target)->code == cls::profile.code &&
        dc_count_attr(target, &attr::related) == 0) {
        const dc_object_id cluster =
            one_of_class(command.db(), cls::cluster.code, command.context.cluster_id);
        if (!dc_id_is_null(cluster))
            QV_TRY(dc_put_attr(target, &attr::related, &cluster, sizeof cluster));
    }
    return DC_OK;
}

// The directory object among the parameters.
object* sent_object(request& command) {
    for (object& parameter : command.parameters)
        if (is_directory_object(parameter))
            return &parameter;
    return nullptr;
}

qv_rc create(request& command) {
    object* const sent = sent_object(command);
    if (!sent)
        return bad_parameter;
    inst_dir_kind kind{};
    installer::dirrec_kind_of_class(dc_obj_type_of_h(sent->get()), kind);
    const std::int32_t code = sent->code();
    dc_object_id id = dc_null_id();
    const dc_error outcome = command.db().write([&]() -> dc_error {
        QV_TRY(dc_put_id(sent->get(), dc_null_id()));
        QV_TRY(resolve_placeholders(sent->get(), 0, kind));
        if (name_is_taken(command.db(), code, name_of(sent->get()), dc_null_id()))
            return DC_ERR_DUPLICATE_KEY;
        QV_TRY(fill_in(command, sent->get()));
        return dc_store_obj(sent->get(), 1, &id, nullptr, nullptr);
    });
    QV_TRY(status_of(outcome));
    object result;
    dc_create(&cls::store_result, result.out());
    dc_put_attr(result.get(), &attr::object_id, &id, sizeof id);
    return command.answer.put(result.get());
}

qv_rc modify(request& command) {
    object* const sent = sent_object(command);
    if (!sent)
        return bad_parameter;
    const dc_object_id id = unversioned(dc_id_of(sent->get()));
    inst_dir_kind kind{};
    installer::dirrec_kind_of_class(dc_obj_type_of_h(sent->get()), kind);
    const dc_error outcome = command.db().write([&]() -> dc_error {
        object stored;
        QV_TRY(dc_fetch(stored.out(), id));
        if (stored.code() != sent->code())
            return DC_ERR_NO_OBJECT;
        object changed;
        QV_TRY(dc_copy_new(sent->get(), changed.out(), nullptr, false));
        QV_TRY(resolve_placeholders(changed.get(), stored.get(), kind));
        for (const std::int32_t attribute : kept_when_absent) {
            const dc_ident name = installer::dir_attr(attribute);
            if (dc_count_attr(changed.get(), &name) == 0)
                QV_TRY(copy_attribute(changed.get(), stored.get(), attribute));
        }
        const std::string name = name_of(changed.get());
        if (name != name_of(stored.get()) && name_is_taken(command.db(), sent->code(), name, id))
            return DC_ERR_DUPLICATE_KEY;
        QV_TRY(dc_put_id(changed.get(), id));
        dc_object_id stored_id = id;
        return dc_store_obj(changed.get(), 1, &stored_id, nullptr, nullptr);
    });
    return status_of(outcome);
}

qv_rc remove(request& command) {
    const dc_object_id id = command.id_parameter(0);
    if (dc_id_is_null(id))
        return unknown_object;
    return status_of(command.db().write([&] { return dc_delete(id); }));
}

// The members and the holders of rights of a fetched object.
qv_rc send_lists(request& command, const object& stored, std::uint32_t list_flags) {
    const auto send_header = [&](std::int32_t follows) {
        object header;
        dc_create(&cls::list_header, header.out());
        const std::uint32_t start = 1, tag = std::uint32_t(follows);
        dc_put_attr(header.get(), &attr::start_flag, &start, sizeof start);
        dc_put_attr(header.get(), &attr::structure_tag, &tag, sizeof tag);
        return command.answer.put(header.get());
    };
    if (list_flags & installer::dir_list_members_flag) {
        QV_TRY(send_header(members_follow));
        for (const value& member : values_of(stored.get(), attr::member.code)) {
            dc_object_id id{};
            std::memcpy(&id, member.bytes.data(), std::min(member.bytes.size(), sizeof id));
            object found;
            if (fetch(command.db(), unversioned(id), found) == DC_OK)
                QV_TRY(command.answer.put_public(found));
        }
    }
    if (list_flags & installer::dir_list_rights_flag) {
        QV_TRY(send_header(rights_follow));
        for (const value& right : values_of(stored.get(), attr::right.code)) {
            object holder;
            if (fetch(command.db(), unversioned(right.suffix), holder) != DC_OK)
                continue;
            remove_all(holder.get(), attr::right.code);
            dc_put_attr_with_id(holder.get(), &attr::right, right.bytes.data(),
                                std::int32_t(std::min<std::size_t>(right.bytes.size(), 2)),
                                right.suffix);
            QV_TRY(command.answer.put_public(holder));
        }
    }
    return 0;
}

// Answers, in turn, each of the ids that still names an object; one gone since is passed over.
qv_rc answer_found(request& command, const std::vector<dc_object_id>& ids) {
    for (const dc_object_id& id : ids) {
        object found;
        if (fetch(command.db(), id, found) == DC_OK)
            QV_TRY(command.answer.put_public(found));
    }
    return 0;
}

qv_rc fetch_object(request& command) {
    if (command.parameters.empty() || command.parameters[0].code() != cls::fetch_parameter.code)
        return bad_parameter;
    const object& parameter = command.parameters[0];
    dc_object_id id = dc_null_id();
    std::uint32_t list_flags = 0;
    installer::dir_get_id(parameter.get(), attr::object_id.code, id);
    installer::dir_get_number(parameter.get(), attr::list_flags.code, list_flags);
    object stored;
    QV_TRY(status_of(fetch(command.db(), unversioned(id), stored)));
    object copy;
    dc_copy_new(stored.get(), copy.out(), nullptr, true);
    QV_TRY(command.answer.put_public(copy));
    return send_lists(command, stored, list_flags);
}

// A term "attribute 71 equal to 0" asks for any account, and so for nothing.
std::int32_t drop_any_account(dc_walk_record* walk, const dc_ident** attribute, dc_attr_type) {
    if (!*attribute)
        return DC_EXCHANGE_END;
    bool& dropping_operator = *static_cast<bool*>(walk->user);
    if ((*attribute)->code == attr::account.code) {
        std::uint32_t value = 0;
        std::memcpy(&value, walk->buffer, std::min<std::size_t>(std::size_t(walk->length), 4));
        if (value == 0) {
            dropping_operator = true;
            return DC_EXCHANGE_DELETE;
        }
    } else if ((*attribute)->code == DC_SELECT_ATTRIBUTE && dropping_operator) {
        dropping_operator = false;
        return DC_EXCHANGE_DELETE;
    }
    return DC_EXCHANGE_KEEP;
}

qv_rc search(request& command) {
    std::uint32_t most = 0;
    std::vector<const object*> criteria;
    for (const object& parameter : command.parameters) {
        if (parameter.code() == cls::search_header.code)
            installer::dir_get_number(parameter.get(), attr::maximum_hits.code, most);
        else if (is_directory_object(parameter))
            criteria.push_back(&parameter);
    }
    if (most == 0 || most >= 0xFFFF)
        most = std::uint32_t(-1);
    std::vector<dc_object_id> hits;
    std::set<std::vector<std::uint8_t>> seen;
    for (const object* criterion : criteria) {
        if (criterion->code() == cls::user.code) {
            bool dropping = false;
            std::uint32_t buffer[64];
            dc_walk_record walk{buffer,  sizeof buffer, 0,        0, DC_WALK_EACH,
                                nullptr, dc_null_id(),  &dropping};
            dc_walk_attrs_h(criterion->get(), 0, drop_any_account, &walk);
        }
        const dc_error outcome = command.db().read([&] {
            return command.db().select(criterion->get(), criterion->code(), [&](dc_object_id id) {
                if (seen.insert({id.bytes, id.bytes + id.length}).second)
                    hits.push_back(id);
                return hits.size() < most;
            });
        });
        QV_TRY(status_of(outcome));
    }
    if (hits.empty())
        return no_hits;
    return answer_found(command, hits);
}

// The objects that an id holds: the local users for LOCALS, else those that it owns.
qv_rc list_objects(request& command) {
    const dc_object_id id = command.id_parameter(0);
    if (dc_id_is_null(id))
        return unknown_object;
    std::vector<dc_object_id> found;
    const auto select = [&](const dc_ident& object_class, const auto& fill) {
        object query;
        dc_create(&object_class, query.out());
        dc_exe_make_cmd(query.get(), DC_MODE_SELECT);
        installer::dir_criterion_writer writer(query.get());
        fill(writer);
        writer.finish();
        return command.db().read([&] {
            return command.db().select(query.get(), object_class.code, [&](dc_object_id each) {
                found.push_back(each);
                return true;
            });
        });
    };
    if (installer::dir_is_locals_id(id)) {
        QV_TRY(status_of(
            select(cls::user, [](auto& writer) { writer.value_32(attr::local_user.code, 1); })));
    } else {
        for (const dc_ident* object_class :
             {&cls::user, &cls::container, &cls::reference, &cls::cluster, &cls::server,
              &cls::typed_reference, &cls::linked_object, &cls::profile, &cls::addressee})
            QV_TRY(status_of(
                select(*object_class, [&](auto& writer) { writer.id(attr::owner.code, id); })));
    }
    return answer_found(command, found);
}

qv_rc list_members(request& command) {
    object stored;
    QV_TRY(status_of(fetch(command.db(), command.id_parameter(0), stored)));
    std::vector<dc_object_id> members;
    for (const value& member : values_of(stored.get(), attr::member.code)) {
        dc_object_id id{};
        std::memcpy(&id, member.bytes.data(), std::min(member.bytes.size(), sizeof id));
        members.push_back(unversioned(id));
    }
    return answer_found(command, members);
}

// Puts the second id into the first's members, in place of the third when it is one of them.
qv_rc link(request& command) {
    const dc_object_id holder = command.id_parameter(0), added = command.id_parameter(1),
                       replaced = command.id_parameter(2);
    return status_of(command.db().write([&]() -> dc_error {
        object stored;
        QV_TRY(dc_fetch(stored.out(), holder));
        std::vector<value> members = values_of(stored.get(), attr::member.code);
        remove_all(stored.get(), attr::member.code);
        for (const value& member : members) {
            dc_object_id id{};
            std::memcpy(&id, member.bytes.data(), std::min(member.bytes.size(), sizeof id));
            if (dc_id_is_null(replaced) ||
                dc_id_compare(unversioned(id), replaced) == DC_ID_DIFFERENT)
                QV_TRY(dc_put_attr(stored.get(), &attr::member, &id, sizeof id));
        }
        if (!dc_id_is_null(added))
            QV_TRY(dc_put_attr(stored.get(), &attr::member, &added, sizeof added));
        dc_object_id id = holder;
        QV_TRY(dc_put_id(stored.get(), holder));
        return dc_store_obj(stored.get(), 1, &id, nullptr, nullptr);
    }));
}

qv_rc fetch_cluster(request& command) {
    const dc_object_id cluster_id =
        one_of_class(command.db(), cls::cluster.code, command.context.cluster_id);
    const dc_object_id server_id =
        one_of_class(command.db(), cls::server.code, command.context.server_id);
    object cluster, server;
    QV_TRY(status_of(fetch(command.db(), cluster_id, cluster)));
    QV_TRY(status_of(fetch(command.db(), server_id, server)));
    QV_TRY(command.answer.put_public(cluster));
    QV_TRY(command.answer.put_empty_attachment());
    return command.answer.put_public(server);
}

qv_rc kind_and_name(request& command) {
    object stored;
    QV_TRY(status_of(fetch(command.db(), command.id_parameter(0), stored)));
    std::uint32_t local_user = 0, user_type = 0;
    dc_object_id mail_server = dc_null_id();
    if (stored.code() == cls::user.code) {
        installer::dir_get_number(stored.get(), attr::local_user.code, local_user);
        installer::dir_get_number(stored.get(), attr::user_type.code, user_type);
        installer::dir_get_id(stored.get(), attr::mail_server.code, mail_server);
    }
    QV_TRY(command.answer.put_public(stored));
    if (local_user == 0 || mail_server.length == 0 || !(user_type & 0x2))
        return 0;
    object server;
    QV_TRY(status_of(fetch(command.db(), unversioned(mail_server), server)));
    return command.answer.put_public(server);
}

using handler = qv_rc (*)(request&);

struct command_row {
    std::int32_t code;
    handler run;
};

constexpr command_row commands[] = {
    {1, create},        {2, modify},        {3, remove}, {4, fetch_object},   {5, search},
    {12, list_members}, {13, list_objects}, {14, link},  {15, fetch_cluster}, {16, kind_and_name},
};

// The parameters, less the brackets of structures; attachments are read and passed over.
cmdif_result take_parameters(dc_conv_handle conversation, std::vector<object>& parameters) {
    for (;;) {
        object next;
        const dc_ident* object_class = nullptr;
        const cmdif_result result =
            cmdif_get_next_cmd_parameter(conversation, next.out(), &object_class);
        if (result == CMDIF_END)
            return CMDIF_OK;
        if (result == CMDIF_ATTACHMENT_NEXT) {
            object header;
            cmdif_get_cmd_attachment_header(conversation, 0, header.out());
            const cmdif_result body = cmdif_get_cmd_attachment_body(
                conversation, 0, [](const void*, std::int32_t) { return 0; }, OS_NO_HANDLE);
            if (body != CMDIF_OK)
                return body;
            continue;
        }
        if (result != CMDIF_OK)
            return result;
        if (next.get() != 0 && next.code() != cls::structure.code)
            parameters.push_back(std::move(next));
    }
}

}  // namespace

void serve(dc_conv_handle conversation, server_context& context) {
    while (!stopping) {
        object received;
        std::int32_t group = 0, code = 0;
        const cmdif_result waited =
            cmdif_wait_next_cmd(conversation, received.out(), &group, &code);
        if (waited == CMDIF_PARTNER_ERROR || waited == CMDIF_PARTNER_ABORTED)
            continue;  // the client gave up the command it had sent
        if (waited != CMDIF_OK && waited != CMDIF_END)
            break;
        command_busy = true;
        request command{context, {}, reply(conversation)};
        if (waited == CMDIF_OK && take_parameters(conversation, command.parameters) != CMDIF_OK) {
            command_busy = false;
            break;
        }
        const command_row* const row = std::ranges::find(commands, code, &command_row::code);
        const qv_rc status = group != 0 || row == std::end(commands)
                                 ? qv_rc(QV_RC(QV_RC_NOT_SUPPORTED, code))
                                 : row->run(command);
        command.answer.finish(status);
        command_busy = false;
    }
    dc_conv_deallocate(&conversation, 0);
}

}  // namespace qv::directory
