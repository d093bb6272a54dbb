#include "common/ini/ini_rewriter.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/status.h"
#include "base/text.h"
#include "common/ini/ini_reader.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/text_file.h"

namespace qv::common {
namespace {

using platform::durability;

std::string backup_name(std::string_view path) {
    constexpr std::string_view extension = ".bup";
    const std::string_view name = platform::name_part(path);
    const std::size_t dot = name.rfind('.');
    if (dot != name.npos && !equals_ignoring_case(name.substr(dot), extension))
        path.remove_suffix(name.size() - dot);
    return std::string(path).append(extension);
}

// A file that is read-only, or that another opener keeps from writers, is refused.
os_rc read_for_rewriting(std::string_view path, std::string& content) {
    platform::file old;
    QV_TRY(old.open(path, {.access = platform::rights::read_write}));
    return platform::read_rest(old, content);
}

// The index of the section that a header line opens; the count of sections when it is another's.
std::size_t index_of(std::string_view header, std::span<const std::string_view> sections) {
    header.remove_prefix(1);
    const auto opened = [&](std::string_view name) {
        return header.starts_with(name) && header.substr(name.size()).starts_with(']');
    };
    return std::find_if(sections.begin(), sections.end(), opened) - sections.begin();
}

// Nothing when a writer fails.
std::optional<std::string> rewritten(std::string_view old_content,
                                     std::span<const std::string_view> sections,
                                     ini_section_writer writer) {
    std::string content;
    std::vector<bool> written(sections.size());
    const auto write_section = [&](std::size_t index) {
        std::string text;
        if (writer(text, index) != 0)
            return false;
        if (!text.empty() && !content.empty() && content.back() != '\n')
            text.insert(0, "\n");
        content += platform::with_crlf(text);
        written[index] = true;
        return true;
    };

    bool copying = true;
    for (const std::string_view line : platform::lines_of(old_content)) {
        if (line.starts_with('[')) {
            const std::size_t index = index_of(line, sections);
            copying = index == sections.size();
            if (!copying && !write_section(index))
                return std::nullopt;
        }
        if (copying)
            content += line;
    }
    for (std::size_t index = 0; index < sections.size(); ++index)
        if (!written[index] && !write_section(index))
            return std::nullopt;
    return content;
}

}  // namespace

int ini_rewrite_file(std::string_view path, std::span<const std::string_view> sections,
                     ini_section_writer writer) {
    std::string old_content;
    if (const os_rc rc = read_for_rewriting(path, old_content);
        rc && !platform::is_missing_file(rc))
        return ini_cannot_open;

    // The backup gets its name only when it is whole, so it is always fit to be restored.
    const std::string backup = backup_name(path);
    platform::replacement draft;
    if (draft.begin(backup) != OS_OK)
        return ini_cannot_open;
    const std::optional<std::string> content = rewritten(old_content, sections, writer);
    if (content && draft.content().write(text_bytes(*content)) == OS_OK &&
        draft.commit(durability::on_disk) == OS_OK &&
        platform::replace_file(backup, path, durability::on_disk) == OS_OK)
        return 0;
    platform::delete_file(backup);
    return ini_cannot_write;
}

os_rc ini_restore_backup(std::string_view path) {
    const std::string backup = backup_name(path);
    if (!platform::exists(backup))
        return OS_OK;
    return platform::replace_file(backup, path, durability::on_disk);
}

}  // namespace qv::common
