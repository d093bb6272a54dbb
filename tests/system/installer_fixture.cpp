#include "installer_fixture.h"

#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "common/ini/qvini.h"
#include "installer/directory/client.h"
#include "installer/directory/connection.h"
#include "platform/service.h"

namespace qv::test {

using namespace installer;

void installed_server::prepare() const {
    speed_up_clock(100);
    install_from_diskettes(server);
}

namespace {

bool directory_server_runs(const installed_server& fixture, const machine& on) {
    return std::ranges::any_of(fixture.live_programs(&on), [](const std::string& command) {
        return command.find("tamrend") != std::string::npos;
    });
}

}  // namespace

std::vector<std::string> installed_server::live_programs(const machine* on) const {
    const machine& m = on ? *on : server;
    const std::string wanted = "QV_MACHINE=" + m.folder().string();
    std::vector<std::string> programs;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string status, command, environment;
        try {
            status = read_host_file(entry.path() / "stat");
            command = read_host_file(entry.path() / "cmdline");
            environment = read_host_file(entry.path() / "environ");
        } catch (const std::exception&) {
            continue;
        }
        const std::size_t state = status.rfind(')');
        const bool zombie = state != std::string::npos && status.compare(state, 3, ") Z") == 0;
        if (!zombie && (environment + '\0').find(wanted + '\0') != std::string::npos)
            programs.push_back(command.substr(0, command.find('\0')));
    }
    return programs;
}

std::string installed_server::install(std::string_view keys, int exit_code,
                                      const machine* on) const {
    const machine& m = on ? *on : server;
    // A directory server that a check started ends once its starter has gone.
    EXPECT_TRUE(eventually([&] { return !directory_server_runs(*this, m); }));
    process program({.on = &m, .directory = "C:\\qv"}, built("bin/installer"));
    program.type(keys);
    program.end_input();
    // A directory server that the installer started shares its output, and stays until the
    // installer has gone: the exit comes before the end of the output, which the channel holds.
    const int ended = program.wait();
    const std::string output = program.finish();
    EXPECT_EQ(ended, exit_code) << output;
    return output;
}

common::qvini_records installed_server::qv_ini(common::qvini_section_mask& sections,
                                               const machine* on) const {
    const machine& m = on ? *on : server;
    common::qvini_records records{};
    sections = 0;
    if (!m.exists("C:\\qv\\qv.ini"))
        return records;
    // A copy on this machine, read with the suite's own reader.
    this_machine().write("C:\\read\\qv.ini", m.read("C:\\qv\\qv.ini"));
    sections = common::qvini_section::all;
    EXPECT_EQ(common::qvini_read("C:\\read\\qv.ini", sections,
                                 common::qvini_select(records, common::qvini_section::all)),
              0);
    return records;
}

std::string installed_server::log(const machine* on) const {
    const machine& m = on ? *on : server;
    return m.exists("C:\\qv\\qv.log") ? m.read("C:\\qv\\qv.log") : "";
}

bool installed_server::service_registered(const machine* on) const {
    process check({.on = on ? on : &server}, [] {
        platform::service_config config;
        if (platform::read_service("Quillmarsh", config) != OS_OK)
            return 1;
        EXPECT_THAT(config.program, testing::EndsWith("\\qv\\rysvc.exe"));
        EXPECT_EQ(config.dependencies, std::vector<std::string>{"LanmanWorkstation"});
        return 0;
    });
    return check.wait() == 0;
}

installed_server::directory_view installed_server::directory(const machine* on) const {
    process reader({.on = on ? on : &server, .directory = "C:\\qv"}, [] {
        static common::qvini_records records{};
        common::qvini_section_mask sections = common::qvini_section::qvserver;
        common::qvini_read("qv.ini", sections, common::qvini_select(records, sections));
        dir_begin_run(records.qvserver, false);
        if (dir_open_connection() != 0)
            return 1;
        dir_conversation conversation = 0;
        dir_connection(conversation);
        inst_dirrec cluster, server_record;
        dir_object_id cluster_id{};
        inst_dirrec_header header{};
        EXPECT_EQ(dir_fetch_cluster(conversation, cluster, cluster_id), 0U);
        const dir_object_id server_id =
            dc_id_from_hex(std::string(field_text(records.qvserver.computer_id)).c_str());
        dir_fetch_with_header(conversation, server_id, header, server_record);
        inst_dirrec_search criteria{};
        criteria.kind = inst_dir_kind::user;
        set_field(criteria.name, "ADMIN");
        bool admin = false;
        dir_search_objects(conversation, dir_no_limit, dir_no_limit, {&criteria, 1},
                           [&](const dir_search_entry&) {
                               admin = true;
                               return 0;
                           });
        tell_parent(format("%d %d %u %u %d", int(cluster.cluster.level),
                           int(cluster.cluster.server_count),
                           unsigned(server_record.server.service_word_1),
                           unsigned(server_record.server.service_word_2), admin ? 1 : 0));
        dir_close_connection(true);
        tamrend_end_run(true);
        return 0;
    });
    directory_view view;
    int admin = 0;
    const std::string line = reader.receive();
    std::sscanf(line.c_str(), "%hu %d %u %u %d", &view.level, &view.servers, &view.word_1,
                &view.word_2, &admin);
    view.has_admin = admin == 1;
    EXPECT_EQ(reader.wait(), 0) << line;
    const machine& m = on ? *on : server;
    EXPECT_TRUE(eventually([&] { return !directory_server_runs(*this, m); }));
    return view;
}

std::string installed_server::database_files(std::uint32_t number, const machine* on) const {
    const machine& m = on ? *on : server;
    std::string all;
    // The store's number in hexadecimal, and three letters for each of its files.
    const std::string stem = format("%x", unsigned(number));
    for (const std::string& name : m.list("C:\\qv\\database"))
        if (name.size() == stem.size() + 3 && name.starts_with(stem))
            all += name + ':' + m.read("C:\\qv\\database\\" + name);
    return all;
}

bool installed_server::database_opens(std::uint32_t number, const machine* on) const {
    process opener(
        {.on = on ? on : &server, .directory = "C:\\qv"},
        [](std::uint32_t n) {
            dcst_descriptor descriptor{};
            dcst_handle store{};
            dcst_define(&descriptor, n, "C:/qv/database/", "", "database/", 64, 0);
            const std::int32_t status = dcst_open(&store, &descriptor);
            if (store.opened)
                dcst_close_last(&store);
            return status == 0 ? 0 : 1;
        },
        number);
    return opener.wait() == 0;
}

}  // namespace qv::test
