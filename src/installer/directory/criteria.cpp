// A criteria record as the criterion object of a directory search.
#include <quillmarsh/dc_store.h>

#include "base/status.h"
#include "base/text.h"
#include "installer/directory/attributes.h"
#include "installer/directory/records.h"
#include "obj/names.h"

namespace qv::installer {
namespace {

qv_rc write_user(dir_criterion_writer& writer, const inst_dirrec_search& criteria) {
    const auto& user = criteria.user;
    QV_TRY(writer.value_16(attr::account.code, std::uint32_t(user.account)));
    QV_TRY(writer.text(attr::system_tag.code, field_text(user.system_tag)));
    QV_TRY(writer.text(attr::user_name.code, field_text(user.user_name)));
    QV_TRY(writer.text(attr::surname.code, field_text(user.surname)));
    QV_TRY(writer.text(attr::given_name.code, field_text(user.given_name)));
    QV_TRY(writer.text(attr::initials.code, field_text(user.initials)));
    QV_TRY(writer.text(attr::organisation.code, field_text(user.organisation)));
    const std::string_view dotted = field_text(user.dotted_name);
    const std::size_t dot = dotted.rfind('.');
    if (dot != std::string_view::npos)
        QV_TRY(writer.text(attr::dotted_name_start.code, dotted.substr(0, dot + 1)));
    QV_TRY(writer.text(attr::dotted_name_end.code,
                       dot == std::string_view::npos ? dotted : dotted.substr(dot + 1)));
    for (int text = 0; text < 8; ++text)
        QV_TRY(writer.text(178 + text, field_text(user.texts_178[text])));
    QV_TRY(writer.text(101, field_text(user.text_101)));
    QV_TRY(writer.text(102, field_text(user.text_102)));
    QV_TRY(writer.value_32(attr::local_user.code, std::uint32_t(user.local_user)));
    QV_TRY(writer.id(105, user.id_105));
    QV_TRY(writer.id(75, user.id_75));
    QV_TRY(writer.id(76, user.id_76));
    QV_TRY(writer.text(51, field_text(user.text_51)));
    QV_TRY(writer.presence(attr::mask_1.code, std::uint32_t(user.mask_1)));
    return writer.presence(attr::mask_2.code, std::uint32_t(user.mask_2));
}

qv_rc write_kind(dir_criterion_writer& writer, const inst_dirrec_search& criteria) {
    switch (criteria.kind) {
    case inst_dir_kind::user: return write_user(writer, criteria);
    case inst_dir_kind::container:
        QV_TRY(writer.value_16(attr::container_type.code,
                               std::uint32_t(criteria.container.container_type)));
        return writer.id(107, criteria.container.id_107);
    case inst_dir_kind::reference:
        return writer.id(attr::referenced.code, criteria.reference.referenced);
    case inst_dir_kind::cluster:
        return writer.value_32(126, std::uint32_t(criteria.cluster.value_126));
    case inst_dir_kind::typed_reference:
        QV_TRY(writer.value_16(attr::reference_type.code,
                               std::uint32_t(criteria.typed_reference.reference_type)));
        return writer.id(attr::referenced.code, criteria.typed_reference.referenced);
    case inst_dir_kind::linked_object: {
        const auto& linked = criteria.linked_object;
        QV_TRY(writer.text(211, field_text(linked.text_211)));
        QV_TRY(writer.id(attr::related.code, linked.related));
        QV_TRY(writer.id_reference(205, linked.id_205));
        QV_TRY(writer.id_reference(222, linked.id_222));
        return writer.text(226, field_text(linked.text_226));
    }
    case inst_dir_kind::profile:
        QV_TRY(writer.text(attr::secret.code, field_text(criteria.profile.secret)));
        return writer.id(attr::related.code, criteria.profile.related);
    default: return 0;
    }
}

}  // namespace

qv_rc dirrec_write_criteria(dc_obj_handle& object, const inst_dirrec_search& criteria) {
    object = 0;
    const dc_ident* const object_class = dirrec_class_of_kind(criteria.kind);
    if (!object_class)
        return dirrec_unknown_kind;
    if (const dc_error error = dc_create(object_class, &object); error != DC_OK)
        return qv_rc_from_dc_rc(error);
    dir_criterion_writer writer(object);
    const dc_error selecting = dc_exe_make_cmd(object, DC_MODE_SELECT);
    qv_rc status = selecting == DC_OK ? 0 : qv_rc_from_dc_rc(selecting);
    if (status == 0)
        status = writer.text(attr::name.code, field_text(criteria.name));
    if (status == 0)
        status = writer.id(attr::owner.code, criteria.owner);
    if (status == 0 && criteria.date.date.year != 0)
        status = writer.datetime(attr::object_date.code, criteria.date);
    if (status == 0)
        status = write_kind(writer, criteria);
    if (status == 0)
        status = writer.finish();
    if (status != 0)
        dc_drop(&object);
    return status;
}

}  // namespace qv::installer
