/*
 * Copies built diskette contents into a machine's A: folder and can run the real installer on
 * them.
 */
#include "support/diskettes.h"

#include "support/process.h"

namespace qv::test {
namespace fs = std::filesystem;
namespace {

void insert(std::initializer_list<int> numbers, const machine& into) {
    // Keeps this setup out of an armed fault's count.
    const fault_pause pause;
    into.make_directory("A:\\");
    for (const std::string& name : into.list("A:\\"))
        fs::remove_all(into.host("A:\\") / name);
    // The contents of several diskettes merge in one folder; fs::copy throws if two hold the same
    // file name in the same place.
    for (const int number : numbers)
        fs::copy(built("media/disk" + std::to_string(number)), into.host("A:\\"),
                 fs::copy_options::recursive);
}

}  // namespace

void insert_diskette(int number, const machine& into) {
    insert({number}, into);
}

void insert_all_diskettes(const machine& into) {
    insert({1, 2, 3, 4}, into);
}

void install_from_diskettes(const machine& on) {
    insert_all_diskettes(on);
    process diskinstall({.on = &on, .directory = "A:\\"}, built("bin/diskinstall"));
    diskinstall.type("\r");
    const std::string output = diskinstall.finish();
    if (diskinstall.wait() != 0)
        throw std::runtime_error("diskinstall failed:\n" + output);
}

}  // namespace qv::test
