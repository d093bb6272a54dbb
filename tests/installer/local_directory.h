// A directory server of this machine's own, started by the installer's connection as in a run, for
// the steps and checks that talk to it.
#pragma once

#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "common/scripted_console.h"
#include "installer/directory/connection.h"
#include "installer/products/state.h"
#include "support/network.h"

namespace qv::test {

class local_directory : public scripted_console {
protected:
    // The order matters. The store must exist and the server's program must lie in the working
    // directory before the connection is opened, because opening it starts the server on that
    // store. The run is reset before its settings are filled in, or they would be lost.
    void SetUp() override {
        scripted_console::SetUp();
        speed_up_clock(200);
        put_on_network();
        const machine& disk = this_machine();
        disk.make_directory("C:\\qv\\database");
        disk.copy_in(built("bin/tamrend"), "C:\\QV\\tamrend.exe");
        dcst_descriptor descriptor{};
        dcst_handle store{};
        dcst_define(&descriptor, 16, "C:/qv/database/", "", "C:/qv/database/", 64, 0);
        ASSERT_EQ(dcst_create(&store, &descriptor), 0);
        ASSERT_EQ(OS_chdir("C:\\QV"), 0);

        installer::reset_run();
        common::qvini_qvserver& settings = installer::server_settings();
        set_field(settings.database_disk, "C:");
        set_field(settings.computer_name, "SERVER1");
        settings.computer_number = 1;
        installer::dir_begin_run(settings, false);
        ASSERT_EQ(installer::dir_open_connection(), 0);
        // Drops what the start printed, so that a test can compare the screen exactly.
        shown();
    }

    void TearDown() override { installer::dir_close_connection(true); }

    // Runs `act` over the connection.
    template <typename Act>
    void over_connection(Act act) {
        installer::dir_conversation conversation = -1;
        ASSERT_EQ(installer::dir_connection(conversation), 0);
        act(conversation);
        installer::dir_release_connection();
    }

    // The name goes into both the header and the record. Service bits are stored as given, so a
    // test can add a server without mail.
    void add_server(std::string_view name, std::uint32_t word_1, std::uint32_t word_2) {
        over_connection([&](installer::dir_conversation conversation) {
            installer::inst_dirrec record;
            set_field(record.server.name, name);
            record.server.service_word_1 = word_1;
            record.server.service_word_2 = word_2;
            installer::inst_dirrec_header header{};
            header.kind = installer::inst_dir_kind::server;
            set_field(header.name, name);
            installer::dir_object_id id = dc_null_id();
            EXPECT_EQ(installer::dir_create_with_header(conversation, header, record, id), 0U);
        });
    }
};

}  // namespace qv::test
