#include "common/script/tokens.h"

#include "base/text.h"

namespace qv::common {

std::optional<std::string> script_next_token(token_mode mode, std::string_view& cursor) {
    cursor = trim_left(cursor);
    if (cursor.empty())
        return std::nullopt;

    std::string word;
    bool in_quotes = false, escaped = false;
    while (!cursor.empty()) {
        const char c = cursor.front();
        cursor.remove_prefix(1);
        const bool may_be_special = mode == token_mode::quoted && !escaped;
        if (!escaped && !in_quotes && white_space.find(c) != white_space.npos)
            break;
        escaped = may_be_special && c == '^';
        if (may_be_special && c == '"')
            in_quotes = !in_quotes;
        else if (!escaped)
            word += c;
    }
    return word;
}

std::vector<std::string> script_tokens(token_mode mode, std::string_view cursor) {
    std::vector<std::string> words;
    while (std::optional<std::string> word = script_next_token(mode, cursor))
        words.push_back(std::move(*word));
    return words;
}

}  // namespace qv::common
