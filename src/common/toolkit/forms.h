// Forms: windows laid out by the text table, whose typed fields edit a caller's record in place.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/console/screen.h"

namespace qv::common {

enum field_type : std::int32_t {
    text_field = 0,
    integer_field = 1,
    long_field = 2,
    date_field = 3,
    time_field = 4,
    radio_field = 5,
    check_field = 6,
    choice_field = 7,
    pick_field = 8,
};

namespace field_flag {
enum : std::uint32_t {
    digits_only = 0x1,
    nul_ended = 0x2,  // the value has width + 1 bytes
    read_only = 0x4,
    colon = 0x8,  // drawn with ":" in place of brackets
    show_trimmed = 0x10,
    show_right = 0x20,  // with show_trimmed: centred
    store_trimmed = 0x40,
    store_trimmed_too = 0x80,  // with store_trimmed: centred
    leave_when_full = 0x200,
    clear_on_typing = 0x400,
    no_brackets = 0x800,
    cursor_at_start = 0x1000,
    masked = 0x2000,
    upper_case = 0x4000,
};
}

// Appends the records of a pick list or a list box to a record file; 0 when it could.
using record_filler = std::function<int(int file)>;

struct form_field {
    std::int32_t number = 0;  // the "[n]" of the layout; 0 ends the fields
    std::int32_t type = text_field;
    std::int8_t next = 0, previous = 0;  // steps through the array; 0 none
    std::int8_t next_in_group = 0, previous_in_group = 0;
    std::uint32_t flags = 0;
    std::int32_t width = 0;   // of the value, in bytes
    std::int32_t offset = 0;  // in the record, made by form_layout
    std::uint8_t row = 0, column = 0, shown_width = 0, text_offset = 0, scroll = 0;
    record_filler filler;          // pick lists
    std::uint8_t pick_height = 0;  // 0: 8 rows
};

enum : int { frame_none = 0, frame_single = 1, frame_double = 2, frame_double_title_low = 3 };

struct form {
    int number = 0;  // its group in the text table's forms
    int top = 0, left = 0, bottom = 0, right = 0;
    int frame = frame_none;
    std::span<form_field> fields;  // up to the one numbered 0
};

// Clears the window, draws its frame, title and body lines from the text table, and places the
// fields where their markers stand. The layout's first line may move the window. Returns what it
// covered of the screen, when asked to keep it.
std::unique_ptr<screen_area> form_open(form& shown, bool save_screen);

// Gives each field its offset in the record, and returns the record's size.
int form_layout(form& laid_out);

// Draws every field's value, or one. A field that would lie outside the record is left out.
void form_show_fields(const form& shown, std::span<const std::uint8_t> record);
void form_show_field(const form_field& field, std::span<const std::uint8_t> record);

// The columns that a field's value takes on the screen, and its bytes in the record.
int form_field_shown_width(const form_field& field);
std::size_t form_field_size(const form_field& field);

// Whether the field's value lies inside the record.
bool form_field_fits(const form_field& field, std::span<const std::uint8_t> record);

// The key that ended a form, and the number of the field it ended on.
struct form_end {
    int key = 0;
    int field = 0;
};

// Sees (field number, key) after each field; nonzero keeps the form on that field.
using form_callback = std::function<int(int field, int key)>;

// Edits the record from the field numbered `start`, until a key that is no move ends the form.
form_end form_run(form& edited, int start, std::span<std::uint8_t> record,
                  const form_callback& callback = {});

// ---- Values ----

struct date_value {
    std::uint8_t day = 0, month = 0;
    std::uint8_t unused[2] = {};
    std::int32_t year = 0;
};
static_assert(sizeof(date_value) == 8);

struct time_value {
    std::uint8_t hour = 0, minute = 0;
};

enum : int {
    conversion_done = 0,
    conversion_mismatch = -1,
    conversion_no_such_day = -2,
    conversion_bad_month = -3,
    conversion_bad_pattern = -5,
    conversion_too_wide = -6,
    conversion_no_value = -7,
    conversion_bad_hour = -8,
    conversion_bad_minute = -9,
};

// Up to 19 characters each; the base is added to two-digit years. At first "dd.mm.yy", "hh:ii" and
// 1900.
void form_set_patterns(std::string_view date_pattern, std::string_view time_pattern,
                       int century_base);
date_value form_today();
time_value form_now();

int text_to_date(std::string_view text, date_value& date);
int text_to_time(std::string_view text, time_value& time);
std::string date_to_text(const date_value& date, int width);
std::string time_to_text(const time_value& time, int width);

// A field's value as it is shown, and a text stored into it. Neither reaches outside the record.
std::string field_to_text(const form_field& field, std::span<const std::uint8_t> record);
int text_to_field(const form_field& field, std::string_view text, std::span<std::uint8_t> record);

}  // namespace qv::common
