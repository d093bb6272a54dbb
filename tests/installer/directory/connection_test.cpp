// The connection to the directory server: its start-up options, a server that is missing or will
// not start, and the local server from its start to its stop.
#include <gmock/gmock.h>

#include <csignal>

#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "common/scripted_console.h"
#include "installer/directory/connection.h"
#include "support/network.h"
#include "support/process.h"

namespace qv::installer {
namespace {

using testing::HasSubstr;

std::string options_of(const inst_tamrend_params& params) {
    char text[tamrend_options_size];
    tamrend_format_options(text, params);
    return text;
}

TEST(directory_options, write_what_the_server_needs_and_leave_out_the_rest) {
    inst_tamrend_params params{};
    params.computer_number = 1;
    params.a = 2, params.c = 16;
    // Options that are zero or empty are mostly left out, but -i, -a, -c, -o, -g, -e, -x and -h
    // are written regardless, even without a value. A blank follows the last option too.
    EXPECT_EQ(options_of(params), "-i0.0.0.1 -a2 -c16 -o0 -g0 -e -x0 -h ");

    params = {};
    params.t = 5, params.s = -1, params.l = 7, params.n = 8, params.y = 9, params.p = 10,
    params.q = 11;
    set_field(params.d, "D:/dir");
    set_field(params.f, "ab");
    set_field(params.r, "remote");
    // The country is signed and the organisation unsigned: 4000000000 is beyond a signed 32-bit
    // number and must not come out negative.
    params.country_number = -3, params.organisation_number = 4000000000U, params.cluster_number = 5;
    params.computer_number = 250;
    params.o = -12, params.g = 13;
    set_field(params.e, std::string(32, 'E'));
    set_field(params.h, "0063");
    // The order is the writer's own and not that of the assignments above; -x0 appears although
    // nothing set it.
    EXPECT_EQ(options_of(params), "-t5 -dD:/dir -fab -i-3.4000000000.5.250 -s-1 -rremote -a0 -c0 "
                                  "-o-12 -g13 -l7 -n8 -e" +
                                      std::string(32, 'E') + " -y9 -x0 -h0063 -p10 -q11 ");
}

TEST(directory_options, read_back_what_was_written) {
    // The unknown -z9 and the word without a dash must be passed over without ending the reading,
    // which -a2 and -d after them show. The last two literals join into the single argument
    // "-dx/".
    const char* const arguments[] = {"tamrend.exe",
                                     "-i3.4.5.0",
                                     "-c16",
                                     "-eABC",
                                     "-h",
                                     "-z9",
                                     "plain",
                                     "-a2",
                                     "-d"
                                     "x/"};
    inst_tamrend_params params{};
    tamrend_parse_options(int(std::size(arguments)), arguments, params);
    EXPECT_EQ(params.country_number, 3);
    EXPECT_EQ(params.organisation_number, 4U);
    EXPECT_EQ(params.cluster_number, 5U);
    EXPECT_EQ(params.computer_number, 1);  // 0 is no computer
    EXPECT_EQ(params.c, 16U);
    EXPECT_EQ(params.a, 2);
    EXPECT_EQ(field_text(params.e), "ABC");
    EXPECT_EQ(field_text(params.h), "");
    EXPECT_EQ(field_text(params.d), "x/");

    const std::string long_text = "-d" + std::string(100, 'd');
    const char* const too_long[] = {"tamrend.exe", long_text.c_str()};
    tamrend_parse_options(2, too_long, params);
    // A text too long for its field is cut to the field's 64 characters, and it replaces the "x/"
    // read before.
    EXPECT_EQ(field_text(params.d), std::string(64, 'd'));
}

// Puts this machine on the network as SERVER1 and begins a run with settings that name no
// directory server, which makes the local one the server to use. A test that wants a remote server
// fills in directory_computer_name.
class directory_connection : public test::scripted_console {
protected:
    void SetUp() override {
        scripted_console::SetUp();
        // The connection code waits and tries again, so the clock is sped up to get through those
        // waits quickly.
        test::speed_up_clock(200);
        test::put_on_network();
        set_field(settings.database_disk, "C:");
        set_field(settings.computer_name, "SERVER1");
        settings.computer_number = 1;
        dir_begin_run(settings, false);
    }

    // The run goes on reading this object after dir_begin_run: the name a test sets later still
    // takes effect. It must therefore live as long as the run is used.
    common::qvini_qvserver settings{};
    static constexpr std::string_view waiting = "Process not shut down, wait !\n";
};

TEST_F(directory_connection, give_up_on_a_server_that_does_not_answer) {
    set_field(settings.directory_computer_name, "NOWHERE");
    EXPECT_EQ(dir_open_connection(), -1);
    const std::string shown = this->shown();
    EXPECT_THAT(shown, HasSubstr("Establishing connection to directory server NOWHERE...\n"));
    EXPECT_THAT(shown, HasSubstr("Closing connection to directory server...\n"
                                 "ERROR: Unable to establish connection to server NOWHERE.\n"
                                 "ERROR: , "));
    // With a remote server named, its silence must not lead to a local database being made
    // instead.
    EXPECT_FALSE(test::this_machine().exists("C:\\qv\\database"));
    dir_conversation conversation = -1;
    // A failed opening leaves no conversation to hand out, which is reported as 2.
    EXPECT_EQ(dir_connection(conversation), 2);
}

TEST_F(directory_connection, say_so_when_the_local_server_cannot_be_had) {
    ASSERT_EQ(OS_chdir("C:\\QV"), 0);  // where the installer runs
    // No directory database yet.
    EXPECT_EQ(dir_open_connection(), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Directory database open failed, "));

    // A database, but no program.
    test::this_machine().make_directory("C:\\qv\\database");
    dcst_descriptor descriptor{};
    dcst_handle store{};
    dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
    ASSERT_EQ(dcst_create(&store, &descriptor), 0);
    // The database is now found, so this attempt gets one step further and fails at starting the
    // program.
    EXPECT_EQ(dir_open_connection(), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: server.exe could not be executed, "));

    // Once the program is there, the next step starts it on the database that is still open.
    test::this_machine().copy_in(test::built("bin/tamrend"), "C:\\QV\\tamrend.exe");
    EXPECT_EQ(dir_open_connection(), 0);
    // The argument true also stops the local server. A result other than 0 says that there was a
    // server process to end.
    EXPECT_NE(dir_close_connection(true), 0);  // the process is gone
}

TEST_F(directory_connection, start_the_local_server_once_and_stop_it_at_the_end) {
    test::this_machine().make_directory("C:\\qv\\database");
    test::this_machine().copy_in(test::built("bin/tamrend"), "C:\\QV\\tamrend.exe");
    dcst_descriptor descriptor{};
    dcst_handle store{};
    dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
    // The database has to exist before the connection is opened, since opening does not create it.
    ASSERT_EQ(dcst_create(&store, &descriptor), 0);
    ASSERT_EQ(OS_chdir("C:\\QV"), 0);

    ASSERT_EQ(dir_open_connection(), 0);
    EXPECT_EQ(shown(), "Establishing connection to directory server...\n");
    dir_conversation conversation = -1;
    ASSERT_EQ(dir_connection(conversation), 0);
    inst_dirrec record;
    set_field(record.server.name, "SERVER1");
    inst_dirrec_header header{};
    header.kind = inst_dir_kind::server;
    set_field(header.name, "SERVER1");
    dir_object_id id = dc_null_id();
    // The object is stored now so that it can be fetched after the release, which shows that the
    // same directory is still being served.
    EXPECT_EQ(dir_create_with_header(conversation, header, record, id), 0U);
    // Releasing gives up the conversation but leaves the server running, unlike
    // dir_close_connection(true).
    dir_release_connection();

    // The next step connects without a word, to the server that runs.
    ASSERT_EQ(dir_open_connection(), 0);
    // The earlier text was taken by the call above, so this sees only what the second opening
    // printed.
    EXPECT_EQ(shown(), "");
    ASSERT_EQ(dir_connection(conversation), 0);
    inst_dirrec fetched;
    EXPECT_EQ(dir_fetch_with_header(conversation, id, header, fetched), 0U);
    EXPECT_EQ(field_text(fetched.server.name), "SERVER1");

    EXPECT_NE(dir_close_connection(true), 0);  // the process is gone
    // A server that takes longer than a check to end is waited for, a line each check.
    std::string closing = shown();
    // How many such lines appear depends on timing, so they are cut out one by one until the rest
    // can be compared exactly.
    for (std::size_t wait; (wait = closing.find(waiting)) != closing.npos;)
        closing.erase(wait, waiting.size());
    EXPECT_EQ(closing, "Closing connection to directory server...\n");
    EXPECT_EQ(dir_close_connection(true), 0);  // nothing left to stop
}

// What a first installation does before it talks to the local server.
void prepare_local_server(const test::machine& on) {
    on.make_directory("C:\\qv\\database");
    on.copy_in(test::built("bin/tamrend"), "C:\\QV\\tamrend.exe");
}

// Returns the status of the creation, 0 for success. It works on the machine of the calling
// process and is called after prepare_local_server, which makes the directory named here.
std::int32_t create_directory_database() {
    dcst_descriptor descriptor{};
    dcst_handle store{};
    dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
    return dcst_create(&store, &descriptor);
}

TEST_F(directory_connection, refuse_a_name_that_another_computer_has_and_talk_to_no_other_server) {
    // Another server of the network with this one's name serves its directory, started by hand.
    const test::machine other = test::new_machine("SERVER1");
    test::put_on_network(other);
    prepare_local_server(other);
    test::process theirs({.on = &other, .directory = "C:\\QV"}, other.host("C:\\QV\\tamrend.exe"),
                         std::vector<std::string>{"-c16"});
    // Waiting for this line makes sure that the other server holds the name before the local one
    // is started.
    ASSERT_EQ(theirs.receive(), "tamrend: the directory is served; Ctrl+C ends the server.");

    prepare_local_server(test::this_machine());
    ASSERT_EQ(create_directory_database(), 0);
    ASSERT_EQ(OS_chdir("C:\\QV"), 0);
    // The local server cannot take the name, and a connection by name would reach the other
    // machine's server, so the opening has to fail instead of connecting there.
    EXPECT_EQ(dir_open_connection(), 1);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Another computer on the network has this server's name "
                                   "SERVER1. Give each server a name of its own, and install "
                                   "again.\n"));
    dir_conversation conversation = -1;
    EXPECT_EQ(dir_connection(conversation), 2);
    // The reason is written to this machine's log by the local server process.
    EXPECT_THAT(test::this_machine().read("C:\\qv\\qv.log"),
                HasSubstr("tamrend: The network name SERVER1 is used by another computer."));
    theirs.kill();
}

TEST_F(directory_connection, end_a_local_server_that_does_not_stop) {
    // A program in the server's place that neither listens nor stops.
    test::this_machine().make_directory("C:\\qv\\database");
    // The script notes its process number in the current directory. Because exec keeps that
    // number, it is also the number of the sleep that the installer has to end.
    test::this_machine().write("C:\\QV\\tamrend.exe",
                               "#!/bin/sh\necho $$ >fake.pid\nexec sleep 100000\n");
    // Without the permission to execute, the start itself would fail and the wait for an answer
    // would never be reached.
    std::filesystem::permissions(test::this_machine().host("C:\\QV\\tamrend.exe"),
                                 std::filesystem::perms::owner_all);
    ASSERT_EQ(create_directory_database(), 0);
    ASSERT_EQ(OS_chdir("C:\\QV"), 0);
    // The program did start, so this is the -1 of a server that does not answer, not the 1 of one
    // that cannot be started.
    EXPECT_EQ(dir_open_connection(), -1);
    EXPECT_THAT(shown(), HasSubstr("Process NOT dying !\n"));
    const int fake = std::stoi(test::this_machine().read("C:\\QV\\fake.pid"));
    // Signal 0 sends nothing and only tells whether the process exists. The check is repeated
    // because a killed process may take a moment to disappear.
    EXPECT_TRUE(test::eventually([&] { return ::kill(fake, 0) != 0; }));
}

}  // namespace
}  // namespace qv::installer
