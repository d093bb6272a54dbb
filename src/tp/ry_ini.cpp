#include "tp/ry_ini.h"

#include "base/text.h"
#include "platform/text_file.h"

namespace qv::tp {
namespace {

constexpr std::size_t max_line_length = 256;
constexpr std::string_view line_ends = "\n\r\x1a";
constexpr std::string_view blanks = " \t";

tp_config_item parse_entry(std::string_view line) {
    tp_config_item item{.number = leading_number(line).value_or(0)};
    const std::size_t equals = line.find('=');
    if (equals == line.npos) {
        item.well_formed = false;
        return item;
    }
    const std::string_view value = line.substr(equals + 1);
    const std::size_t comma = value.find(',');
    item.name = to_upper(trim(value.substr(0, comma), blanks));
    if (comma != value.npos)
        item.options = trim(value.substr(comma + 1), blanks);
    return item;
}

}  // namespace

std::optional<std::vector<tp_config_item>> parse_transport_section(std::string_view text) {
    std::vector<tp_config_item> items;
    bool in_section = false;
    for (std::string_view line : platform::lines_of(text)) {
        line = line.substr(0, max_line_length);
        line = trim_left(line.substr(0, line.find_first_of(line_ends)), blanks);
        if (!in_section)
            in_section = starts_ignoring_case(line, "[TRANSPORT]");
        else if (line.starts_with('['))
            break;
        else if (!line.empty() && !line.starts_with(';'))
            items.push_back(parse_entry(line));
    }
    if (!in_section)
        return std::nullopt;
    return items;
}

}  // namespace qv::tp
