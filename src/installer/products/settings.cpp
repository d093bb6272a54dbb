#include "installer/products/settings.h"

#include <string_view>

#include "platform/environment.h"

namespace qv::installer {
namespace {

std::string setting(std::string_view name, std::string_view default_value) {
    return platform::environment_variable(name).value_or(std::string(default_value));
}

}  // namespace

// The defaults are in code page 850, as the directory keeps its texts.
std::string system_users_password() {
    return setting("QV_SYSTEM_USERS_PASSWORD", "S\x84vy lohko!");
}

std::string forum_replicator_password() {
    return setting("QV_FORUM_REPLICATOR_PASSWORD", "MARVOLTS");
}

std::string administrator_password() {
    return setting("QV_ADMIN_PASSWORD", "BLUEMOSS");
}

std::string forum_replicator_secret() {
    return setting("QV_FORUM_REPLICATOR_SECRET", "RESET SOON!");
}

}  // namespace qv::installer
