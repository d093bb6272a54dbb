// The words of a script line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::common {

enum class token_mode {
    command = 0,   // characters count as they are
    argument = 1,  // the same
    quoted = 2,    // "a b" is one word, and ^ makes the next character count as it is
};

// Takes the next word from the cursor, which is the rest of a line; nothing at its end.
std::optional<std::string> script_next_token(token_mode mode, std::string_view& cursor);

// All the words that are left.
std::vector<std::string> script_tokens(token_mode mode, std::string_view cursor);

}  // namespace qv::common
