/*
 * Checks a container against the ram-key that leads to it and keeps the marks that tell of unsaved
 * or half-done changes. visit goes from the used end to the head, and bad_element reports what
 * later reading finds. mark_changed runs ahead of the first change, recovery_on_failure after one.
 */
#include "objix/database.h"

#include "base/status.h"

namespace qv::objix {

objix_error database::visit(const ramkey& leading_to, pinned_container& held) {
    QV_TRY(cache.read(leading_to.container, held, leading_to.used_end));
    // Compared first: a used end that differs from the ram-key's calls for recovery, whereas a bad
    // head under a matching one is corruption.
    if (held.used_end() != leading_to.used_end)
        return fail(site::used_end, OBJIX_ERR_RECOVERY_NEEDED, {"container", held.number()},
                    {"used end", held.used_end()}, {"in ram-key", leading_to.used_end});
    if (held.type() != container_type::data || !held.is_sound() || held.count() == 0 ||
        (held.holds_long_record() && held.count() != 1))
        return fail(site::container_head, OBJIX_ERR_CONTAINER_CORRUPT, {"container", held.number()},
                    {"used end", held.used_end()}, {"count", held.count()});
    return OBJIX_OK;
}

objix_error database::bad_element(const pinned_container& held, std::uint32_t slot) const {
    return fail(site::element, OBJIX_ERR_CONTAINER_CORRUPT, {"container", held.number()},
                {"offset", held.offset(slot)}, {"used end", held.used_end()});
}

objix_error database::mark_changed() {
    if (is_temporary)
        return OBJIX_OK;
    // The stamp is on the disk before modified is set. If writing it fails, modified stays as it
    // was and the next begin_change tries again.
    QV_TRY(traced(site::mark_changed, file.write_stamp({objix_file_status::changed, 0})));
    state->modified = 1;
    return OBJIX_OK;
}

objix_error database::recovery_on_failure(site place, objix_error code) {
    if (code != OBJIX_OK)
        state->recovery_needed = 1;
    return traced(place, code);
}

}  // namespace qv::objix
