// tamrend.exe, the directory server. Started by the installer it joins the directory database that
// the installer holds open, and ends on its shutdown signal or when the installer is gone; started
// by hand it opens the database itself.
//
// A name can be listened on by one process only, so this process takes it first and then forks a
// few acceptors, which share it. An acceptor binds each caller and forks a process that joins the
// database and serves that conversation alone, so that a client that has connected and then says
// nothing holds up nobody; the transport hands over only callers that have sent something. The
// acceptors are made before anything else is opened, so that the servers they fork join the
// database on their own. They accept nobody until this process listens for its shutdown signal: a
// client that has had an answer may stop the server, and a signal sent before anybody listens for
// it is lost.
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <quillmarsh/appc.h>
#include <quillmarsh/cmdif.h>
#include <quillmarsh/commo.h>
#include <quillmarsh/dc_appc.h>
#include <quillmarsh/ses.h>

#include "base/text.h"
#include "commands.h"
#include "database.h"
#include "installer/directory/connection.h"
#include "installer/directory/options.h"
#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace {

using namespace qv;

constexpr std::int32_t directory_service = 2;
constexpr std::int32_t transport_number = 1;  // that of APPC_KIND_TRANSPORT_1
// The receive time-out that APPC gives the connections of this listen argument.
constexpr std::int32_t connection_seconds = 480;
constexpr std::int32_t attach_wait_seconds = 2;
constexpr int worker_count = 4;
constexpr int stop_wait_tenths = 300;

constexpr int name_tries = 300;
constexpr int exit_name_taken = int(installer::tamrend_exit_name_taken);

std::vector<pid_t> workers;
pid_t master_of_worker = 0;
// Closed by the master once it can be stopped; until then the workers wait on the other end.
int ready[2] = {-1, -1};
constexpr char opened_by_hand = 'h', opened_by_installer = 'i';
// The session that an acceptor has bound, for the process that serves it.
std::int32_t bound_session = -1;

std::int32_t take_bound_session(std::int32_t* binding) {
    return dc_appc_register(DC_APPC_RECEIVE, std::exchange(bound_session, -1), binding);
}

// Takes the name, which a server of this machine that is ending may still hold for a moment; a
// client that calls meanwhile is attached, into `taken`, and bound by the first worker. 0, or why
// the name cannot be had: OS_ERR_DUPLICATE_NAME when another computer has it.
std::int32_t take_name(std::int32_t& taken) {
    std::int32_t result = SES_OK, detail = 0;
    for (int tries = 0; tries < name_tries; ++tries) {
        taken = -1;
        result = SES_wait_attach(transport_number, directory_service, attach_wait_seconds,
                                 connection_seconds, 0, &taken, &detail);
        if (result == SES_OK)
            return 0;
        taken = -1;
        if (result == SES_NO_CALLER)
            return 0;
        if (detail == OS_ERR_DUPLICATE_NAME)
            break;
        platform::sleep(platform::milliseconds(200));
    }
    return detail != 0 ? detail : result;
}

// Lets go of this process's copy of a session's connection, without a word to the client.
void let_go(std::int32_t session) {
    std::int32_t detail = 0;
    if (session >= 0)
        SES_deallocate(session, SES_END_CLOSE, &detail);
}

// A shutdown lets the command in hand end first. Without its master, a worker must not keep the
// database or the name from a server that starts in its place: all it did is saved, so it ends at
// once, without the waits of an orderly end.
void stop_worker() {
    directory::stopping = true;
    for (int waited = 0; directory::command_busy && waited < stop_wait_tenths; ++waited)
        platform::sleep(platform::milliseconds(100));
    if (::getppid() != master_of_worker)
        std::_Exit(0);
}

// The shutdown callback ends the process on a thread of its own, and the main thread must not end
// it meanwhile: the process's state would be gone under the callback's feet.
[[noreturn]] void wait_for_the_end() {
    for (;;)
        platform::sleep(platform::milliseconds(1000));
}

// On the console and in qv.log.
void report(const std::string& text) {
    std::fprintf(stderr, "tamrend: %s\n", text.c_str());
    log_write(("tamrend: " + text).c_str(), 0);
}

// The master's database, which its main thread checks and the end closes, never both at once.
directory::database* master_database = nullptr;
std::mutex master_database_use;

// Run by the shutdown callback (the shutdown signal, Ctrl+C), or by the main thread at any other
// end; whichever comes second leaves the ending to the first. Once the workers are gone, what they
// changed is saved and the database closed, so that it opens again as it was left.
void stop_master() {
    static std::atomic_flag begun;
    if (begun.test_and_set())
        wait_for_the_end();
    directory::stopping = true;
    for (const pid_t worker : workers)
        ::kill(worker, SIGTERM);
    // The workers end at once; the servers they leave end with the command in hand.
    for (int waited = 0; waited < stop_wait_tenths; ++waited) {
        pid_t ended = 0;
        while ((ended = ::waitpid(-1, nullptr, WNOHANG)) > 0) {
        }
        if (ended < 0 && errno == ECHILD)
            break;
        platform::sleep(platform::milliseconds(100));
    }
    const std::lock_guard<std::mutex> only_here(master_database_use);
    if (!master_database)
        return;
    directory::database& closed = *std::exchange(master_database, nullptr);
    closed.close();
    if (closed.restored())
        report("The directory could not be saved whole; it is as it was after the last change "
               "that was answered as done.");
}

bool alive(os_pid pid) {
    return pid != 0 && OS_check_process(pid) == 0;
}

// One conversation, in a process of its own that joins the database; it ends with its acceptor.
[[noreturn]] void serve_one(directory::database& db, const directory::server_context& settings,
                            std::int32_t session) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    OS_set_signal_handler(stop_worker);
    bound_session = session;
    dc_conv_handle conversation = -1;
    while (db.join() != 0 && !directory::stopping)
        platform::sleep(platform::milliseconds(100));
    if (!directory::stopping && dc_conv_accept(take_bound_session, &conversation) == DC_OK) {
        directory::server_context context{db, settings.cluster_id, settings.server_id};
        directory::serve(conversation, context);
    }
    db.close();
    OS_exit(0);
}

// The first worker binds the client that the master may have attached while it took the name;
// the others let their copy of it go.
[[noreturn]] void run_worker(directory::database& db, const directory::server_context& settings,
                             os_pid master, std::int32_t attached, bool first) {
    // A worker ends with its master, however that ends, and its servers end with it.
    master_of_worker = pid_t(master);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != pid_t(master))
        std::exit(0);
    ::signal(SIGCHLD, SIG_IGN);
    ::close(ready[1]);
    // One byte for each worker: whether the master opened the store itself.
    char by_hand = 0;
    while (::read(ready[0], &by_hand, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
    if (by_hand == opened_by_hand)
        db.keep_copy_of_changes();
    if (!first)
        let_go(std::exchange(attached, -1));
    for (;;) {
        std::int32_t session = std::exchange(attached, -1), result = SES_OK, detail = 0;
        if (session >= 0) {
            std::int32_t flags = 0;
            result = SES_bind_attach(0, session, 0, -1, &flags, nullptr, nullptr, &detail);
        } else {
            APPC_wait_attach(APPC_KIND_TRANSPORT_1, directory_service, attach_wait_seconds,
                             &session, &result, &detail);
        }
        if (result != SES_OK) {
            if (result != SES_NO_CALLER)
                platform::sleep(platform::milliseconds(200));
            continue;
        }
        if (::fork() == 0)
            serve_one(db, settings, session);
        let_go(session);  // the server has the connection now
    }
}

int run_master(directory::database& db, const directory::server_context& settings, os_pid starter) {
    const os_pid master = OS_get_my_pid();
    if (::pipe2(ready, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "tamrend: cannot start the workers\n");
        return 1;
    }
    std::int32_t taken = -1;
    if (const std::int32_t refused = take_name(taken); refused != 0) {
        // Serving nothing, it must not let its starter talk to whoever has the name.
        report(refused == OS_ERR_DUPLICATE_NAME
                   ? format("The network name %s is used by another computer.",
                            platform::computer_name().c_str())
                   : format("The network name %s cannot be had, %s",
                            platform::computer_name().c_str(),
                            error_text(ERROR_SOURCE_OS, refused, 0)));
        return refused == OS_ERR_DUPLICATE_NAME ? exit_name_taken : 1;
    }
    // The servers that the workers fork come to this process when their worker ends, so that the
    // end can wait for them.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    for (int made = 0; made < worker_count; ++made) {
        const pid_t worker = ::fork();
        if (worker == 0)
            run_worker(db, settings, master, taken, made == 0);
        if (worker < 0) {
            std::fprintf(stderr, "tamrend: cannot start a worker\n");
            break;
        }
        workers.push_back(worker);
    }
    let_go(std::exchange(taken, -1));

    // Started by hand nobody holds the database, which is no failure: this server opens it, and
    // outlives its starter.
    const bool joined = db.held_elsewhere() && db.join() == 0;
    if (!joined) {
        ::prctl(PR_SET_PDEATHSIG, 0);
        if (const std::int32_t status = db.open(); status != 0) {
            report(format("Directory database open failed, %s.",
                          error_text(ERROR_SOURCE_DATABASE, status, 0)));
            stop_master();
            return 1;
        }
    }
    master_database = &db;
    const os_pid installer = joined ? starter : 0;
    OS_set_shutdown_signal_handler(stop_master);
    const std::string told(workers.size(), joined ? opened_by_installer : opened_by_hand);
    if (::write(ready[1], told.data(), told.size()) != ssize_t(told.size()))
        std::fprintf(stderr, "tamrend: the workers do not keep the copy of the directory\n");
    ::close(ready[1]);
    ::close(ready[0]);
    if (!joined) {
        std::printf("tamrend: the directory is served; Ctrl+C ends the server.\n");
        std::fflush(stdout);
    }
    for (;;) {
        OS_sleep(1);
        if (joined && !alive(installer))
            break;
        const std::lock_guard<std::mutex> only_here(master_database_use);
        if (!master_database)
            break;
        db.check();
    }
    stop_master();
    OS_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    // The installer that starts this server may be ended at any moment, also before the server is
    // up: it is known by its number from the first instruction on, and its end ends the server.
    const os_pid starter = platform::parent_process();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (platform::parent_process() != starter)
        return 0;

    installer::inst_tamrend_params params{};
    installer::tamrend_parse_options(argc, argv, params);
    std::string folder(params.d[0] ? field_text(params.d) : "/qv/database/");
    if (folder.back() != '/' && folder.back() != '\\')
        folder += '/';

    dc_init();
    directory::database db(params.c ? params.c : directory::directory_database, folder);
    const directory::server_context settings{db, dc_id_from_hex(params.h),
                                             dc_id_from_hex(params.e)};
    return run_master(db, settings, starter);
}
