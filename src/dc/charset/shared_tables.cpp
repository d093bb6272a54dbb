// "convert.tab": the tables that every process of the suite shares, and may change.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_charset.h>
#include <quillmarsh/os.h>

#include "base/bytes.h"
#include "dc/charset/tables.h"
#include "os/object_names.h"
#include "platform/segment.h"

namespace qv::dcconv {
namespace {

constexpr const char* segment_name = "convert.tab";

// The tables are marked as written in a byte that the layout leaves unused. This process makes
// them with their contents and the mark in one step; tables that another maker left unmarked are
// waited for a while and then not believed: they are written again, whole.
constexpr std::uint8_t written_mark = 1;
// Claims the rewriting for one process; others that see it wait for written_mark.
constexpr std::uint8_t being_written = 2;
// With a sleep of a millisecond per step, the wait lasts at least about a second before it gives
// up.
constexpr int wait_steps = 1000;

shared_tables* attached = nullptr;

void fill(shared_tables& t) {
    for (int b = 0; b < 256; ++b) {
        if (b < 128) {
            // Codes below 128 start as themselves in all five tables, except that fold turns a-z
            // into A-Z. The widen tables end here, at 128 entries.
            t.widen_1[b] = std::uint8_t(b);
            t.widen_2[b] = std::uint8_t(b);
            t.narrow_1[b] = std::uint8_t(b);
            t.narrow_2[b] = std::uint8_t(b);
            t.fold[b] = b >= 'a' && b <= 'z' ? std::uint8_t(b - 'a' + 'A') : std::uint8_t(b);
        } else {
            // The list has 48 entries, for 0x80 to 0xAF; from 0xB0 on the character becomes '-'.
            t.narrow_1[b] = b < 0x80 + int(narrow_850_high.size()) ? narrow_850_high[b - 0x80]
                                                                   : std::uint8_t('-');
            t.narrow_2[b] = '-';
            t.fold[b] = fold_850_high[b - 0x80];
        }
    }
}

// The mark lies in memory that several processes see, so it is read and written atomically: a
// process that sees written_mark also sees the tables stored before it.
std::atomic_ref<std::uint8_t> mark_of(shared_tables& t) {
    return std::atomic_ref<std::uint8_t>(t.unused_1[0]);
}

bool wait_for_mark(shared_tables& t) {
    for (int step = 0; step < wait_steps; ++step) {
        if (mark_of(t).load() == written_mark)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void write_again(shared_tables& t) {
    // The exchange succeeds only while the mark still has the value just read, so of several
    // processes that gave up waiting together, one gets the claim. The rest wait again, and write
    // the tables themselves if the claimant does not finish in time.
    std::uint8_t seen = mark_of(t).load();
    const bool is_mine =
        seen != being_written && mark_of(t).compare_exchange_strong(seen, being_written);
    if (!is_mine && wait_for_mark(t))
        return;
    // Built aside and copied table by table, which leaves the mark between them untouched; copying
    // the whole structure would overwrite it too early.
    shared_tables whole{};
    fill(whole);
    std::memcpy(t.widen_1, whole.widen_1, sizeof t.widen_1);
    std::memcpy(t.narrow_1, whole.narrow_1, sizeof t.narrow_1);
    std::memcpy(t.widen_2, whole.widen_2, sizeof t.widen_2);
    std::memcpy(t.narrow_2, whole.narrow_2, sizeof t.narrow_2);
    std::memcpy(t.fold, whole.fold, sizeof t.fold);
    // Must come last, as waiting processes use the tables as soon as they see it.
    mark_of(t).store(written_mark);
}

shared_tables* attach() {
    // Static, because the pointer returned leads into this segment and is kept for the life of the
    // process.
    static platform::segment segment;
    shared_tables initial{};
    fill(initial);
    initial.unused_1[0] = written_mark;
    if (segment.open_or_create(os::segment_name(segment_name), sizeof initial, bytes_of(initial)) !=
            OS_OK ||
        segment.bytes().size() < sizeof initial)
        return nullptr;
    auto* const t = reinterpret_cast<shared_tables*>(segment.bytes().data());
    // When the mark is already there, the first look finds it and nothing sleeps.
    if (!wait_for_mark(*t))
        write_again(*t);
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
    // The widen tables have 128 entries, so `seven_bit` keeps higher bytes from indexing past
    // their end and gives '-' for them.
    for (int32_t at = 0; at < length; ++at)
        to[at] = seven_bit && from[at] >= 0x80 ? std::uint8_t('-') : table[from[at]];
}

}  // namespace

void dc_conv_tables(void) {
    // Attaches ahead of the first conversion; it returns only when that worked.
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
    // Other pairs are not undone: after (0x5B, 0x8E), 0x5B widens to 0x8E and 0x8E narrows to
    // 0x5B, but 0x5B itself still narrows to 0x5B as before. The change applies to all processes
    // that share the tables.
    tables().widen_1[code] = character;
    tables().narrow_1[character] = code;
}

void dc_conv2_widen(const void* source, void* destination, int32_t length) {
    through(tables().widen_2, source, destination, length, true);
}

int32_t dc_conv2_narrow(const void* source, void* destination, int32_t length) {
    through(tables().narrow_2, source, destination, length, false);
    // One byte gives one byte, so the length is that of the source.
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
    // Unlike the pairs this takes any byte, since fold has all 256 entries.
    tables().fold[byte] = folded;
}
