/*
 * Times work, compares two figures against a target ratio, and turns the outcome into the exit
 * code. The main function runs the benchmark on the far side of a fork, while the parent only
 * passes on the exit code. Each comparison goes through one reporting function, which prints a
 * line and records a miss in a flag that is never cleared, so a later success cannot hide it.
 */
#include "support/bench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/resource.h>

#include "support/process.h"

namespace qv::bench {
namespace {

bool missed = false;

void report(const char* bound, double target, bool met, std::string_view what,
            std::string_view unit, figure ours, figure peer) {
    const auto shown = [unit](figure one) {
        char text[128];
        // Both views may lack a closing NUL, so their lengths are passed along; snprintf cuts a
        // text that is too long for the array.
        std::snprintf(text, sizeof text, "%.*s %.4g %.*s", int(one.who.size()), one.who.data(),
                      one.value, int(unit.size()), unit.data());
        return std::string(text);
    };
    std::printf("%-44.*s %s, %s: ratio %.2f, target %s %g%s\n", int(what.size()), what.data(),
                shown(ours).c_str(), shown(peer).c_str(), ours.value / peer.value, bound, target,
                met ? "" : "  MISSED");
    // Flushed at once, so the line is out even if a later step ends the process abruptly.
    std::fflush(stdout);
    missed = missed || !met;
}

}  // namespace

double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double best_seconds(const std::function<void()>& work, int rounds) {
    // The first run is unconditional, so 5 rounds are 1 + 4 runs, and a count of 0 or less still
    // gives one.
    double best = seconds(work);
    while (--rounds > 0)
        best = std::min(best, seconds(work));
    return best;
}

std::vector<double> median_seconds_in_turns(std::span<const std::function<void()>> work,
                                            int rounds) {
    std::vector<std::vector<double>> times(work.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t n = 0; n < work.size(); ++n)
            times[n].push_back(seconds(work[n]));
    std::vector<double> medians;
    for (std::vector<double>& of_one : times) {
        std::ranges::sort(of_one);
        // The middle of the sorted times: index 2 of 5, and also index 2 of 4, the upper of the
        // two middle ones. Rounds must be at least 1.
        medians.push_back(of_one[of_one.size() / 2]);
    }
    return medians;
}

void ratio_at_most(double target, std::string_view what, std::string_view unit, figure ours,
                   figure peer) {
    // Multiplied rather than divided, so a peer of 0 needs no special case here. With target 1, 3
    // s against 2 s misses and prints the ratio 1.50.
    report("at most", target, ours.value <= target * peer.value, what, unit, ours, peer);
}

void ratio_at_least(double target, std::string_view what, std::string_view unit, figure ours,
                    figure peer) {
    report("at least", target, ours.value >= target * peer.value, what, unit, ours, peer);
}

double peak_megabytes() {
    rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark, so it covers everything the
    // process has done so far.
    return double(usage.ru_maxrss) / 1024;
}

}  // namespace qv::bench

int main(int argc, char** argv) {
    using namespace qv;
    test::process::run_body_if_asked(argc, argv, nullptr);
    int exit_code;
    if (test::fork_on_fresh_machine(exit_code) == test::side::parent)
        return exit_code;
    bench::run();
    return bench::missed;
}
