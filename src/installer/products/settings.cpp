#include "installer/products/settings.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "common/console/messages.h"
#include "platform/environment.h"

namespace qv::installer {
namespace {

struct setting_row {
    std::string_view name;
    std::string_view built_in;  // in code page 850, as the directory keeps its texts
    std::string_view kind;      // what the built-in value is, for the notice
    std::size_t most;           // the characters that the narrowest place it goes holds
    bool told = false;          // the notice of the built-in value is shown once
};

// A user's password travels and is kept in 15 characters; the profile's secret is an attribute of
// 64.
constexpr std::size_t password_most = 15, secret_most = 64;

setting_row settings[] = {
    {"QV_SYSTEM_USERS_PASSWORD", "S\x84vy lohko!", "password", password_most},
    {"QV_FORUM_REPLICATOR_PASSWORD", "MARVOLTS", "password", password_most},
    {"QV_ADMIN_PASSWORD", "BLUEMOSS", "password", password_most},
    {"QV_FORUM_REPLICATOR_SECRET", "RESET SOON!", "secret", secret_most},
};

enum setting_index { system_users, forum_replicator, administrator, replicator_secret };

std::string value_of(setting_row& row) {
    if (std::optional<std::string> given = platform::environment_variable(row.name))
        return *given;
    if (!std::exchange(row.told, true))
        common::msg_print(format("%.*s is not set: the built-in %.*s is used.\n",
                                 int(row.name.size()), row.name.data(), int(row.kind.size()),
                                 row.kind.data()));
    return std::string(row.built_in);
}

bool fits(const std::string& value, std::size_t most) {
    return !value.empty() && value.size() <= most;
}

}  // namespace

std::string system_users_password() {
    return value_of(settings[system_users]);
}

std::string forum_replicator_password() {
    return value_of(settings[forum_replicator]);
}

std::string administrator_password() {
    return value_of(settings[administrator]);
}

std::string forum_replicator_secret() {
    return value_of(settings[replicator_secret]);
}

int check_installation_settings() {
    int result = 0;
    for (const setting_row& row : settings) {
        const std::optional<std::string> given = platform::environment_variable(row.name);
        if (given && !fits(*given, row.most)) {
            common::msg_error(format("The setting %.*s must have 1 to %zu characters.",
                                     int(row.name.size()), row.name.data(), row.most));
            result = 1;
        }
    }
    return result;
}

bool fits_profile_secret(const std::string& secret) {
    return fits(secret, secret_most);
}

}  // namespace qv::installer
