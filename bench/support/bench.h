// A benchmark runs on a throwaway machine and measures ours beside a peer, in one run.
#pragma once

#include <functional>
#include <span>
#include <string_view>
#include <vector>

namespace qv::bench {

// Each benchmark defines this; the program exits with 1 when a comparison in it missed.
void run();

// The seconds that `work` takes, once or at best.
double seconds(const std::function<void()>& work);
double best_seconds(const std::function<void()>& work, int rounds = 5);

// The median seconds of each, run in turns so that a change of load strikes all alike. For work of
// two processes, whose best time tells more of where they were scheduled than of the work.
std::vector<double> median_seconds_in_turns(std::span<const std::function<void()>> work,
                                            int rounds);

struct figure {
    std::string_view who;
    double value;
};

// Each prints a line with both figures, the ratio of ours to the peer's and the target for it.
void ratio_at_most(double target, std::string_view what, std::string_view unit, figure ours,
                   figure peer);
void ratio_at_least(double target, std::string_view what, std::string_view unit, figure ours,
                    figure peer);

// The most memory, in MB, that this process has had resident.
double peak_megabytes();

}  // namespace qv::bench
