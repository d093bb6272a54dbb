// diskinstall struck at each of its writes in turn. Whatever strikes, the run may not say that it
// copied the suite, the registry stays whole, and the next run finishes the job.
#include <map>
#include <optional>

#include <gmock/gmock.h>

#include "base/text.h"
#include "platform/registry.h"
#include "support/diskettes.h"
#include "support/process.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
using testing::AnyOf;
using testing::EndsWith;
using testing::Eq;

const std::string failed =
    "\n       Copying of Quillmarsh server files failed.\n" + std::string(58, '*') + "\n";

// All that a run leaves: the files of the machine, A: aside, each with its size and a hash of its
// bytes, and the two search paths.
using snapshot = std::map<std::string, std::string>;

std::string search_path(std::string_view key) {
    std::string path;
    const os_rc rc = platform::read_registry(key, "path", path);
    return rc == OS_OK ? path : rc == OS_ERR_FILE_NOT_FOUND ? "(none)" : "(unreadable)";
}

snapshot take_snapshot(const machine& server) {
    snapshot files;
    const fs::path diskettes = server.host("A:\\");
    for (auto entry = fs::recursive_directory_iterator(server.folder());
         entry != fs::recursive_directory_iterator(); ++entry) {
        if (entry->path() == diskettes)
            entry.disable_recursion_pending();
        else if (entry->path().filename() != "registry" && entry->is_regular_file())
            files[fs::relative(entry->path(), server.folder())] =
                format("%ju bytes, hash %zx", std::uintmax_t{entry->file_size()},
                       std::hash<std::string>{}(read_host_file(entry->path())));
    }
    files["user path"] = search_path(platform::user_environment_key);
    files["system path"] = search_path(platform::system_environment_key);
    return files;
}

struct outcome {
    int exit_code;
    std::string output;
};

outcome run(std::optional<fault> with_fault = {}) {
    process program({.directory = "A:\\", .with_fault = with_fault}, built("bin/diskinstall"));
    program.type("\r");
    std::string output = program.finish();
    return {program.wait(), std::move(output)};
}

struct diskinstall_faults : testing::Test {
    const machine& server = this_machine();
    snapshot installed;

    // A server whose qv.ini has fax boxes and whose user's path names the suite, so that the fax
    // files are copied and both search paths are changed.
    void start_over() const {
        for (const std::string& name : server.list("C:\\"))
            fs::remove_all(server.host("C:\\") / name);
        fs::remove(server.folder() / "registry");
        server.write("C:\\qv\\qv.ini", "[FAX]\r\n    dunviks = 2\r\n");
        platform::write_registry(platform::user_environment_key, "path", "d:\\bin;c:\\qv");
    }

    void SetUp() override {
        insert_all_diskettes();
        start_over();
        ASSERT_EQ(run().exit_code, 0);
        installed = take_snapshot(server);
        ASSERT_EQ(installed["system path"], "C:\\qv");
    }

    // Strikes each point of a run in turn until the fault no longer finds one, and returns how many
    // it struck.
    int strike_each_point(fault_kind kind, operations among) const {
        for (int at = 1;; ++at) {
            SCOPED_TRACE(testing::Message() << "struck at " << at);
            start_over();
            const outcome struck = run(fault{kind, at, among});
            // Beyond the last point a run is whole, as a kill there would show.
            if (struck.exit_code == 0) {
                EXPECT_EQ(take_snapshot(server), installed);
                start_over();
                if (run(fault{fault_kind::kill, at, among}).exit_code == 0)
                    return at - 1;
            }
            if (kind == fault_kind::kill) {
                EXPECT_EQ(struck.exit_code, killed);
            } else {
                // A copy of the fax files asks whether to try again, and finds the input ended.
                EXPECT_EQ(struck.exit_code, 1);
                EXPECT_THAT(struck.output, AnyOf(EndsWith(failed), EndsWith("still needed.\n")));
            }

            // The user's path loses the suite before the system's gains it.
            EXPECT_THAT(search_path(platform::user_environment_key) + " and " +
                            search_path(platform::system_environment_key),
                        AnyOf(Eq("d:\\bin;c:\\qv and (none)"), Eq("D:\\BIN and (none)"),
                              Eq("D:\\BIN and C:\\qv")));
            const outcome again = run();
            EXPECT_EQ(again.exit_code, 0) << again.output;
            EXPECT_EQ(take_snapshot(server), installed);
            if (testing::Test::HasFailure())
                return at;
        }
    }
};

// The counts say that the fault met every step: the scripts, the fax files and both paths.
TEST_F(diskinstall_faults, fails_on_a_full_disk_at_any_write) {
    EXPECT_GT(strike_each_point(fault_kind::disk_full, writes), 100);
}

TEST_F(diskinstall_faults, fails_when_any_flush_or_rename_fails) {
    EXPECT_GT(strike_each_point(fault_kind::fail, operations(flushes | renames)), 100);
}

TEST_F(diskinstall_faults, a_run_killed_anywhere_is_finished_by_the_next) {
    EXPECT_GT(strike_each_point(fault_kind::kill, all_operations), 200);
}

}  // namespace
}  // namespace qv::test
