// The installer's one conversation with the directory server, which it starts when the directory
// lives on this server.
#pragma once

#include <quillmarsh/commo.h>

#include "common/ini/qvini_records.h"
#include "installer/directory/client.h"
#include "installer/directory/options.h"

namespace qv::installer {

// Begins a run: the connection reads `server`, which stays the caller's, whenever it opens, and the
// first one announces itself.
void dir_begin_run(const common::qvini_qvserver& server, bool on_netware);

// 0; -1 when the server does not answer; 1 when the local server cannot be started.
int dir_open_connection();
// With `stop_local_server` also stops the local directory server, and answers how that went.
int dir_close_connection(bool stop_local_server);

// Opens the connection unless it is open: 0, or 2.
int dir_connection(dir_conversation& conversation);
void dir_release_connection();

// An entry source that has no entries.
int dir_no_entries(dir_link_entry& entry);

// Shows the caller's text and that of the status as an error.
void inst_report_error(std::string_view text, error_source source, dir_status status);

// The local directory server, and the directory database that the installer holds open while it
// runs: 0, or 1 when either cannot be had.
int tamrend_start_local();
int tamrend_stop_local();

// Whether what answers to this server's name is the local directory server that was started. It
// is once that process, which takes the name before anything else, listens for its shutdown signal:
// a named object of this machine, which no other computer can put there. A server that has ended
// is shown with the reason. A server that does not stop is ended by force.
enum class local_server_check { serving, starting, ended };
local_server_check tamrend_check_local();

// Whether the last stop found the directory database broken, or could not close it whole, and put
// back the copy of its files from before the run; the run's changes to the directory are then gone.
bool tamrend_database_restored();

// Ends a run with the local directory server stopped: the copy of the directory's files from before
// the run goes, and with `keep_changes` false it first takes the files' place. 0, or 1 when the
// copy could not be put back (it then stays for the next run). Nothing while the server runs. The
// next run starts with tamrend_database_restored() false.
int tamrend_end_run(bool keep_changes);

// After a run that committed and then died: the copy of the directory's files that it kept goes,
// unless the files no longer open; then it takes their place.
void tamrend_settle_database(std::string_view database_disk);

// After a run that died: the copy of the directory's files that it kept, on that database drive,
// takes their place. False when that cannot be done, or not while another process holds them.
bool tamrend_put_back_database(std::string_view database_disk);

// What the connection was given by dir_begin_run; null before.
const common::qvini_qvserver* dir_server_settings();
bool dir_on_netware();

// The program that serves the directory, and the seconds that its start and stop are given.
inline constexpr const char* tamrend_program = "tamrend.exe";
inline constexpr std::uint32_t tamrend_start_seconds = 10, tamrend_stop_seconds = 10;
inline constexpr int tamrend_stop_checks = 20;
inline constexpr std::uint32_t tamrend_check_seconds = 3;
// The exit code of a directory server that could not take its network name because another
// computer has it.
inline constexpr std::uint32_t tamrend_exit_name_taken = OS_ERR_DUPLICATE_NAME;

}  // namespace qv::installer
