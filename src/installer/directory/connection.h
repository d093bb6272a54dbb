// The installer's one conversation with the directory server, which it starts when the directory
// lives on this server.
#pragma once

#include <quillmarsh/commo.h>

#include "common/ini/qvini_records.h"
#include "installer/directory/client.h"

namespace qv::installer {

// Begins a run: the connection reads `server`, which stays the caller's, whenever it opens, and the
// first one announces itself.
void dir_begin_run(const common::qvini_qvserver& server, bool on_netware);

// 0; -1 when the server does not answer; 1 when the local server cannot be started.
int dir_open_connection();
int dir_close_connection(bool stop_local_server);

// Opens the connection unless it is open: 0, or 2.
int dir_connection(dir_conversation& conversation);
void dir_release_connection();

// Shows the caller's text and that of the status as an error.
void inst_report_error(std::string_view text, error_source source, dir_status status);

}  // namespace qv::installer
