// The installer struck at each write of a run, those of the programs that it starts included: with
// a full disk and with a kill. Whatever strikes, the run may not say that it installed, qv.ini and
// the registry stay whole, nothing of the run outlives it, and the server is as it was or has the
// product fully.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "base/text.h"
#include "common/ini/qvini.h"
#include "installer/products/products.h"
#include "installer_fixture.h"
#include "platform/registry.h"
#include "platform/segment.h"
#include "platform/service.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;
namespace section = common::qvini_section;
using namespace installer;
using testing::HasSubstr;
using testing::Not;

const std::string success = "Installation successfully done.";
const std::string then_quit = " q\r";
// The calendar, on a server that has VexaMail: a section of qv.ini, a database and its package.
const std::string calendar = "5\r1\r1\r\r";

struct outcome {
    std::string output;
    tally_reading tally;
};

// Every point is struck when QV_FAULT_STRIDE is 1. The suite strikes a fixed sample across each
// run, which keeps it quick.
int stride_from_environment() {
    const char* given = std::getenv("QV_FAULT_STRIDE");
    return given && std::atoi(given) > 0 ? std::atoi(given) : 7;
}

struct installer_faults : testing::Test, installed_server {
    const int stride = stride_from_environment();
    const fs::path tally = scratch_folder() / "tally";
    const fs::path saved = scratch_folder() / "saved";
    // What a run may change on the machine: drive C:, the registry and the services.
    const std::vector<fs::path> changed = {"drives/c", "registry", "services"};

    void SetUp() override { prepare(); }

    static void copy(const fs::path& from, const fs::path& to) {
        fs::remove_all(to);
        if (!fs::exists(from))
            return;
        fs::create_directories(to.parent_path());
        fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }

    void save() const {
        for (const fs::path& name : changed)
            copy(server.folder() / name, saved / name);
    }

    void restore() const {
        for (const fs::path& name : changed)
            copy(saved / name, server.folder() / name);
    }

    // Runs the installer with these keys, and waits until all that it started has gone.
    outcome run(const std::string& keys, const std::optional<fault>& with_fault = {}) const {
        clear_tally(tally);
        process program({.directory = "C:\\qv", .with_fault = with_fault, .fault_tally = tally},
                        built("bin/installer"));
        program.type(keys + then_quit);
        program.end_input();
        program.wait();
        outcome ran{program.finish(), read_tally(tally)};
        EXPECT_TRUE(eventually([&] { return live_programs().empty(); }))
            << testing::PrintToString(live_programs());
        EXPECT_THAT(held_named_objects(), testing::IsEmpty());
        return ran;
    }

    // The named objects of the machine that some process still holds. Each holder keeps a lock on
    // the object's file; a killed one leaves the file unlocked, for the next comer to clear away.
    std::vector<std::string> held_named_objects() const {
        std::vector<std::string> held;
        const fs::path folder = platform::named_object_folder(server.folder());
        if (!fs::exists(folder))
            return held;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const int file = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (file >= 0 && ::flock(file, LOCK_EX | LOCK_NB) != 0)
                held.push_back(entry.path().filename());
            if (file >= 0)
                ::close(file);
        }
        return held;
    }

    // The sections of qv.ini, after a check that the suite's reader takes it whole; 0 without one.
    common::qvini_section_mask qv_ini_sections() const {
        common::qvini_section_mask sections = 0;
        qv_ini(sections);
        return sections;
    }

    // The service's entry, read whole or missing, and the system's path as diskinstall left it.
    void expect_registry_whole() const {
        std::string path;
        EXPECT_EQ(platform::read_registry(platform::system_environment_key, "path", path), OS_OK);
        EXPECT_EQ(path, "C:\\qv");
        process reader([] {
            platform::service_config config;
            const os_rc rc = platform::read_service("Quillmarsh", config);
            return rc == OS_OK || rc == OS_ERR_NO_SUCH_SERVICE ? 0 : 2;
        });
        EXPECT_EQ(reader.wait(), 0);
    }

    // A first installation that ends with a whole server.
    void expect_mail_installed() const {
        EXPECT_EQ(qv_ini_sections(), unsigned(section::qvserver | section::mail));
        EXPECT_TRUE(service_registered());
        EXPECT_TRUE(database_opens(word1::mail));
        EXPECT_TRUE(database_opens(word1::directory));
    }

    // Strikes the points of a run in turn, each `stride`th from the first, until the fault no
    // longer finds one; checks what each strike left with `check`, and returns how many points
    // there were.
    template <typename Check>
    int strike_each_point(const std::string& keys, fault_kind kind, Check check) const {
        save();
        for (int at = 1;; at += stride) {
            SCOPED_TRACE(testing::Message() << "struck at " << at);
            restore();
            const outcome struck = run(keys, fault{kind, at, all_operations});
            if (!struck.tally.struck) {
                EXPECT_THAT(struck.output, HasSubstr(success));
                return struck.tally.counted;
            }
            SCOPED_TRACE("on " + struck.tally.struck_on.string());
            // The log's failures go untold, and so does a failed close of a directory that stays
            // whole: both come after all else is in.
            if (struck.output.find(success) != std::string::npos) {
                EXPECT_THAT(struck.tally.struck_on.filename().string(),
                            testing::AnyOf("qv.log", format("%xstd", unsigned(word1::directory))));
            }
            expect_registry_whole();
            check(struck);
            if (testing::Test::HasFailure())
                return at;
        }
    }

    int sweep_first_installation(fault_kind kind) const {
        return strike_each_point(std::string(first_mail_at_workgroup), kind, [&](const outcome&) {
            const common::qvini_section_mask sections = qv_ini_sections();
            EXPECT_THAT(sections, testing::AnyOf(0U, unsigned(section::qvserver | section::mail)));
            if (sections != 0)
                expect_mail_installed();
            // Run again, the installation finishes; one that was whole is made again over itself.
            const outcome again =
                run(sections ? "1\r1\r1\rY\r\r" : std::string(first_mail_at_workgroup));
            EXPECT_THAT(again.output, HasSubstr(success));
            expect_mail_installed();
            // The copy of the directory that a run keeps goes with the run that ends well.
            EXPECT_THAT(server.list("C:\\qv\\database"),
                        Not(testing::Contains(testing::EndsWith(".bup"))));
        });
    }

    int sweep_second_product(fault_kind kind) const {
        EXPECT_THAT(run(std::string(first_mail_at_workgroup)).output, HasSubstr(success));
        const std::string ini = server.read("C:\\qv\\qv.ini");
        const std::string mail = database_files(word1::mail);
        return strike_each_point(calendar, kind, [&](const outcome& struck) {
            EXPECT_EQ(database_files(word1::mail), mail);
            EXPECT_TRUE(database_opens(word1::mail));
            EXPECT_TRUE(database_opens(word1::directory));
            EXPECT_TRUE(service_registered());
            if (server.read("C:\\qv\\qv.ini") != ini ||
                struck.output.find(success) != std::string::npos) {
                EXPECT_EQ(qv_ini_sections(),
                          unsigned(section::qvserver | section::mail | section::calendar));
                EXPECT_TRUE(database_opens(word1::calendar));
            }
        });
    }
};

TEST_F(installer_faults, a_first_installation_on_a_full_disk_fails_and_runs_again) {
    EXPECT_GT(sweep_first_installation(fault_kind::disk_full), 200);
}

TEST_F(installer_faults, a_first_installation_killed_anywhere_runs_again) {
    EXPECT_GT(sweep_first_installation(fault_kind::kill), 200);
}

TEST_F(installer_faults, a_second_product_on_a_full_disk_keeps_the_first_whole) {
    EXPECT_GT(sweep_second_product(fault_kind::disk_full), 50);
}

TEST_F(installer_faults, a_second_product_killed_anywhere_keeps_the_first_whole) {
    EXPECT_GT(sweep_second_product(fault_kind::kill), 50);
}

}  // namespace
}  // namespace qv::test
