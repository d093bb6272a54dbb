// Injected file faults. They strike the host calls that change files in this process's machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace qv::test {

// The operations that count, as a mask.
enum operations : std::uint8_t {
    writes = 1,     // also a change of size
    flushes = 2,    // of files and of directories
    renames = 4,    // also a link that gives a file its first name
    closes = 8,     // of a file written since it was opened
    segments = 16,  // the room of a new shared segment
    all_operations = writes | flushes | renames | closes | segments,
};

enum class fault_kind : std::uint8_t {
    none,       // only count
    fail,       // that one operation fails with an I/O error
    disk_full,  // a write stores half its bytes; from then on writes find no room
    kill,       // the process gets SIGKILL instead of the operation
    tear,       // the same, after half of a write's bytes
};

struct fault {
    fault_kind kind = fault_kind::none;
    int at = 0;  // 1 is the first counted operation
    operations among = all_operations;
};

// A program started with a fault and a tally (see process_options) counts in the tally's host file
// together with every program that it starts, so that the fault strikes whichever of them meets the
// point. What the tally holds after a run:
struct tally_reading {
    int counted = 0;
    bool struck = false;
    std::filesystem::path struck_on;  // the host path of the file
    std::string struck_in;            // the program that made the call
    operations struck_operation{};
};

// Makes the tally new before a run, and reads it after one.
void clear_tally(const std::filesystem::path& tally);
tally_reading read_tally(const std::filesystem::path& tally);

// Counts from zero and arms the fault in this process; arm({}) only counts. To try every point of a
// workload, raise `at` until the fault no longer strikes.
void arm(const fault& plan);

// Ends the fault and says whether it struck.
bool disarm();

// The operations counted since arm().
int operations_counted();

// While one lives, nothing is counted and no fault strikes.
struct fault_pause {
    fault_pause();
    ~fault_pause();
};

}  // namespace qv::test
