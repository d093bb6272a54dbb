// "convert.tab": the tables that every process of the suite shares, and may change.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_charset.h>
#include <quillmarsh/os.h>

#include "dc/charset/tables.h"

namespace qv::dcconv {
namespace {

constexpr const char* segment_name = "convert.tab";

// The creator marks the tables as written in a byte that the layout leaves unused, so that a
// process that attaches meanwhile waits for them.
constexpr std::uint8_t written_mark = 1;
constexpr int wait_steps = 1000;

shared_tables* attached = nullptr;

void fill(shared_tables& t) {
    for (int b = 0; b < 256; ++b) {
        if (b < 128) {
            t.widen_1[b] = std::uint8_t(b);
            t.widen_2[b] = std::uint8_t(b);
            t.narrow_1[b] = std::uint8_t(b);
            t.narrow_2[b] = std::uint8_t(b);
            t.fold[b] = b >= 'a' && b <= 'z' ? std::uint8_t(b - 'a' + 'A') : std::uint8_t(b);
        } else {
            t.narrow_1[b] = b < 0x80 + int(narrow_850_high.size()) ? narrow_850_high[b - 0x80]
                                                                   : std::uint8_t('-');
            t.narrow_2[b] = '-';
            t.fold[b] = fold_850_high[b - 0x80];
        }
    }
}

std::atomic_ref<std::uint8_t> mark_of(shared_tables& t) {
    return std::atomic_ref<std::uint8_t>(t.unused_1[0]);
}

shared_tables* attach() {
    if (void* const found = OS_get_segment(segment_name)) {
        auto* const t = static_cast<shared_tables*>(found);
        for (int step = 0; step < wait_steps && mark_of(*t).load() != written_mark; ++step)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return t;
    }
    void* const made = OS_create_segment(segment_name, sizeof(shared_tables));
    if (!made)
        return static_cast<shared_tables*>(OS_get_segment(segment_name));
    auto* const t = static_cast<shared_tables*>(made);
    fill(*t);
    mark_of(*t).store(written_mark);
    return t;
}

}  // namespace

shared_tables& tables() {
    if (!attached) {
        attached = attach();
        if (!attached) {
            log_write("convert:create_segment failed: exiting", 0);
            std::exit(1);
        }
    }
    return *attached;
}

}  // namespace qv::dcconv

using namespace qv::dcconv;

namespace {

void through(const std::uint8_t* table, const void* source, void* destination, int32_t length,
             bool seven_bit) {
    const auto* from = static_cast<const std::uint8_t*>(source);
    auto* to = static_cast<std::uint8_t*>(destination);
    for (int32_t at = 0; at < length; ++at)
        to[at] = seven_bit && from[at] >= 0x80 ? std::uint8_t('-') : table[from[at]];
}

}  // namespace

void dc_conv_tables(void) {
    tables();
}

void dc_conv_widen(const void* source, void* destination, int32_t length) {
    through(tables().widen_1, source, destination, length, true);
}

void dc_conv_narrow(const void* source, void* destination, int32_t length) {
    through(tables().narrow_1, source, destination, length, false);
}

void dc_conv_set_pair(uint8_t code, uint8_t character) {
    if (code >= 0x80)
        return;
    tables().widen_1[code] = character;
    tables().narrow_1[character] = code;
}

void dc_conv2_widen(const void* source, void* destination, int32_t length) {
    through(tables().widen_2, source, destination, length, true);
}

int32_t dc_conv2_narrow(const void* source, void* destination, int32_t length) {
    through(tables().narrow_2, source, destination, length, false);
    return length;
}

void dc_conv2_set_pair(uint8_t code, uint8_t character) {
    if (code >= 0x80)
        return;
    tables().widen_2[code] = character;
    tables().narrow_2[character] = code;
}

void dc_fold(const void* source, void* destination, int32_t length) {
    through(tables().fold, source, destination, length, false);
}

void dc_fold_set(uint8_t byte, uint8_t folded) {
    tables().fold[byte] = folded;
}
