#include "common/console/keys.h"

#include <utility>

#include "base/text.h"
#include "platform/console.h"

namespace qv::common {
namespace {

namespace scan = platform::scan;

// The extended codes of a key: alone, and with each modifier.
struct extended_codes {
    int plain, shift, ctrl, alt;
};

constexpr struct {
    std::uint8_t scan_code, with_ctrl;
} cursor_keys[] = {
    {scan::home, 119},      {scan::up, 141},     {scan::page_up, 132}, {scan::left, 115},
    {scan::centre, 143},    {scan::right, 116},  {scan::end, 117},     {scan::down, 145},
    {scan::page_down, 118}, {scan::insert, 146}, {scan::del, 147},
};

std::optional<int> pending_code;

extended_codes codes_of(int code) {
    if (code >= scan::f1 && code <= scan::f10)
        return {code, code + 25, code + 35, code + 45};
    if (code == scan::f11)
        return {133, 135, 137, 139};
    if (code == scan::f12)
        return {134, 136, 138, 140};
    for (const auto& cursor_key : cursor_keys)
        if (cursor_key.scan_code == code)
            return {code, code, cursor_key.with_ctrl, code + 80};
    return {code, code, code, code};
}

int whole_code(const platform::key_press& press) {
    if (press.character == 0) {
        const extended_codes codes = codes_of(press.scan_code);
        return key::extended + (press.alt     ? codes.alt
                                : press.ctrl  ? codes.ctrl
                                : press.shift ? codes.shift
                                              : codes.plain);
    }
    if (press.alt && is_letter(char(press.character)))
        return key::extended + press.scan_code;
    if (press.shift && press.scan_code == scan::tab)
        return key::shift_tab;
    if (press.ctrl && press.scan_code == scan::backspace)
        return key::ctrl_backspace;
    return press.character;
}

}  // namespace

int scr_get_key() {
    if (pending_code)
        return *std::exchange(pending_code, std::nullopt);
    const int code = whole_code(platform::read_key());
    if (code < key::extended)
        return code;
    pending_code = code - key::extended;
    return 0;
}

int scr_peek_key() {
    if (pending_code)
        return *pending_code;
    const std::optional<platform::key_press> press = platform::peek_key();
    return press ? press->character : no_key_waiting;
}

void scr_flush_keys() {
    scr_forget_pending_key();
    platform::discard_keys();
}

void scr_forget_pending_key() {
    pending_code.reset();
}

int scr_get_whole_key() {
    const int character = scr_get_key();
    return character != 0 ? character : key::extended + scr_get_key();
}

}  // namespace qv::common
