// The secrets that the installation gives to the users and profiles that it creates. Each is an
// environment variable, read when it is needed, with a built-in value for a server that sets none.
#pragma once

#include <string>

namespace qv::installer {

// QV_SYSTEM_USERS_PASSWORD: QV_DIRMAN and QV_REPLICATOR.
std::string system_users_password();
// QV_FORUM_REPLICATOR_PASSWORD: QV_FORUM_REPLICATOR.
std::string forum_replicator_password();
// QV_ADMIN_PASSWORD: ADMIN of a new directory, and the server's own NET LOGON line.
std::string administrator_password();
// QV_FORUM_REPLICATOR_SECRET: the forum replicator's profile, when the cluster has no node name.
std::string forum_replicator_secret();

// The first use of a built-in value in a program run says so on the screen, naming the setting.

// 0, or 1 after a message for each setting that the directory could not take: a password has 1 to
// 15 characters, the profile's secret 1 to 64. Nothing is created before this has passed.
int check_installation_settings();

// Whether a text could be the profile's secret.
bool fits_profile_secret(const std::string& secret);

}  // namespace qv::installer
