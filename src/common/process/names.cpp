// The names of process types and states.
#include "base/text.h"
#include "common/process/table.h"

namespace qv::common {
namespace {

// clang-format off
constexpr const char* type_names[] = {
    "QVSTART",       "SERVER",      "DIRECTORY",       "FREETEXT",  "DIRECTORY_REPLIC.",
    "FORUM_REPLIC.", "DISTRIBUTOR", "MTA",             "RTS",       "FAX_CARD",
    "ALARMER",       "MAIL",        "X400GW",          "SNADSGW",   "FAXGW",
    "MEMOGW",        "TELEXGW",     "TELETEX",         "",          "",
    "",              "",            "FAX_QUEUE_RESET", "NETBCMD",   "REMCMD",
    "SERVER_BOSS",   "SERVER",      "DIRECTORY_BOSS",  "DIRECTORY", "STORAGE",
    "STORAGE_BOSS",  "FORUM",       "STORAGE",         "DUNVIK",    "LIBRARY",
};
// clang-format on
static_assert(std::size(type_names) == PROCESS_LIBRARY + 1);

constexpr const char* state_names[PROCESS_END_OF_TABLE] = {
    "NO PROCESS",       "STARTED",       "INITIALIZING", "ACTIVE", "IDLE",
    "SHUTDOWN PENDING", "SHUTTING DOWN", "FAILURE",      "ENDED",  "EXECUTION FAILURE",
};

const char* give_name(std::span<const char* const> names, std::int32_t number, char* buffer,
                      std::int32_t length) {
    const char* name = std::uint32_t(number) < names.size() ? names[number] : "";
    if (buffer && length > 0)
        fill_field({buffer, std::size_t(length)}, name);
    return name;
}

}  // namespace
}  // namespace qv::common

using namespace qv;
using namespace qv::common;

process_type process_type_by_name(const char* name) {
    for (process_type type = 0; type < std::ssize(type_names); ++type)
        if (name && equals_ignoring_case(name, type_names[type]))
            return type;
    return PROCESS_ANY_TYPE;
}

const char* process_type_name(process_type type, char* buffer, int32_t length) {
    return give_name(type_names, type, buffer, length);
}

const char* process_state_name(process_state state, char* buffer, int32_t length) {
    return give_name(state_names, state, buffer, length);
}

const char* process_own_type_name(char* buffer, int32_t length) {
    // An entry's type never changes. Doing without the lock lets a process log while it holds it.
    const table_membership& self = membership();
    return process_type_name(self.own_entry ? self.own_entry->type : self.default_type, buffer,
                             length);
}

void process_set_default_type(process_type type) {
    membership().default_type = type;
}
