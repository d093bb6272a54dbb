/* qv_commo: the log with its trace history, alarms, the process table, the server events and the
 * texts of status codes. The library is used by one thread of a process. */
#ifndef QUILLMARSH_COMMO_H
#define QUILLMARSH_COMMO_H

#include <quillmarsh/os.h>

QV_BEGIN_C

/* ---- The log. A NULL path is "qv.log" in the current directory. ---- */

typedef int log_class;
enum {
    LOG_CLASS_ANY = -1,
    LOG_CLASS_ERROR = 0,
    LOG_CLASS_TRACE = 1,
    LOG_CLASS_WARNING = 2,
    LOG_CLASS_INFO = 3,
    LOG_CLASS_EXCEPTION = 0x100 /* added to a class: the entry also raises an alarm */
};

enum { LOG_OK = 0, LOG_NOT_WRITTEN = 1, LOG_NO_OPEN_ENTRY = 3, LOG_WRITE_FAILED = 4 };

/* The header line of an entry; empty when the log was not written. */
typedef struct log_stamp {
    char text[80];
} log_stamp;

/* Starts an entry, and keeps other writers out until it is closed; one that is still open is given
 * up. A log that cannot be had in ten seconds is replaced by qv<process id>.log, whose headers name
 * the file instead of the process id. `stamp` may be NULL. LOG_OK or LOG_NOT_WRITTEN. */
int log_open_entry(const char* path, log_class entry_class, log_stamp* stamp);

/* The same; without `pid_form` the header names the file and no other file is tried. */
int log_open_entry_ex(const char* path, log_class entry_class, log_stamp* stamp, int pid_form);

/* A failed write closes the entry and raises an alarm. */
int log_put_text(const char* text);
int log_close_entry(void);

/* A whole entry. */
int log_entry(const char* path, log_class entry_class, const char* text, log_stamp* stamp);

/* The failing call's result in the upper half, the caller's module number in the lower. */
typedef uint32_t log_status_code;
#define LOG_STATUS_CODE(result, module) (((log_status_code)(result) << 16) + (module))

/* Writes an ERROR entry into qv.log: the trace history, the text and, unless it is 0, the code.
 * log_write takes "Error" for a text that is NULL or empty, and always answers 0. */
int log_write(const char* text, log_status_code code);
void log_write_entry(const char* text, log_status_code code);

/* The header of the last of those entries. */
const log_stamp* log_get_stamp(void);

/* The trace history is a small ring of recent items for each row. */
typedef int log_trace_row;
enum {
    LOG_TRACE_PROCESS = 0,
    LOG_TRACE_SESSION = 1,
    LOG_TRACE_COMMAND = 2,
    LOG_TRACE_ACTIVITY = 3,
    LOG_TRACE_ERROR = 4,
    LOG_TRACE_UNKNOWN = 5 /* also any other number */
};

/* LOG_TRACE_ERROR keeps a copy of the text. The other rows keep the pointer, so their texts must
 * stay valid. */
void log_trace(log_trace_row row, const char* text);

/* Frees the copies. */
void log_trace_free(void);

/* What to show for an item whose pointer was kept; NULL shows the text itself. */
typedef const char* (*trace_item_formatter)(const char* text);

/* Without a formatter such items show only their address. In any mode but LOG_OWN_ENTRY, log_write
 * adds to the entry that its caller has open. */
enum { LOG_OWN_ENTRY = -1 };
void log_set_formatter(trace_item_formatter formatter, int mode);

/* 1 when the header line is of that process type and class, each of which may be -1 for any; else
 * 0. The line's two '#' become blanks. */
int log_header_matches(int type, log_class entry_class, char* line);

/* Returns how many characters it took. */
typedef int (*log_output_fn)(const char* text, int length);

enum { LOG_READ_VERBATIM = -3 };
enum { LOG_READ_DONE = 0, LOG_READ_FAILED = 1, LOG_READ_REFUSED = 2 };

/* Hands over the matching entries, laid out for reading; with the type LOG_READ_VERBATIM, every
 * line as it is. *status is OS_ERR_FILE_NOT_FOUND, OS_ERR_NO_MEMORY or OS_FAILED with
 * LOG_READ_FAILED, and what the function took with LOG_READ_REFUSED. A verbatim read of a log that
 * cannot be opened sets the status but answers LOG_READ_DONE. */
int log_read(const char* path, int type, log_class entry_class, log_output_fn output, int* status);

/* Drops the older half of the entries, in one atomic step. A missing log is no failure. */
os_rc log_halve(const char* path);

/* ---- Alarms, in the table that the alarmer process creates and watches ---- */

enum { ALARM_TYPE_TEXT = 0, ALARM_TYPE_LAST = 6, ALARM_KEY_LENGTH = 64 };

/* A text alarm. The other types have layouts of their own in the same 279 bytes. */
typedef struct alarm_record {
    uint8_t type;
    uint8_t reserved;
    char computer_name[OS_COMPUTER_NAME_SIZE];
    char text[201];
    uint8_t rest[11];
} alarm_record;

enum { ALARM_TABLE_FULL = -1, ALARM_BAD_TYPE = -2, ALARM_NO_TABLE = -3, ALARM_TABLE_BUSY = -4 };

/* Adds a text alarm from this computer in place of all earlier ones; the result is alarm_add's. */
int log_raise_alarm(const char* text);

/* Adds an alarm in place of those like it, and wakes the alarmer. Without a sender, which only a
 * text alarm may leave empty, nothing happens. */
int alarm_add(const alarm_record* record, const char* sender);

/* Removes a sender's alarms of one type. OS_FAILED without a table, OS_ERR_TIMEOUT when busy. */
os_rc alarm_remove(int type, const char* sender);

/* The calls above attach the table when they need it; 0 or OS_FAILED. */
os_rc alarm_attach(void);

/* ---- The process table ---- */

typedef int32_t process_type;
enum {
    PROCESS_ANY_TYPE = -1,
    PROCESS_QVSTART = 0,
    PROCESS_SERVER = 1,
    PROCESS_DIRECTORY = 2,
    PROCESS_FREETEXT = 3,
    PROCESS_DIRECTORY_REPLICATOR = 4,
    PROCESS_FORUM_REPLICATOR = 5,
    PROCESS_DISTRIBUTOR = 6,
    PROCESS_MTA = 7,
    PROCESS_RTS = 8,
    PROCESS_FAX_CARD = 9,
    PROCESS_ALARMER = 10,
    PROCESS_MAIL = 11,
    PROCESS_X400GW = 12,
    PROCESS_SNADSGW = 13,
    PROCESS_FAXGW = 14,
    PROCESS_MEMOGW = 15,
    PROCESS_TELEXGW = 16,
    PROCESS_TELETEX = 17,
    PROCESS_FAX_QUEUE_RESET = 22,
    PROCESS_NETBCMD = 23,
    PROCESS_REMCMD = 24,
    PROCESS_SERVER_BOSS = 25,
    PROCESS_SERVER_WORKER = 26,
    PROCESS_DIRECTORY_BOSS = 27,
    PROCESS_DIRECTORY_WORKER = 28,
    PROCESS_STORAGE = 29,
    PROCESS_STORAGE_BOSS = 30,
    PROCESS_FORUM = 31,
    PROCESS_STORAGE_WORKER = 32,
    PROCESS_DUNVIK = 33,
    PROCESS_LIBRARY = 34
};

typedef int32_t process_state;
enum {
    PROCESS_NO_PROCESS = 0,
    PROCESS_STARTED = 1,
    PROCESS_INITIALIZING = 2,
    PROCESS_ACTIVE = 3,
    PROCESS_IDLE = 4,
    PROCESS_SHUTDOWN_PENDING = 5,
    PROCESS_SHUTTING_DOWN = 6,
    PROCESS_FAILURE = 7,
    PROCESS_ENDED = 8,
    PROCESS_EXECUTION_FAILURE = 9,
    PROCESS_END_OF_TABLE = 10
};

enum { PROCESS_STATE_TEXT_SIZE = 21 };

/* A slot of the shared segment "process". Entry 0 is the starter's. */
typedef struct process_entry {
    os_pid pid;
    char program[13];
    char arguments[401];
    uint8_t reserved1[2];
    process_type type;
    process_state state;
    os_exact_datetime state_time;
    int32_t exec_option; /* the priority that the program is started with */
    char state_text[PROCESS_STATE_TEXT_SIZE];
    uint8_t reserved2[3];
    int32_t last_progress;
    int32_t progress;
    uint32_t progress_callback; /* not 0 when the owner has one */
} process_entry;

typedef struct process_list_item {
    process_type type;
    process_state state;
    os_exact_datetime state_time;
    char state_text[PROCESS_STATE_TEXT_SIZE];
} process_list_item;

/* The starter's call: makes a table of `entries` and enters the caller. OS_FAILED when there is one
 * that the caller has not attached. */
os_rc process_table_create(int32_t entries);

/* A started process's call: after five seconds, in which the starter enters it, it takes its entry
 * and becomes INITIALIZING. Having no entry is no failure; having no table is OS_FAILED. */
os_rc process_attach(os_shutdown_fn on_shutdown);

/* 1 or 0. */
int process_table_exists(void);

/* Enters a process; OS_FAILED, and a log entry, without a table or a free slot. */
os_rc create_new_entry(os_pid pid, process_state state, const char* program, const char* arguments,
                       int32_t exec_option, process_type type);

/* Starts a program, detached, and enters it: as EXECUTION FAILURE, with *pid 0, if that fails. */
os_rc process_start(const char* program, const char* arguments, int32_t exec_option,
                    process_type type, os_pid* pid);

/* The owner's report. FAILURE and ENDED end the process with exit code 1 and 0. ACTIVE and IDLE end
 * it, after its shutdown callback, when a shutdown is pending. A report that changes nothing, being
 * of another state or of a process without an entry, answers the state. */
int process_report_state(process_state state, const char* text);

/* For a caller that holds the table's lock. A NULL text leaves the old one. */
void process_set_state(process_entry* entry, process_state state, const char* text);

/* The owner's callback hears, at its next report, of a value that another process has set. Both
 * answer 1, or 0 without an entry or a callback. */
typedef void (*process_progress_fn)(int32_t value);
int process_set_progress_callback(int32_t value, process_progress_fn callback);
int process_set_progress(os_pid pid, int32_t value);

/* The next seven calls work on the table that the caller has created or attached, and all but
 * process_kill_starter leave entry 0 out. */

/* Stops `count` processes (-1: all) of the type: an idle one at once, a busy one at its next
 * report. 0, PROCESS_NONE_FOUND, or OS_FAILED without a table. */
enum { PROCESS_NONE_FOUND = 184 };
os_rc process_stop(process_type type, int32_t count);

void process_kill_all(void);
void process_kill_starter(void);

/* 1 when a process is between INITIALIZING and SHUTDOWN PENDING or, if asked, SHUTTING DOWN. Dead
 * ones met on the way become FAILURE. */
int process_any_running(int also_shutting_down);

/* Start again what has failed or ended; the first error, or OS_FAILED without a table. */
os_rc process_restart_failed(int leave_ended);
os_rc process_restart_type(process_type type);

/* Dead processes become FAILURE. The count of such entries, with the first one's type name. */
int process_check_failed(char* type_name, int32_t length);

/* Calls the function, under the table's lock, with each entry that is in use. */
os_rc process_for_each(void (*visit)(process_entry* entry));

/* The entries in use among the first `count` slots, then the network and remote command processes.
 * A process that has died shows as FAILURE. */
os_rc process_list(process_list_item* items, int32_t count, int32_t* listed);

/* Whether the suite runs: 1 or 0. */
int process_any_listed(void);

/* The first type of that name, in any case; PROCESS_ANY_TYPE when there is none. */
process_type process_type_by_name(const char* name);

/* Return the name, "" for a number that has none. A buffer, which may be NULL, gets `length` bytes:
 * the name, padded with NULs or cut. */
const char* process_type_name(process_type type, char* buffer, int32_t length);
const char* process_state_name(process_state state, char* buffer, int32_t length);
const char* process_own_type_name(char* buffer, int32_t length);

/* The type of a process without an entry; at first PROCESS_QVSTART. */
void process_set_default_type(process_type type);

/* ---- The events by which server processes wake each other. Each call answers 0 or OS_FAILED. */

typedef int server_event_index;
enum {
    SERVER_EVENT_GATEWAY = 0, /* the first of ten */
    SERVER_EVENT_MTA = 10,
    SERVER_EVENT_RTS = 11,
    SERVER_EVENT_DISTRIBUTOR = 12,
    SERVER_EVENT_DIRECTORY_REPLICATOR = 13,
    SERVER_EVENT_FORUM_REPLICATOR = 14,
    SERVER_EVENT_ALARMER = 15,
    SERVER_EVENT_SHUTDOWN = 16,
    SERVER_EVENT_FREETEXT = 17,
    SERVER_EVENT_STORAGE = 18,
    SERVER_EVENT_COUNT = 19
};

/* Opens those that are not open yet, and resets them. */
int server_event_open_all(void);

/* Opens one as it is. */
int server_event_open(server_event_index index);
int server_event_set(server_event_index index);

/* Consumes the signal; also answers SERVER_EVENT_TIMEOUT. */
enum { SERVER_EVENT_TIMEOUT = 1 };
int server_event_wait(server_event_index index, int32_t seconds);

/* Signals it a last time. */
int server_event_close(server_event_index index);

/* ---- Status texts. A buffer has ERROR_TEXT_SIZE bytes, and is what the call returns. ---- */

enum { ERROR_TEXT_SIZE = 256 };

typedef int error_source;
enum {
    ERROR_SOURCE_OS = 0,
    ERROR_SOURCE_TRANSPORT = 1,
    ERROR_SOURCE_DATABASE = 3,
    ERROR_SOURCE_API_SESSION = 7,
    ERROR_SOURCE_API_DIRECTORY = 8,
    ERROR_SOURCE_API_LIBRARY = 9,
    ERROR_SOURCE_API_MAIL = 10,
    ERROR_SOURCE_API_CALENDAR = 11,
    ERROR_SOURCE_API_SYSTEM = 12,
    ERROR_SOURCE_API_GENERAL = 13
};

/* The text of any status, in a buffer that the next call overwrites or in the caller's. */
const char* error_text(error_source source, int32_t code, int32_t detail);
char* error_text_into(error_source source, int32_t code, int32_t detail, char* buffer);

/* The same by family. Codes pass through the layers unchanged, so each of the first five also knows
 * those that it may have been handed. */
char* os_error_text(int32_t code, char* buffer);
char* transport_error_text(int32_t code, char* buffer);
char* database_error_text(int32_t code, char* buffer);
char* objix_error_text(int32_t code, char* buffer);
char* objst_error_text(int32_t code, char* buffer);
char* datacomm_error_text(int32_t status, char* buffer);
char* api_subsystem_error_text(error_source source, int32_t code, int32_t detail, char* buffer);
char* api_error_text(int32_t code, int32_t detail, char* buffer);

/* The name of a data-container status; NULL when it has none. */
const char* datacomm_status_name(int32_t status);

QV_END_C

#endif
