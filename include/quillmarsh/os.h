/* qv_os: files, paths, time, semaphores, shared memory, processes, services and serial ports.
 *
 * Paths are the machine's: drive letters, `\` and `/` alike, names without regard to case. A call
 * that returns os_rc answers 0 or the platform's error number, unless its comment says more. A text
 * beyond a stated limit is refused, never cut: with OS_ERR_PATH_TOO_LONG where the call has an
 * os_rc. The library is used by one thread of a process.
 */
#ifndef QUILLMARSH_OS_H
#define QUILLMARSH_OS_H

#include <quillmarsh/os_error.h>

QV_BEGIN_C

/* An open file, semaphore or serial port; the caller closes it with the matching call. */
typedef int32_t os_handle;
enum { OS_NO_HANDLE = -1 };

/* A process id; 0 is none. */
typedef uint32_t os_pid;

/* ---- Dates and times. All are local time; the year is century * 100 + year. ---- */

typedef struct os_date {
    uint8_t century, year, month, day;
} os_date;

typedef struct os_time {
    uint8_t hour, minute;
} os_time;

typedef struct os_exact_time {
    uint8_t hour, minute, second, hundredths;
} os_exact_time;

typedef struct os_datetime {
    os_date date;
    os_time time;
} os_datetime;

typedef struct os_exact_datetime {
    os_date date;
    os_exact_time time;
} os_exact_datetime;

/* Room for the texts below, with their NUL. */
enum { OS_DATE_TEXT_SIZE = 11, OS_TIME_TEXT_SIZE = 6, OS_DATETIME_TEXT_SIZE = 17 };

void OS_get_date(os_date* date);
void OS_get_time(os_time* time);
void OS_get_exact_time(os_exact_time* time);
void OS_get_datetime(os_datetime* now);
void OS_get_exact_datetime(os_exact_datetime* now);

/* Suspends the calling thread; 0 seconds only gives up the processor. */
void OS_sleep(uint32_t seconds);

/* Write the text in the locale's order and with its separators. The first two return its length,
 * the third 0. A number too large for its digits keeps the last ones. */
int OS_date_to_str(const os_date* date, char* text);
int OS_time_to_str(const os_time* time, char* text);
int OS_datetime_to_str(const os_datetime* when, char* text);

/* Read such texts. What cannot be read becomes 0; a two-digit year stays in century 0. */
void OS_str_to_date(const char* text, os_date* date);
void OS_str_to_time(const char* text, os_time* time);
void OS_str_to_datetime(const char* text, os_datetime* when);

/* The last-write time of a file; of the first match, when the path holds wildcards. */
os_rc OS_get_filedate(const char* path, os_datetime* when);
os_rc OS_set_filedate(const char* path, const os_datetime* when);

/* Seconds that local standard time is ahead of GMT; daylight saving is not counted. */
int32_t OS_get_gmt_diff(void);

/* The locale's country code, such as 46; 0 when it cannot be read. */
int32_t OS_get_countrycode(void);

/* ---- Files ---- */

/* One access, one sharing mode and any hints. */
typedef uint32_t os_open_flags;
enum {
    OS_OPEN_READ_WRITE = 0x0,
    OS_OPEN_WRITE_ONLY = 0x1,
    OS_OPEN_READ_ONLY = 0x2,

    OS_SHARE_NONE = 0x10, /* also when no sharing mode is given */
    OS_SHARE_READ = 0x20,
    OS_SHARE_WRITE = 0x30,
    OS_SHARE_ALL = 0x40,
    OS_SHARE_MASK = 0xF0,

    OS_OPEN_RANDOM_ACCESS = 0x100,
    OS_OPEN_UNBUFFERED = 0x200 /* OS_create_file only: writes go straight to the disk */
};

enum { OS_SEEK_START = 0, OS_SEEK_CURRENT = 1, OS_SEEK_END = 2 };

/* The longest path that directory creation, path analysis and the wildcard copy take. */
enum { OS_MAX_PATH_LENGTH = 131, OS_PATH_SIZE = OS_MAX_PATH_LENGTH + 1 };

/* Creates a new file (OS_ERR_FILE_EXISTS when there is one) of `size` bytes, positioned at 0.
 * *handle is OS_NO_HANDLE when the file was not created, and open when only its sizing failed. */
os_rc OS_create_file(const char* path, os_handle* handle, uint32_t size, os_open_flags flags);

/* Opens a file, which is created when it is missing and `create` is not 0. *handle is OS_NO_HANDLE
 * on failure: OS_ERR_SHARING_VIOLATION when another opener's mode stands against this one. */
os_rc OS_open_file(const char* path, os_handle* handle, os_open_flags flags, uint32_t reserved,
                   int create);
os_rc OS_close_file(os_handle handle);

/* *done is 0 at the end of the file. */
os_rc OS_read_file(os_handle handle, void* buffer, int32_t count, uint32_t* done);

/* OS_ERR_DISK_FULL, with what was written in *done, when not all of it fits. */
os_rc OS_write_file(os_handle handle, const void* buffer, uint32_t count, uint32_t* done);

/* *position is the new position, or 0xFFFFFFFF on failure. */
os_rc OS_seek_file(os_handle handle, int32_t distance, int method, uint32_t* position);

/* Ends the file at `size` and keeps the position. */
os_rc OS_set_file_size(os_handle handle, int32_t size);

/* The low 32 bits of the size. */
os_rc OS_get_file_size(os_handle handle, uint32_t* size);

/* Returns when what was written is on the disk. */
os_rc OS_flush_file_buffers(os_handle handle);

/* Makes sure that the process may hold 64 files; returns 0. */
os_rc OS_maximize_file_handles(void);

/* An open file can be neither deleted nor renamed, and a new name must be free. */
os_rc OS_delete_file(const char* path);
os_rc OS_rename_file(const char* from, const char* to);
os_rc OS_move_file(const char* from, const char* to);

/* Copies one file over any that has the target's name. A failure leaves the target as it was. */
os_rc OS_copy_file(const char* source, const char* target);

/* Told each step of OS_copy_files and OS_remove_dir_tree; `names` ends with NULL. */
typedef int (*os_notify_fn)(int failed, int quiet, int kind, const char* const* names);
enum {
    OS_NOTIFY_EMPTYING_DIRECTORY = 1,
    OS_NOTIFY_CANNOT_REMOVE_DIRECTORY = 2,
    OS_NOTIFY_DELETING_FILE = 3,
    OS_NOTIFY_CANNOT_DELETE_FILE = 4,
    OS_NOTIFY_COPYING = 5, /* this kind and those below name the source and the target */
    OS_NOTIFY_CANNOT_OPEN_SOURCE = 6,
    OS_NOTIFY_CANNOT_OPEN_TARGET = 7,
    OS_NOTIFY_CANNOT_REMOVE_PARTIAL_COPY = 8,
    OS_NOTIFY_CANNOT_COPY = 9
};

/* The callback's answers to a failed copy; any other goes on with the next file. */
enum { OS_ANSWER_GO_ON = 0, OS_ANSWER_RETRY = 1, OS_ANSWER_STOP = 4 };

/* Copies the files that match `source` into a directory, or to names made from a pattern. Without
 * a callback the first failure ends the call. No match is no failure. */
os_rc OS_copy_files(const char* source, const char* target, os_notify_fn notify);

/* ---- Directories ---- */

enum {
    OS_ATTR_READ_ONLY = 0x01,
    OS_ATTR_HIDDEN = 0x02,
    OS_ATTR_DIRECTORY = 0x10,
    OS_ATTR_ARCHIVE = 0x20, /* every file has it */
    OS_ATTR_NORMAL = 0x80
};

enum { OS_ENTRY_NAME_SIZE = 13 };

/* One directory search, and the entry that it found last. */
typedef struct os_dir_entry {
    char name[OS_ENTRY_NAME_SIZE]; /* cut to fit; it has a NUL only when it is shorter */
    uint32_t attributes;
    uint32_t mask;
    os_datetime last_write;
    uint32_t size;
    os_handle search; /* OS_NO_HANDLE when no search is open */
} os_dir_entry;

/* Creates the directory with any missing parents; one that exists is a success. */
os_rc OS_create_dir(const char* path);

/* Removes an empty directory. */
os_rc OS_remove_dir(const char* path);

/* Removes a directory (at most 124 characters; 128 for those in it) with all it holds, except names
 * that begin with a dot. It goes on after a failure. A link is removed, not followed. */
os_rc OS_remove_dir_tree(const char* path, os_notify_fn notify);

/* OS_FAILED when the path is no directory. */
os_rc OS_hide_directory(const char* path);

/* 1 or 0. */
int OS_is_dir(const char* path);

/* Find the entries that match the pattern (NULL: all) and have an attribute in `mask`.
 * OS_ERR_NO_MORE_FILES ends the search; one given up before that is cancelled. Going on with a
 * search that has ended answers OS_ERR_INVALID_FUNCTION. */
os_rc OS_dir_find_first(const char* pattern, uint32_t mask, os_dir_entry* entry);
os_rc OS_dir_find_next(os_dir_entry* entry);
os_rc OS_dir_find_cancel(os_dir_entry* entry);

/* ---- Paths and drives ---- */

/* Splits a path into its parts, or joins the parts into `path` (OS_PATH_SIZE bytes) when that is
 * empty. Any part may be NULL. A part that the path lacks may be left as it was, so clear them
 * first. An over-long path writes nothing. */
void OS_analyze_path(char* path, char* drive, char* directory, char* name, char* extension);

/* Writes "C:" or the like, 3 bytes. */
os_rc OS_get_current_disk(char* drive);

/* Makes the drive with that first letter current, in its own current directory. */
os_rc OS_set_current_disk(const char* drive);

/* Changes drive and directory; NULL and "" do nothing. */
os_rc OS_goto_directory(const char* path);

/* Changes a drive's directory but never the current drive; 0 or OS_FAILED. */
os_rc OS_chdir(const char* path);

/* Of the current drive: at most 0xFFFFFFFF, and 0 when it cannot be asked. */
uint32_t OS_get_free_disk_space(void);

/* Of the current drive; 4096 when it cannot be asked. */
uint32_t OS_get_disk_alloc_unit_size(void);

/* The current drive's label, cut to OS_ENTRY_NAME_SIZE bytes. */
os_rc OS_get_volume(char* label);

/* The same of any drive: 0, leaving `label` alone when there is none, or 1 on failure. */
int OS_get_disk_label(char* label, const char* drive);

/* The running program's directory with its last `\`: 1, or 0 when it is unknown or too long. */
int OS_get_program_dir(char* buffer, uint32_t size);

/* The path (OS_PATH_SIZE bytes) of the first file in the directory whose name begins with `prefix`
 * and has the extension (NULL: any): 0, or 1 when there is none. */
int OS_prefix_file(char* path, const char* directory, char prefix, const char* extension);

/* Room for a unique path with its NUL. */
enum { OS_UNIQUE_PATH_SIZE = 64 };

/* Creates an empty file whose name is `prefix` and seven characters coded from the time, and
 * returns `path` with its path, or NULL. Directory and extension (at most 6 characters) may be
 * NULL. With `keep_open`, *handle is the file, open for reading and writing and not shared. The
 * file is for its owner alone, as the host's temporary files are. */
char* OS_make_and_open_temp_file(char* path, const char* directory, char prefix,
                                 const char* extension, os_handle* handle, int keep_open);

/* The same, closed: the empty file keeps the name taken. */
char* OS_uniq_name(char* path, const char* directory, char prefix, const char* extension);

/* Renames a file so that its name begins with `prefix`, or to a new time-coded name when that
 * fails: 1 with the new path in `new_path` (may be NULL), or 0. */
int OS_untemp(char* new_path, const char* path, char prefix);

/* ---- Semaphores and segments. They last as long as some process holds them. ---- */

enum { OS_MAX_SEMAPHORE_NAME = 124, OS_MAX_SEGMENT_NAME = 118, OS_WAIT_FOREVER = -1 };

/* Opens the named semaphore, creating it free; NULL makes a private one. */
os_rc OS_open_semaphore(const char* name, os_handle* handle);
os_rc OS_close_semaphore(os_handle handle);

/* Take without waiting, and make free. Whichever process took it last holds it, until anyone makes
 * it free. */
os_rc OS_set_semaphore(os_handle handle);
os_rc OS_clear_semaphore(os_handle handle);

/* Wait until it is free: the first takes it, the second leaves it free. One whose holder has ended
 * counts as free within about a second, whatever that holder left half done. 0, OS_ERR_TIMEOUT, or
 * OS_FAILED for a bad handle. */
os_rc OS_request_semaphore(os_handle handle, int32_t seconds);
os_rc OS_wait_semaphore(os_handle handle, int32_t seconds);

/* A new shared segment of zeros; NULL when the name is taken or the process holds 256. */
void* OS_create_segment(const char* name, uint32_t size);

/* A view of an existing one, or NULL. */
void* OS_get_segment(const char* name);

/* Gives up a view; OS_FAILED for an address that is none. */
os_rc OS_free_segment(void* base);

/* A block of zeros on the heap, or NULL. */
void* OS_create_private_segment(uint32_t size);
os_rc OS_free_private_segment(void* block);

/* The number of views and private segments that the process holds. */
int32_t OS_dump_allocs(void);

/* Sets a flag that nothing reads. */
void OS_set_mem_debug(void);

/* ---- Processes ---- */

/* Any other mode is OS_EXEC_SAME_CONSOLE. */
typedef int os_exec_mode;
enum {
    OS_EXEC_WAIT = 0, /* keeps the exit code for OS_get_exit_status */
    OS_EXEC_DETACHED = 1,
    OS_EXEC_SAME_CONSOLE = 2,
    OS_EXEC_BACKGROUND = 4, /* the same as detached */
    OS_EXEC_NEW_CONSOLE = 8
};

enum { OS_PRIORITY_HIGH = 0, OS_PRIORITY_NORMAL = 1, OS_PRIORITY_IDLE = 2 };
enum { OS_MAX_COMMAND_LINE = 429, OS_COMPUTER_NAME_SIZE = 65 };

/* Runs on a thread of its own while the main thread is in any state, and must not wait for it. */
typedef void (*os_shutdown_fn)(void);

/* Starts a program file, which is not searched for. `arguments` may be NULL; `environment` is NULL
 * or "NAME=value" texts followed by an empty one. *pid is written only on success. */
os_rc OS_exec_process(const char* program, const char* arguments, os_pid* pid, os_exec_mode mode,
                      int priority, const char* environment);

/* The exit code kept by the last OS_EXEC_WAIT start or OS_wait_process_termination. */
uint32_t OS_get_exit_status(void);
os_rc OS_wait_process_termination(os_pid pid);

/* 0 while the process lives. This call and the next answer OS_FAILED for pid 0. */
os_rc OS_check_process(os_pid pid);

/* Ends the process with exit code 0; a failure is not reported. */
os_rc OS_kill_process(os_pid pid);

os_pid OS_get_my_pid(void);

/* Ends the process at once, without the run-time library's clean-up. */
__attribute__((noreturn)) void OS_exit(uint32_t code);

/* From now on OS_send_shutdown_signal, and every console event but a log-off, calls the callback
 * and ends this process with exit code 0. NULL does nothing. */
os_rc OS_set_shutdown_signal_handler(os_shutdown_fn callback);

/* OS_ERR_FILE_NOT_FOUND when the process has no shutdown handler; OS_FAILED for pid 0. */
os_rc OS_send_shutdown_signal(os_pid pid);

/* From now on every console event calls the callback and ends this process with exit code 0. */
os_rc OS_set_signal_handler(os_shutdown_fn callback);

/* The process ignores Ctrl+C from now on. */
os_rc OS_ignore_interrupts(void);

/* Writes OS_COMPUTER_NAME_SIZE bytes, padded with NULs. */
os_rc OS_get_my_computer_name(char* name);

/* 1 when the computer name can be read, else 0. */
int OS_network_functioning(void);

/* ---- Services ---- */

enum {
    OS_SERVICE_STOPPED = 1,
    OS_SERVICE_START_PENDING = 2,
    OS_SERVICE_STOP_PENDING = 3,
    OS_SERVICE_RUNNING = 4,
    OS_SERVICE_CONTINUE_PENDING = 5,
    OS_SERVICE_PAUSE_PENDING = 6,
    OS_SERVICE_PAUSED = 7
};

enum {
    OS_SERVICE_CONTROL_STOP = 1,
    OS_SERVICE_CONTROL_PAUSE = 2,
    OS_SERVICE_CONTROL_CONTINUE = 3,
    OS_SERVICE_CONTROL_INTERROGATE = 4,
    OS_SERVICE_CONTROL_FIRST_OWN = 128, /* a service's own controls */
    OS_SERVICE_CONTROL_LAST_OWN = 255
};

enum { OS_SERVICE_ACCEPTS_STOP = 0x1, OS_SERVICE_ACCEPTS_PAUSE = 0x2 };
enum { OS_SERVICE_OWN_PROCESS = 0x10 };

typedef struct os_service_status {
    uint32_t type;
    uint32_t state;
    uint32_t controls_accepted;
    uint32_t exit_code;
    uint32_t specific_exit_code;
    uint32_t check_point;
    uint32_t wait_hint; /* milliseconds */
} os_service_status;

/* Start or stop a service and wait as long as it makes progress; starting prints a dot for each
 * wait. 0 does not say that the state was reached: query it. */
os_rc OS_start_service(const char* name, const char* const* arguments, uint32_t count);
os_rc OS_stop_service(const char* name);

os_rc OS_control_service(const char* name, uint32_t control);
os_rc OS_query_service_status(const char* name, os_service_status* status);

/* ---- Serial ports. The line is up while DSR and carrier detect are on. ---- */

enum { COM_PARITY_NONE, COM_PARITY_ODD, COM_PARITY_EVEN, COM_PARITY_MARK, COM_PARITY_SPACE };

/* Any higher number is COM_HANDSHAKE_CTS. */
enum { COM_HANDSHAKE_XON_XOFF, COM_HANDSHAKE_RTS_CTS, COM_HANDSHAKE_DTR_CTS, COM_HANDSHAKE_CTS };

/* Opens a port such as "COM1" for this caller alone; *handle is OS_NO_HANDLE on failure. */
os_rc COM_open(const char* port, uint32_t baud_rate, uint8_t byte_size, uint8_t parity,
               uint8_t stop_bits, uint32_t handshake, os_handle* handle);

/* Drops DTR and closes the port. */
os_rc COM_close(os_handle handle);

/* Writes all of it, unless the port stops taking bytes: then OS_FAILED when the line is down, and
 * otherwise the waiting input is read away and the result is 0 with the count so far. */
os_rc COM_write(os_handle handle, const void* data, int32_t count, uint32_t* done);

/* Waits for at least one byte; OS_FAILED when the line goes down first. */
os_rc COM_read(os_handle handle, void* buffer, int32_t count, uint32_t* done);

/* 1 when the line is up, and when input is waiting; else 0. */
int COM_check_line(os_handle handle);
int COM_check_inqueue(os_handle handle);

/* Reads away the waiting input. */
os_rc COM_flush_inqueue(os_handle handle);

/* Reads a line up to a carriage return, with backspace editing: its length, or -1. */
int COM_gets(os_handle handle, char* buffer, int32_t size, int echo);

/* Writes a text: the count written, or -1. */
int COM_puts(os_handle handle, const char* text);

/* Transfer a file (a name of at most 37 characters to send, 36 to receive) with KERMIT.EXE from
 * `kermit_directory`, which is empty or ends with a separator. The result is that program's exit
 * code or the error of its start; OS_ERR_FILE_NOT_FOUND for an empty name. */
os_rc COM_send_file(os_handle handle, const char* file, const char* kermit_directory);
os_rc COM_receive_file(os_handle handle, const char* file, const char* kermit_directory);

/* ---- Calls that have no function on this platform. They ignore any arguments, and those with a
 * result return 0, except _heapchk, which returns OS_HEAP_IN_ORDER. ---- */

enum { OS_HEAP_IN_ORDER = -2 };

void COMM_set_forever_timeouts();
void COMM_init_module();
void COMM_set_trace();
void COMM_close_module();
void COMM_init();
void COMM_reset();
int COMM_wait_connect();
int COMM_connect();
int COMM_read();
int COMM_write();
int COMM_close();
int COMM_get_used_buffers();
int _heapchk();
void _heapcln();
void _heapstat();
void _heap_set_trace();
int OS_check_fax_card_status();
int OS_set_fax_card_status();
os_rc OS_dup_file_handle();
os_rc OS_label_disk(const char* label, const char* drive);

QV_END_C

#endif
