#include "platform/text_file.h"

#include <algorithm>

#include "base/status.h"

namespace qv::platform {

std::string with_crlf(std::string_view text) {
    std::string content;
    for (const char c : text) {
        if (c == '\n')
            content += '\r';
        content += c;
    }
    return content;
}

std::string without_crlf(std::string_view content) {
    std::string text;
    for (; !content.empty(); content.remove_prefix(1))
        if (!content.starts_with("\r\n"))
            text += content.front();
    return text;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        lines.push_back(text.substr(0, std::min(text.find('\n'), text.size()) + 1));
        text.remove_prefix(lines.back().size());
    }
    return lines;
}

os_rc read_text_file(std::string_view path, std::string& text) {
    QV_TRY(read_whole_file(path, text));
    text = without_crlf(text);
    return OS_OK;
}

os_rc write_text_file(std::string_view path, std::string_view text, durability level) {
    return write_whole_file(path, with_crlf(text), level);
}

}  // namespace qv::platform
