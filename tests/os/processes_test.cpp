/*
 * Runs real programs and services and follows them from start to end. Small sample programs are
 * copied into the simulated machine, and their report file, exit code or check point shows what
 * reached them. The shutdown tests use a child that says "serving" after each message it hears, so
 * a reply proves it alive and "callback" proves that its handler ran. The service test is one long
 * sequence in which each step relies on the state left by the one before.
 */
#include <csignal>
#include <gtest/gtest.h>

#include "os/program_calls.h"
#include "platform/output.h"
#include "platform/service.h"
#include "support/process.h"

using namespace qv;
using test::this_machine;

namespace {

// As a plain file, without the host's permission to execute it.
void put_program(const char* name, const char* path) {
    this_machine().write(path, test::read_host_file(test::built("tests/os") / name));
}

TEST(processes, run_with_their_arguments_environment_and_directory) {
    put_program("sample_program", R"(C:\bin\Sample.exe)");
    OS_create_dir("work");
    OS_goto_directory("work");
    os_pid pid = 0;
    const auto run = [&](const char* program, const char* arguments) {
        // The literal's own terminator follows the written one, so the block of variables ends
        // with two zero bytes.
        return OS_exec_process(program, arguments, &pid, OS_EXEC_WAIT, OS_PRIORITY_HIGH,
                               "NOTE=given\0");
    };
    // The program lies in \bin while the current directory is \work, and it is not searched for
    // elsewhere.
    EXPECT_EQ(run("sample.exe", nullptr), OS_ERR_FILE_NOT_FOUND);
    // The length is refused first: no program "x" exists either, yet the error is not that of a
    // missing file.
    EXPECT_EQ(run("x", std::string(428, 'a').c_str()), OS_ERR_PATH_TOO_LONG);
    this_machine().write(R"(C:\text.exe)", "touch shell-ran");
    // The text would be a valid shell command, so this checks that such a file is refused and not
    // handed to a shell. None of the three failures may set `pid`.
    EXPECT_EQ(run("/text.exe", nullptr), OS_ERR_NOT_A_PROGRAM);
    EXPECT_EQ(pid, 0u);

    // The quoted words arrive as one argument, and `$d;` arrives unchanged because no shell
    // expands it. The report lands in \work, the directory inherited by the program, though its
    // first entry is the program's own folder.
    ASSERT_EQ(run(R"(\bin\sample.exe)", R"(a  "b c" $d;)"), OS_OK);
    EXPECT_EQ(OS_get_exit_status(), 3u);
    EXPECT_EQ(this_machine().read(R"(C:\work\report.txt)"), R"(C:\bin\|given|a|b c|$d;|)");
}

TEST(processes, are_gone_once_ended_though_nobody_waited) {
    put_program("sample_program", R"(C:\sample.exe)");
    os_pid pid;
    ASSERT_EQ(OS_exec_process("sample.exe", nullptr, &pid, OS_EXEC_DETACHED, 1, nullptr), OS_OK);
    EXPECT_TRUE(
        test::eventually([&] { return OS_check_process(pid) == OS_ERR_INVALID_PARAMETER; }));
    // The process is already gone here, yet waiting succeeds and its exit code 3 is still
    // available.
    EXPECT_EQ(OS_wait_process_termination(pid), OS_OK);
    EXPECT_EQ(OS_get_exit_status(), 3u);

    this_machine().copy_in("/bin/sleep", R"(C:\sleep.exe)");
    ASSERT_EQ(OS_exec_process("sleep.exe", "600", &pid, OS_EXEC_SAME_CONSOLE, 1, nullptr), OS_OK);
    EXPECT_EQ(OS_check_process(pid), OS_OK);
    // This program has no handler for the shutdown signal, so there is nothing to signal although
    // it is running.
    EXPECT_EQ(OS_send_shutdown_signal(pid), OS_ERR_FILE_NOT_FOUND);
    EXPECT_EQ(OS_kill_process(pid), OS_OK);
    EXPECT_NE(OS_check_process(pid), OS_OK);
    EXPECT_EQ(OS_wait_process_termination(pid), OS_OK);
    EXPECT_EQ(OS_get_exit_status(), 0u);
    EXPECT_EQ(OS_check_process(0), OS_FAILED);
    EXPECT_EQ(OS_kill_process(UINT32_MAX), OS_OK);
}

TEST(shutdown, the_signal_and_console_events_end_a_process_through_its_callback) {
    const auto server = [](bool survives_log_off) {
        const auto install =
            survives_log_off ? OS_set_shutdown_signal_handler : OS_set_signal_handler;
        install([] { test::tell_parent("callback"); });
        do
            test::tell_parent("serving");
        while (!test::hear_parent().empty());
    };
    // Zero is no signal here but selects `OS_send_shutdown_signal`. Only the SIGHUP child installs
    // the handler that ends on log-off; the others install the one that survives it, which the
    // zero case checks by sending SIGHUP first.
    for (const int signal : {0, SIGINT, SIGTERM, SIGHUP}) {
        test::process child(server, signal != SIGHUP);
        ASSERT_EQ(child.receive(), "serving");
        if (signal == 0) {
            ::kill(child.pid(), SIGHUP);
            // Gives the signal time to act, so that a reply afterwards means it was survived and
            // not merely still on its way.
            OS_sleep(1);
            child.send("still there?");
            ASSERT_EQ(child.receive(), "serving");
            EXPECT_EQ(OS_send_shutdown_signal(child.pid()), OS_OK);
        } else {
            ::kill(child.pid(), signal);
        }
        EXPECT_EQ(child.receive(), "callback");
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST(shutdown, ctrl_c_that_is_ignored_leaves_the_process_serving_until_another_signal) {
    test::process child([] {
        OS_set_signal_handler([] { test::tell_parent("callback"); });
        // Comes after the handler is installed and turns off only SIGINT; SIGTERM must still reach
        // the callback.
        OS_ignore_interrupts();
        do
            test::tell_parent("serving");
        while (!test::hear_parent().empty());
    });
    ASSERT_EQ(child.receive(), "serving");
    ::kill(child.pid(), SIGINT);
    OS_sleep(1);
    child.send("still there?");
    ASSERT_EQ(child.receive(), "serving");
    ::kill(child.pid(), SIGTERM);
    EXPECT_EQ(child.receive(), "callback");
    EXPECT_EQ(child.wait(), 0);
}

TEST(computer_name, is_the_machines_until_it_is_overridden) {
    char name[OS_COMPUTER_NAME_SIZE];
    // The refused name of 65 characters must leave the machine's own name in force.
    EXPECT_NE(OS_set_my_computer_name(std::string(65, 'x').c_str()), OS_OK);
    ASSERT_EQ(OS_get_my_computer_name(name), OS_OK);
    EXPECT_STREQ(name, "SERVER1");
    OS_set_my_computer_name("OTHER");
    ASSERT_EQ(OS_get_my_computer_name(name), OS_OK);
    EXPECT_STREQ(name, "OTHER");
    EXPECT_EQ(OS_network_functioning(), 1);
}

// Outside the test so that the output callback, a lambda without captures, can reach it.
std::string printed;

TEST(services, go_through_their_whole_life) {
    const char* const name = "Quillmarsh";
    const char* const ready[] = {"ready"};
    put_program("sample_service", R"(C:\qv\rysvc.exe)");
    platform::redirect_output([](std::string_view text) { printed += text; });
    // Starts at 1, so the zero checked below must have been written by the call.
    int exists = 1;
    os_service_status status;
    EXPECT_EQ(OS_service_exists(name, &exists), OS_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(OS_create_service(name, "x", nullptr, "no such user", nullptr),
              OS_ERR_INVALID_ACCOUNT);
    EXPECT_EQ(OS_create_service(name, "x", nullptr, "", nullptr), OS_ERR_INVALID_ACCOUNT);
    // The program need not exist when the service is created; only starting it reports the missing
    // file.
    ASSERT_EQ(OS_create_service(name, R"(C:\none.exe)", "A\0B\0", R"(.\root)", "s3cret"), OS_OK);
    EXPECT_EQ(OS_create_service("QUILLMARSH", "x", nullptr, nullptr, nullptr),
              OS_ERR_SERVICE_EXISTS);
    EXPECT_EQ(OS_start_service(name, ready, 1), OS_ERR_FILE_NOT_FOUND);
    {
        // The lock lasts as long as this descriptor, so the block must end before the
        // configuration can be changed.
        platform::descriptor lock;
        ASSERT_EQ(platform::lock_service_database(lock), OS_OK);
        EXPECT_EQ(OS_change_service_config(name, "x", nullptr, nullptr, nullptr),
                  OS_ERR_SERVICE_DATABASE_LOCKED);
    }
    // An empty name is no account: the service keeps the one that it has.
    EXPECT_EQ(OS_change_service_config(name, "x", nullptr, "", nullptr), OS_ERR_INVALID_ACCOUNT);
    // Null dependencies and a null account keep what was stored, A/B and .\root. The file compared
    // next holds no password.
    ASSERT_EQ(OS_change_service_config(name, R"(C:\qv\rysvc.exe)", nullptr, nullptr, "s3cret"),
              OS_OK);
    EXPECT_EQ(test::read_host_file(this_machine().folder() / "services"),
              "[Quillmarsh]\ndisplay_name = Quillmarsh\nprogram = C:\\qv\\rysvc.exe\n"
              "dependencies = A/B\naccount = .\\root\n\n");

    EXPECT_EQ(OS_stop_service(name), OS_ERR_SERVICE_NOT_ACTIVE);
    ASSERT_EQ(OS_start_service(name, ready, 1), OS_OK);
    EXPECT_EQ(OS_start_service(name, ready, 1), OS_ERR_SERVICE_RUNNING);
    // The sample service accepts stop but not pause. Control 200 is passed through, and the
    // service puts it in its check point.
    EXPECT_EQ(OS_control_service(name, OS_SERVICE_CONTROL_PAUSE), OS_ERR_INVALID_SERVICE_CONTROL);
    EXPECT_EQ(OS_control_service(name, 200), OS_OK);
    ASSERT_EQ(OS_query_service_status(name, &status), OS_OK);
    EXPECT_EQ(status.state, unsigned{OS_SERVICE_RUNNING});
    EXPECT_EQ(status.check_point, 200u);
    EXPECT_EQ(OS_stop_service(name), OS_OK);
    ASSERT_EQ(OS_query_service_status(name, &status), OS_OK);
    EXPECT_EQ(status.state, unsigned{OS_SERVICE_STOPPED});
    // The sample service sets 7 as it stops, and its last status can still be read after it has
    // ended.
    EXPECT_EQ(status.specific_exit_code, 7u);
    EXPECT_EQ(printed, "");

    ASSERT_EQ(OS_start_service(name, ready, 1), OS_OK);
    // Deleting a running service only marks it; it disappears once it has stopped.
    EXPECT_EQ(OS_delete_service(name), OS_OK);
    EXPECT_EQ(OS_delete_service(name), OS_ERR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(OS_stop_service(name), OS_OK);
    EXPECT_EQ(OS_query_service_status(name, &status), OS_ERR_NO_SUCH_SERVICE);

    ASSERT_EQ(OS_create_service(name, R"(C:\qv\rysvc.exe)", nullptr, nullptr, nullptr), OS_OK);
    // Without "ready" the service never leaves start pending. Starting it still returns OK after
    // printing one dot, whereas a service that was running at once printed nothing.
    EXPECT_EQ(OS_start_service(name, nullptr, 0), OS_OK) << "stuck in start pending";
    EXPECT_EQ(printed, ".");
    EXPECT_EQ(OS_stop_service(name), OS_ERR_SERVICE_BUSY);
}

}  // namespace
