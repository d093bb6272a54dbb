// The questions that every dialog of the installer asks. Escape answers input_escaped (-1).
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::installer {

// A field of one character with 'Y' or 'N' as its default; an empty prompt is "Install anyway
// (Y/N)? ". 1 for yes, 0 for no, -1 on escape; any other answer is asked again.
int ask_yes_no(std::string_view prompt, char default_answer);

// The least and the most that a number's field, and every place that the number goes, can hold.
struct number_range {
    std::int64_t least, most;
};

// The range of what a field of `width` characters takes, without a sign.
constexpr number_range digits_of(int width) {
    std::int64_t most = 9;
    for (int more = 1; more < width && most < INT32_MAX; ++more)
        most = most * 10 + 9;
    return {0, most < INT32_MAX ? most : INT32_MAX};
}

// The default in decimal; an answer that is no number is 0. An answer outside `range` is refused
// with a message that gives the range, and asked again. 0 or -1.
int ask_number(std::string_view prompt, std::int32_t default_value, int width, std::int32_t& value,
               number_range range);

// A text into a record's field, asked until it is not empty. 0 or -1.
int ask_until_given(std::string_view prompt, std::span<char> field, int width);

// A one-letter answer, in either case, asked until it is one of `letters`; the upper-case letter,
// or nothing on escape.
std::optional<char> ask_letter(std::string_view prompt, char default_answer,
                               std::string_view letters);

// Escape in a step of a dialog that `dialog` runs, which then answers input_escaped.
struct dialog_escape {};
inline void must(int answer) {
    if (answer == -1)
        throw dialog_escape{};
}
template <typename Body>
int dialog(Body body) {
    try {
        return body();
    } catch (const dialog_escape&) {
        return -1;
    }
}

// The same questions, for the steps of such a dialog.
bool yes(std::string_view prompt, char default_answer);
void ask_field(std::string_view prompt, std::span<char> field, int width);
void ask_text(std::string_view prompt, std::string& text, int width);
std::int32_t number(std::string_view prompt, std::int32_t default_value, int width,
                    number_range range);
char letter(std::string_view prompt, char default_answer, std::string_view letters);

}  // namespace qv::installer
