// The commands that make a target from a source.
#include <algorithm>

#include "base/bytes.h"
#include "base/text.h"
#include "common/console/messages.h"
#include "common/pack/tpack.h"
#include "common/pack/unpack.h"
#include "common/script/commands.h"
#include "common/script/tokens.h"
#include "platform/directory.h"
#include "platform/path.h"

namespace qv::common {
namespace {

struct copy_request {
    std::string source, target;

    int run() const { return OS_copy_files(source.c_str(), target.c_str(), copy_progress_report); }

    int refuse_missing_source(const char* command) const {
        return msg_error_answer(format("%s: file %s does not exist.\n", command, source.c_str()));
    }
};

std::optional<copy_request> take_request(const char* command, std::string_view cursor) {
    const std::vector<std::string> words = script_tokens(token_mode::argument, cursor);
    if (words.size() == 2)
        return copy_request{words[0], words[1]};
    msg_error_answer(format("%s: too %s arguments.\n", command, words.size() < 2 ? "few" : "many"));
    return std::nullopt;
}

// The record's bytes run from the century to the minute.
bool is_before(const os_datetime& a, const os_datetime& b) {
    return std::ranges::lexicographical_compare(bytes_of(a), bytes_of(b));
}

}  // namespace

int script_cmd_copy(std::string_view, std::string_view cursor) {
    const std::optional<copy_request> copy = take_request("copy", cursor);
    if (!copy)
        return 1;
    if (!platform::has_wildcards(copy->source) && !platform::exists(copy->source))
        return copy->refuse_missing_source("copy");
    return copy->run();
}

int script_cmd_ccopy(std::string_view, std::string_view cursor) {
    const std::optional<copy_request> copy = take_request("ccopy", cursor);
    if (!copy)
        return 1;
    if (!platform::exists(copy->source) || !platform::exists(copy->target))
        return copy->run();
    os_datetime source_date, target_date;
    if (OS_get_filedate(copy->source.c_str(), &source_date) != OS_OK ||
        OS_get_filedate(copy->target.c_str(), &target_date) != OS_OK)
        return msg_error_answer("ccopy: cannot compare file dates.\n");
    return is_before(target_date, source_date) ? copy->run() : 0;
}

int script_cmd_ecopy(std::string_view, std::string_view cursor) {
    const std::optional<copy_request> copy = take_request("ecopy", cursor);
    if (!copy)
        return 1;
    if (!platform::exists(copy->source))
        return copy->refuse_missing_source("ecopy");
    return platform::exists(copy->target) ? 0 : copy->run();
}

int script_cmd_unpack(std::string_view, std::string_view cursor) {
    const std::vector<std::string> words = script_tokens(token_mode::argument, cursor);
    if (words.size() < 2)
        return msg_error_answer("unpack: too few arguments.\n");
    const bool consume = words.size() > 2;
    if (consume && !equals_ignoring_case(words[2], "-x"))
        return msg_error_answer("unpack: wrong third parameter.\n");
    if (words.size() > 3)
        return msg_error_answer("unpack: too many arguments.\n");
    return unpack_file(words[0], words[1], consume);
}

int script_cmd_tcrypt(std::string_view, std::string_view cursor) {
    const std::optional<std::string> source = script_next_token(token_mode::quoted, cursor);
    if (!source)
        return msg_error_answer("tcrypt: missing source filename.");
    return tcrypt(*source, script_next_token(token_mode::quoted, cursor).value_or(""), true, true);
}

int script_cmd_tdecrypt(std::string_view, std::string_view cursor) {
    // Unlike the others, this one gets the cursor before its own word.
    script_next_token(token_mode::quoted, cursor);
    const std::optional<std::string> source = script_next_token(token_mode::quoted, cursor);
    if (!source)
        return msg_error_answer("tdecrypt: missing source filename.");
    return tdecrypt(*source, script_next_token(token_mode::quoted, cursor).value_or(""), true, true,
                    true);
}

}  // namespace qv::common
