// The installer struck at each write-like call of a run (writes, flushes, renames and links, closes
// after a write, the room of a shared segment), those of the programs that it starts included: one
// call failed, a full disk, and a kill. Whatever strikes, the run may not say that it succeeded,
// qv.ini is as it was before the run, nothing of the run outlives it, and the same keys run again.
#include <fcntl.h>
#include <fstream>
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
const std::string remove_calendar = "5\r1\r2\r\r\r";
const std::string removed = "Removal successfully done.";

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
    outcome run(const std::string& keys, const std::optional<fault>& with_fault = {},
                std::string_view quit = then_quit) const {
        clear_tally(tally);
        process program({.directory = "C:\\qv", .with_fault = with_fault, .fault_tally = tally},
                        built("bin/installer"));
        program.type(keys + std::string(quit));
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

    // qv.ini's bytes; nothing when there is none.
    std::optional<std::string> qv_ini_bytes() const {
        if (!server.exists("C:\\qv\\qv.ini"))
            return std::nullopt;
        return server.read("C:\\qv\\qv.ini");
    }

    // A program start, which puts back what a killed run left.
    void start_and_quit() const { run("", {}, "q\r"); }

    void expect_no_copies_left() const {
        for (const char* folder : {"C:\\qv", "C:\\qv\\database"})
            if (server.exists(folder)) {
                EXPECT_THAT(server.list(folder), Not(testing::Contains(testing::EndsWith(".bup"))))
                    << folder;
            }
    }

    // One line per point struck, for the figures of a whole sweep: QV_FAULT_REPORT names the file.
    static void report(std::string_view workload, fault_kind kind, int at, const outcome& struck) {
        const char* file = std::getenv("QV_FAULT_REPORT");
        if (!file)
            return;
        const auto said = [&](const char* text) {
            return struck.output.find(text) != std::string::npos;
        };
        const char* ended = said("successfully done") ? "succeeded"
                            : said(" failed.\n")      ? "failed"
                            : said(" not done.\n")    ? "not-done"
                                                      : "ended";
        std::ofstream(file, std::ios::app)
            << workload << ' ' << int(kind) << ' ' << at << ' '
            << int(struck.tally.struck_operation) << ' ' << struck.tally.struck_in << ' '
            << struck.tally.struck_on.filename().string() << ' ' << ended << '\n';
    }

    // Strikes the points of a run in turn, each `stride`th after the first few, until the fault no
    // longer finds one. After each, a killed run is put back by the next start. Then the server is
    // as it was before the run, qv.ini to the byte, or else the run finished: it said so, after a
    // failure that did no harm, or it was killed after its last change. `check` is told which, and
    // looks at the rest; it runs the keys again after a run that did not finish. Returns how many
    // points there were.
    template <typename Check>
    int strike_each_point(std::string_view workload, const std::string& keys,
                          const std::string& done, fault_kind kind, Check check) const {
        save();
        const std::optional<std::string> before = qv_ini_bytes();
        // The first points, where the run sets down its journal, are all struck.
        for (int at = 1;; at += at < stride ? 1 : stride) {
            SCOPED_TRACE(testing::Message() << "struck at " << at);
            restore();
            const outcome struck = run(keys, fault{kind, at, all_operations});
            if (!struck.tally.struck) {
                EXPECT_THAT(struck.output, HasSubstr(done));
                return struck.tally.counted;
            }
            report(workload, kind, at, struck);
            SCOPED_TRACE("on " + struck.tally.struck_on.string() + " in " + struck.tally.struck_in);
            // A run that lived to its end leaves no copy behind for the next start to believe; a
            // killed run leaves its journal, for that start.
            if (kind != fault_kind::kill)
                expect_no_copies_left();
            const bool succeeded = struck.output.find("successfully done") != std::string::npos;
            if (kind == fault_kind::kill)
                start_and_quit();
            const bool finished = succeeded || qv_ini_bytes() != before;
            if (finished && !succeeded) {
                EXPECT_EQ(kind, fault_kind::kill) << "a failed run that changed qv.ini";
            }
            expect_registry_whole();
            // A failed log entry is told nowhere: it comes after all else is in.
            check(finished, succeeded && struck.tally.struck_on.filename() != "qv.log");
            expect_no_copies_left();
            if (testing::Test::HasFailure())
                return at;
        }
    }

    int sweep_first_installation(fault_kind kind) const {
        const std::string keys(first_mail_at_workgroup);
        return strike_each_point("first", keys, success, kind, [&](bool finished, bool looked_at) {
            if (!finished) {
                EXPECT_FALSE(server.exists("C:\\qv\\qv.ini"));
                EXPECT_FALSE(service_registered());
                EXPECT_THAT(run(keys).output, HasSubstr(success));
            }
            expect_mail_installed();
            if (looked_at) {
                EXPECT_EQ(directory().word_1, word1::mail | word1::directory);
            }
        });
    }

    // The databases of the server with VexaMail, and with `calendar_too` the calendar's.
    void expect_databases_whole(bool calendar_too) const {
        EXPECT_TRUE(database_opens(word1::mail));
        EXPECT_TRUE(database_opens(word1::directory));
        EXPECT_EQ(database_opens(word1::calendar), calendar_too);
        EXPECT_TRUE(service_registered());
    }

    int sweep_second_product(fault_kind kind) const {
        EXPECT_THAT(run(std::string(first_mail_at_workgroup)).output, HasSubstr(success));
        const std::string mail = database_files(word1::mail);
        return strike_each_point(
            "second", calendar, success, kind, [&](bool finished, bool looked_at) {
                EXPECT_EQ(database_files(word1::mail), mail);
                if (!finished) {
                    EXPECT_THAT(run(calendar).output, HasSubstr(success));
                }
                EXPECT_EQ(qv_ini_sections(),
                          unsigned(section::qvserver | section::mail | section::calendar));
                expect_databases_whole(true);
                if (looked_at) {
                    EXPECT_EQ(directory().word_1, word1::mail | word1::directory | word1::calendar);
                }
            });
    }

    int sweep_removal(fault_kind kind) const {
        EXPECT_THAT(run(std::string(first_mail_at_workgroup)).output, HasSubstr(success));
        EXPECT_THAT(run(calendar).output, HasSubstr(success));
        return strike_each_point(
            "removal", remove_calendar, removed, kind, [&](bool finished, bool looked_at) {
                if (!finished) {
                    // Nothing went: the calendar is whole, and goes now.
                    expect_databases_whole(true);
                    EXPECT_THAT(run(remove_calendar).output, HasSubstr(removed));
                }
                EXPECT_EQ(qv_ini_sections(), unsigned(section::qvserver | section::mail));
                // Killed between its commit and the deletion, a removal leaves the database's
                // files, for the next installation of the product to make anew.
                if (finished && kind == fault_kind::kill) {
                    EXPECT_TRUE(database_opens(word1::mail));
                    EXPECT_TRUE(database_opens(word1::directory));
                } else {
                    expect_databases_whole(false);
                }
                if (looked_at) {
                    EXPECT_EQ(directory().word_1, word1::mail | word1::directory);
                }
            });
    }
};

TEST_F(installer_faults, a_first_installation_on_a_full_disk_fails_and_runs_again) {
    EXPECT_GT(sweep_first_installation(fault_kind::disk_full), 200);
}

TEST_F(installer_faults, a_first_installation_with_any_one_call_failed_fails_and_runs_again) {
    EXPECT_GT(sweep_first_installation(fault_kind::fail), 200);
}

TEST_F(installer_faults, a_first_installation_killed_anywhere_runs_again) {
    EXPECT_GT(sweep_first_installation(fault_kind::kill), 200);
}

TEST_F(installer_faults, a_second_product_on_a_full_disk_keeps_the_first_whole) {
    EXPECT_GT(sweep_second_product(fault_kind::disk_full), 50);
}

TEST_F(installer_faults, a_second_product_with_any_one_call_failed_keeps_the_first_whole) {
    EXPECT_GT(sweep_second_product(fault_kind::fail), 50);
}

TEST_F(installer_faults, a_second_product_killed_anywhere_keeps_the_first_whole) {
    EXPECT_GT(sweep_second_product(fault_kind::kill), 50);
}

TEST_F(installer_faults, a_removal_on_a_full_disk_removes_nothing_or_all) {
    EXPECT_GT(sweep_removal(fault_kind::disk_full), 20);
}

TEST_F(installer_faults, a_removal_with_any_one_call_failed_removes_nothing_or_all) {
    EXPECT_GT(sweep_removal(fault_kind::fail), 20);
}

TEST_F(installer_faults, a_removal_killed_anywhere_removes_nothing_or_all) {
    EXPECT_GT(sweep_removal(fault_kind::kill), 20);
}

}  // namespace
}  // namespace qv::test
