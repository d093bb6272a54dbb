#include "installer/products/prompts.h"

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"

namespace qv::installer {

using common::input_escaped;
using common::scr_input_field;

int ask_yes_no(std::string_view prompt, char default_answer) {
    const std::string_view asked = prompt.empty() ? "Install anyway (Y/N)? " : prompt;
    for (;;) {
        std::string answer(1, default_answer);
        if (scr_input_field(asked, answer, 1) == input_escaped)
            return input_escaped;
        const std::string_view given = trim(answer);
        if (given.size() == 1 && to_upper(given[0]) == 'Y')
            return 1;
        if (given.size() == 1 && to_upper(given[0]) == 'N')
            return 0;
    }
}

namespace {

// The decimal number that begins the text, 0 when none does; one too long for any range is held at
// the largest that the type has, so that it is refused rather than wrapped into a range.
std::int64_t typed_number(std::string_view text) {
    text = trim(text);
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+'))
        text.remove_prefix(1);
    constexpr std::int64_t ceiling = INT64_MAX / 10 - 9;
    std::int64_t number = 0;
    for (; !text.empty() && text.front() >= '0' && text.front() <= '9'; text.remove_prefix(1))
        number = number < ceiling ? number * 10 + (text.front() - '0') : INT64_MAX;
    return negative ? -number : number;
}

}  // namespace

int ask_number(std::string_view prompt, std::int32_t default_value, int width, std::int32_t& value,
               number_range range) {
    for (;;) {
        std::string answer = std::to_string(default_value);
        if (scr_input_field(prompt, answer, width) == input_escaped)
            return input_escaped;
        const std::int64_t given = typed_number(answer);
        if (given >= range.least && given <= range.most) {
            value = std::int32_t(given);
            return 0;
        }
        common::msg_error(format("Give a number from %lld to %lld.",
                                 static_cast<long long>(range.least),
                                 static_cast<long long>(range.most)));
    }
}

int ask_until_given(std::string_view prompt, std::span<char> field, int width) {
    do {
        if (scr_input_field(prompt, field, width) == input_escaped)
            return input_escaped;
    } while (trim(field_text(field)).empty());
    return 0;
}

std::optional<char> ask_letter(std::string_view prompt, char default_answer,
                               std::string_view letters) {
    for (;;) {
        std::string answer(1, default_answer);
        if (scr_input_field(prompt, answer, 1) == input_escaped)
            return std::nullopt;
        const std::string_view given = trim(answer);
        if (given.size() == 1 && letters.find(to_upper(given[0])) != letters.npos)
            return to_upper(given[0]);
    }
}

bool yes(std::string_view prompt, char default_answer) {
    const int answer = ask_yes_no(prompt, default_answer);
    must(answer);
    return answer == 1;
}

void ask_field(std::string_view prompt, std::span<char> field, int width) {
    must(scr_input_field(prompt, field, width));
}

void ask_text(std::string_view prompt, std::string& text, int width) {
    must(scr_input_field(prompt, text, width));
}

std::int32_t number(std::string_view prompt, std::int32_t default_value, int width,
                    number_range range) {
    std::int32_t value = 0;
    must(ask_number(prompt, default_value, width, value, range));
    return value;
}

char letter(std::string_view prompt, char default_answer, std::string_view letters) {
    const std::optional<char> answer = ask_letter(prompt, default_answer, letters);
    if (!answer)
        throw dialog_escape{};
    return *answer;
}

}  // namespace qv::installer
