// The directory steps of a run: a new directory on the first server of a cluster, the cluster and
// server read at the start, both brought up to date after an installation or a removal, and the
// system users and the forum replicator's profile. Each opens the directory connection for itself,
// and answers 1, with no message of its own, when it cannot.
#pragma once

#include <string_view>

#include "installer/directory/records.h"

namespace qv::installer {

int dir_step_initialise();
int dir_step_modify();
// The first flag says that no service is left on the server; the second that only its directory.
int dir_step_modify_removal(bool& last_service, bool& directory_only);

// Publishes the cluster's level, server count and organisation, and this server's words.
int dir_read_cluster_and_server();

int dir_new_directory();
// 0, or 1 or -1 after a message.
int dir_update_on_install();
int dir_update_on_removal(bool& last_service, bool& directory_only);

// Takes a new server's object out of another server's directory again, and lowers the cluster's
// counts that its installation raised, after the run failed: 0, or 1 after a message.
int dir_undo_join();

// Offers the record's description until the administrator answers with something but Esc.
void dir_ask_server_description(dir_server& server);

int dir_create_system_users();
int dir_delete_system_users();
int dir_create_forum_replicator(const dir_object_id& cluster_id, std::string_view node_name);
int dir_delete_forum_replicator(const dir_object_id& cluster_id);

// The server of that name, which must run VexaMail; 1 after the message when it does not.
int dir_find_mail_server(std::string_view server_name, std::string_view message,
                         dir_object_id& server_id);

// The X.400 organisation into every local user.
int dir_update_local_users();

}  // namespace qv::installer
