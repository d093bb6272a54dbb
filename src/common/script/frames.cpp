#include "common/script/frames.h"

#include <cstdlib>
#include <deque>
#include <utility>

namespace qv::common {
namespace {

constexpr std::size_t highest_level = 99;

// A deque leaves the lower frames where they are.
std::deque<script_frame> frames(1);

}  // namespace

script_frame& script_current_frame() {
    return frames.back();
}

bool script_frame_flag() {
    return frames.back().valid;
}

int script_push(script_frame frame) {
    if (frames.size() > highest_level)
        return -1;
    if (frame.arguments.empty())
        frame.arguments = std::exchange(frames.back().arguments, {});
    frames.push_back(std::move(frame));
    return 0;
}

int script_push_copy(bool valid) {
    script_frame copy = frames.back();
    copy.arguments.clear();
    copy.valid = valid;
    return script_push(std::move(copy));
}

int script_pop() {
    script_frame dropped;
    return script_pop_into(&dropped) == 0 ? 0 : -1;
}

int script_pop_into(script_frame* dropped) {
    if (!dropped)
        return -1;
    if (frames.size() == 1)
        return -2;
    *dropped = std::move(frames.back());
    frames.pop_back();
    frames.back().arguments = dropped->arguments;
    return 0;
}

void script_unwind_exit(int status) {
    frames.assign(1, {});
    std::exit(status);
}

}  // namespace qv::common
