// The trace history, and the error entries that show it.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <quillmarsh/commo.h>

#include "base/text.h"

namespace qv::common {
namespace {

// `size` is how many items the row keeps, at most largest_row. The table is indexed by
// log_trace_row, so it must follow that order.
struct row_shape {
    const char* name;
    std::uint8_t size;
};

constexpr row_shape row_shapes[] = {{"Pr", 1},   {"Ses", 1},  {"Cmd", 2},
                                    {"Act", 15}, {"Err", 30}, {"Unk", 1}};
constexpr std::size_t largest_row = 30;

struct trace_item {
    std::uint32_t sequence;
    log_trace_row row;
    const char* text;
};

// `cursor` is the next place to write; once `wrapped`, the oldest item is there.
struct trace_ring {
    std::array<trace_item, largest_row> items;
    std::uint8_t cursor;
    bool wrapped;
};

// Plain data without a destructor, so a process can trace and log until its very end.
struct {
    trace_ring rings[std::size(row_shapes)]{};
    std::uint32_t next_sequence = 1;
    log_stamp stamp{};
    trace_item_formatter formatter = nullptr;
    int mode = LOG_OWN_ENTRY;
} history;

void free_copy(trace_item& item) {
    std::free(const_cast<char*>(std::exchange(item.text, nullptr)));
}

std::vector<trace_item> recorded_items() {
    std::vector<trace_item> items;
    for (std::size_t row = 0; row < std::size(row_shapes); ++row) {
        const trace_ring& ring = history.rings[row];
        // After three "Cmd" traces the cursor is 1 and the ring has wrapped, so both places count,
        // the newer one first; the sort by sequence restores the order across all rows.
        const std::size_t count = ring.wrapped ? row_shapes[row].size : ring.cursor;
        for (const trace_item& item : std::span(ring.items).first(count))
            if (item.text || row != LOG_TRACE_ERROR)
                items.push_back(item);
    }
    std::sort(items.begin(), items.end(),
              [](const trace_item& a, const trace_item& b) { return a.sequence < b.sequence; });
    return items;
}

std::string item_text(const trace_item& item) {
    if (!item.text)
        return "NULL\n";
    if (item.row == LOG_TRACE_ERROR)
        return std::string(item.text) + (std::strchr(item.text, '\n') ? "" : "\n");

    // Without a formatter this is "", so only the address appears; a formatter that returns null
    // leaves the text itself to be shown.
    const char* shown = history.formatter ? history.formatter(item.text) : "";
    if (shown)
        return format("%s %p\n", shown, static_cast<const void*>(item.text));
    const bool readable = item.text[0] >= ' ' && item.text[0] <= 'z';
    return format("%s\n", readable ? item.text : "?");
}

}  // namespace
}  // namespace qv::common

using namespace qv;
using namespace qv::common;

void log_trace(log_trace_row row, const char* text) {
    if (row < LOG_TRACE_PROCESS || row > LOG_TRACE_ERROR)
        row = LOG_TRACE_UNKNOWN;
    trace_ring& ring = history.rings[row];
    trace_item& item = ring.items[ring.cursor];
    if (row == LOG_TRACE_ERROR) {
        // Copied before the old text is freed: a failed copy leaves the ring as it was, and `text`
        // may even be the one about to go. The other rows keep the caller's pointer, which must
        // stay valid while the item is in the ring.
        if (text && !(text = strdup(text)))
            return;
        free_copy(item);
    }
    item = {history.next_sequence++, row, text};
    if (++ring.cursor == row_shapes[row].size) {
        ring.cursor = 0;
        ring.wrapped = true;
    }
}

void log_trace_free() {
    // The cursor stays where it is; recorded_items() skips the emptied error items.
    for (trace_item& item : history.rings[LOG_TRACE_ERROR].items)
        free_copy(item);
}

int log_write(const char* text, log_status_code code) {
    log_write_entry(text && *text ? text : "Error", code);
    return LOG_OK;
}

void log_write_entry(const char* text, log_status_code code) {
    constexpr log_status_code module_mask = 0xFFF;
    std::string body;
    for (const trace_item& item : recorded_items())
        body += format(" seg=%5.5ld cl=%-3.3s:", long(item.sequence), row_shapes[item.row].name) +
                item_text(item);
    body += text_or_empty(text);
    // Code 0x12345 gives mst=837 (0x345) and dts=0x1/1; bits 12 to 15 are not shown.
    if (code != 0)
        body +=
            format(", mst=%d, dts=0x%X/%d", int(code & module_mask), code >> 16, int(code >> 16));

    // In the other mode the caller must have an entry open, or log_put_text() drops the text; the
    // stamp then stays that of the last own entry.
    if (history.mode == LOG_OWN_ENTRY)
        log_entry(nullptr, LOG_CLASS_ERROR, body.c_str(), &history.stamp);
    else
        log_put_text(body.c_str());
}

void log_set_formatter(trace_item_formatter formatter, int mode) {
    history.formatter = formatter;
    history.mode = mode;
}

// Points to the shared stamp, which the next own entry overwrites; copy it to keep it.
const log_stamp* log_get_stamp() {
    return &history.stamp;
}
