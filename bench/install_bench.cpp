// A first VexaMail installation on a fresh machine, from the menu to the banner: the time that it
// takes beyond the waits that the installer and its directory server are given, and its memory.
#include <sys/resource.h>

#include "support/bench.h"
#include "support/diskettes.h"
#include "support/process.h"

namespace qv::bench {
namespace {

using test::this_machine;

// Waits and sleeps run this many times as fast, so that what is left is the work.
constexpr int clock_rate = 1000;
// The specified waits of this installation: the directory server's start and stop, its stop
// checks and the installer's farewell.
constexpr double specified_wait_seconds = 10 + 10 + 3 + 3;

constexpr const char* keys = "1\r1\r1\r\r1\r\r\r\r\r\r\r\r\r q\r";

double installer_peak_megabytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace

void run() {
    test::speed_up_clock(clock_rate);
    test::install_from_diskettes(this_machine());
    std::string output;
    const double elapsed = seconds([&] {
        test::process installer({.directory = "C:\\qv"}, test::built("bin/installer"));
        installer.type(keys);
        output = installer.finish();
        if (installer.wait() != 0 || output.find("Installation successfully done.") == output.npos)
            throw std::runtime_error("the installation failed:\n" + output);
    });
    const double beyond_waits = elapsed - specified_wait_seconds / clock_rate;
    ratio_at_most(1, "first VexaMail installation beyond the waits", "s",
                  {"installer", beyond_waits}, {"allowed", 1});
    ratio_at_most(1, "memory of the programs", "MB", {"installer", installer_peak_megabytes()},
                  {"allowed", 32});
}

}  // namespace qv::bench
