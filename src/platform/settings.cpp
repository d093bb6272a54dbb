#include "platform/settings.h"

#include <algorithm>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/replace.h"

namespace qv::platform {
namespace {

auto named(std::string_view name) {
    return [name](const auto& item) { return equals_ignoring_case(item.name, name); };
}

template <typename Item>
Item& find_or_add(std::vector<Item>& items, std::string_view name) {
    const auto found = std::find_if(items.begin(), items.end(), named(name));
    return found != items.end() ? *found : items.emplace_back(Item{std::string(name)});
}

settings parse(std::string_view text) {
    settings parsed;
    std::string_view section;
    for (std::string_view line : split(text, "\r\n")) {
        line = trim(line);
        if (line.starts_with(';') || line.starts_with('#'))
            continue;
        if (line.starts_with('[') && line.ends_with(']'))
            section = line.substr(1, line.size() - 2);
        else if (const std::size_t equals = line.find('='); equals != line.npos)
            parsed.set(section, trim(line.substr(0, equals)), trim(line.substr(equals + 1)));
    }
    return parsed;
}

std::string path_of(std::string_view file_name) {
    return machine_folder() + '/' + std::string(file_name);
}

}  // namespace

const settings::section* settings::find(std::string_view section_name) const {
    const auto found = std::find_if(sections.begin(), sections.end(), named(section_name));
    return found != sections.end() ? &*found : nullptr;
}

std::optional<std::string> settings::get(std::string_view section_name,
                                         std::string_view name) const {
    if (const section* in = find(section_name))
        for (const entry& candidate : in->entries)
            if (equals_ignoring_case(candidate.name, name))
                return candidate.value;
    return std::nullopt;
}

void settings::set(std::string_view section_name, std::string_view name, std::string_view value) {
    find_or_add(find_or_add(sections, section_name).entries, name).value = value;
}

void settings::erase(std::string_view section_name) {
    std::erase_if(sections, named(section_name));
}

os_rc load_settings(std::string_view file_name, settings& loaded) {
    loaded = {};
    file source;
    if (const os_rc rc = source.open_on_host(path_of(file_name), {}))
        return rc == OS_ERR_FILE_NOT_FOUND ? OS_OK : rc;
    std::string text;
    QV_TRY(read_rest(source, text));
    loaded = parse(text);
    return OS_OK;
}

os_rc save_settings(std::string_view file_name, const settings& content) {
    std::string text;
    bool lines_are_whole = true;
    const auto add_line = [&](const std::string& line) {
        lines_are_whole = lines_are_whole && line.find_first_of("\r\n") == line.npos;
        text += line + '\n';
    };
    for (const settings::section& section : content.sections) {
        add_line('[' + section.name + ']');
        for (const settings::entry& entry : section.entries)
            add_line(entry.name + " = " + entry.value);
        add_line("");
    }
    if (!lines_are_whole)
        return OS_ERR_INVALID_PARAMETER;

    replacement next;
    QV_TRY(next.begin_on_host(path_of(file_name)));
    QV_TRY(next.content().write(text_bytes(text)));
    return next.commit(durability::on_disk);
}

}  // namespace qv::platform
