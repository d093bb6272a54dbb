#include "installer/startup/startup_files.h"

#include <algorithm>
#include <vector>

#include "base/text.h"
#include "common/script/tokens.h"
#include "installer/products/settings.h"
#include "platform/directory.h"
#include "platform/text_file.h"

namespace qv::installer {
namespace {

using file_lines = std::vector<std::string>;
constexpr std::size_t most_words = 30;

// The lines of a text without their line ends.
file_lines split_lines(std::string_view text) {
    file_lines result;
    for (std::string_view line : platform::lines_of(text)) {
        if (line.ends_with('\n'))
            line.remove_suffix(1);
        result.emplace_back(line);
    }
    return result;
}

// Nothing when the file cannot be read.
std::optional<file_lines> read_lines(const std::string& path) {
    std::string text;
    if (platform::read_text_file(path, text) != OS_OK)
        return std::nullopt;
    return split_lines(text);
}

int write_lines(const std::string& path, const file_lines& content, int failure) {
    std::string text;
    for (const std::string& line : content)
        text += line + '\n';
    return platform::write_text_file(path, text) == OS_OK ? 0 : failure;
}

std::string_view without_at(std::string_view line) {
    return line.starts_with('@') ? line.substr(1) : line;
}

bool has_prefix(std::string_view line, std::string_view prefix) {
    return without_at(line).starts_with(prefix);
}

bool has_any_prefix(std::string_view line, sf_patterns prefixes) {
    return std::ranges::any_of(prefixes, [&](std::string_view p) { return has_prefix(line, p); });
}

std::vector<std::string> words_of(std::string_view text) {
    std::vector<std::string> words = common::script_tokens(common::token_mode::quoted, text);
    if (words.size() > most_words)
        words.resize(most_words);
    return words;
}

bool is_remark(std::string_view pattern) {
    return starts_ignoring_case(trim_left(pattern), "REM");
}

bool matches_words(std::string_view line, std::string_view pattern) {
    if (is_remark(pattern))
        return equals_ignoring_case(without_at(line), pattern);
    const std::vector<std::string> wanted = words_of(pattern), found = words_of(without_at(line));
    if (wanted.empty() || found.size() < wanted.size())
        return false;
    return std::equal(wanted.begin(), wanted.end(), found.begin(), equals_ignoring_case);
}

// In the lists of sf_insert_line a remark is a prefix.
bool matches_listed(std::string_view line, sf_patterns patterns) {
    return std::ranges::any_of(patterns, [&](std::string_view pattern) {
        return is_remark(pattern) ? has_prefix(line, pattern) : matches_words(line, pattern);
    });
}

// Where a block lies: its first line and the line after it.
struct block_place {
    std::size_t first, after;
};

enum class block_search { found, missing, unclosed };

block_search find(const file_lines& content, std::string_view begin,
                  std::optional<std::string_view> end, block_place& place) {
    const auto start =
        std::ranges::find_if(content, [&](const std::string& l) { return has_prefix(l, begin); });
    if (start == content.end())
        return block_search::missing;
    place.first = std::size_t(start - content.begin());
    if (!end) {
        place.after = std::min(place.first + 2, content.size());
        return block_search::found;
    }
    const auto stop = std::find_if(start + 1, content.end(),
                                   [&](const std::string& l) { return has_prefix(l, *end); });
    if (stop == content.end())
        return block_search::unclosed;
    place.after = std::size_t(stop - content.begin()) + 1;
    return block_search::found;
}

// Splits the writer's output into lines.
file_lines written_by(const sf_writer& writer) {
    std::string output;
    writer(output);
    return split_lines(output);
}

// Where a new line or block goes: before the first line that the `before` test takes, or at the
// end; nothing when a line that the `after` test takes lies there or beyond.
template <typename Before, typename After>
std::optional<std::size_t> insertion_point(const file_lines& content, Before before, After after) {
    std::size_t at = 0;
    while (at < content.size() && !before(content[at]))
        ++at;
    for (std::size_t later = at; later < content.size(); ++later)
        if (after(content[later]))
            return std::nullopt;
    return at;
}

std::string marker(std::string_view text) {
    return '@' + std::string(text);
}

}  // namespace

int sf_find_block(const std::string& path, std::string_view begin,
                  std::optional<std::string_view> end) {
    const std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    block_place place{};
    return find(*content, begin, end, place) == block_search::found ? sf_done : sf_not_found;
}

int sf_insert_block(const std::string& path, sf_patterns before, sf_patterns after,
                    const sf_writer& writer) {
    std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    if (!writer)
        return sf_bad_order;
    const std::optional<std::size_t> at = insertion_point(
        *content, [&](const std::string& l) { return has_any_prefix(l, before); },
        [&](const std::string& l) { return has_any_prefix(l, after); });
    if (!at)
        return sf_bad_order;
    const file_lines block = written_by(writer);
    content->insert(content->begin() + std::ptrdiff_t(*at), block.begin(), block.end());
    return write_lines(path, *content, sf_write_failed);
}

int sf_delete_block(const std::string& path, std::string_view begin,
                    std::optional<std::string_view> end) {
    return sf_replace_block(path, begin, end, nullptr);
}

int sf_replace_block(const std::string& path, std::string_view begin,
                     std::optional<std::string_view> end, const sf_writer& writer) {
    std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    block_place place{content->size(), content->size()};
    const block_search search = find(*content, begin, end, place);
    if (search == block_search::unclosed)
        return sf_not_found;
    if (search == block_search::missing && !writer)
        return sf_done;
    content->erase(content->begin() + std::ptrdiff_t(place.first),
                   content->begin() + std::ptrdiff_t(place.after));
    if (writer) {
        const file_lines block = written_by(writer);
        content->insert(content->begin() + std::ptrdiff_t(place.first), block.begin(), block.end());
    }
    return write_lines(path, *content, sf_write_failed);
}

int sf_extract_block(const std::string& path, std::string_view begin,
                     std::optional<std::string_view> end, std::string& block, std::size_t size) {
    const std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    block_place place{};
    if (find(*content, begin, end, place) != block_search::found)
        return sf_not_found;
    std::string text;
    for (std::size_t at = place.first; at < place.after; ++at)
        text += (*content)[at] + '\n';
    if (text.size() >= size)
        return sf_write_failed;
    block = std::move(text);
    return sf_done;
}

int sf_count_lines(const std::string& path, std::string_view line) {
    const std::optional<file_lines> content = read_lines(path);
    if (!content)
        return 1;
    return int(std::ranges::count_if(*content,
                                     [&](const std::string& l) { return matches_words(l, line); }));
}

int sf_insert_line(const std::string& path, sf_patterns before, sf_patterns after,
                   std::string_view line) {
    std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    const std::optional<std::size_t> at = insertion_point(
        *content, [&](const std::string& l) { return matches_listed(l, before); },
        [&](const std::string& l) { return matches_listed(l, after); });
    if (!at)
        return sf_bad_order;
    content->insert(content->begin() + std::ptrdiff_t(*at), std::string(line));
    return write_lines(path, *content, sf_write_failed);
}

int sf_delete_lines(const std::string& path, std::string_view line, bool all) {
    std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    const std::size_t before = content->size();
    for (auto at = content->begin(); at != content->end();) {
        if (!matches_words(*at, line)) {
            ++at;
            continue;
        }
        at = content->erase(at);
        if (!all)
            break;
    }
    return content->size() == before ? sf_not_found : write_lines(path, *content, sf_write_failed);
}

int sf_replace_line(const std::string& path, std::string_view pattern, std::string_view new_line,
                    bool all) {
    std::optional<file_lines> content = read_lines(path);
    if (!content)
        return sf_cannot_open;
    bool replaced = false;
    for (std::string& l : *content) {
        if (!matches_words(l, pattern) || (replaced && !all))
            continue;
        l = new_line;
        replaced = true;
    }
    return replaced ? write_lines(path, *content, sf_write_failed) : sf_not_found;
}

int cfg_edit_key(const std::string& path, std::optional<std::string_view> section,
                 std::string_view key, const cfg_line_fn& edit) {
    const std::optional<file_lines> content = read_lines(path);
    if (!content)
        return cfg_cannot_open;
    const auto is_header = [](std::string_view l) { return trim_left(l).starts_with('['); };
    const auto is_section = [&](std::string_view l) {
        return starts_ignoring_case(trim_left(l), '[' + std::string(*section) + ']');
    };
    const auto is_key = [&](std::string_view l) {
        const std::string_view text = trim_left(l);
        if (!starts_ignoring_case(text, key))
            return false;
        const char next = text.size() > key.size() ? text[key.size()] : ' ';
        return next != '_' && !is_letter(next) && !is_digit(next);
    };
    const auto put = [](file_lines& to, const std::optional<std::string>& line) {
        if (line)
            to.push_back(*line);
    };

    file_lines result;
    std::size_t at = 0;
    if (section)
        for (bool found = false; at < content->size() && !found; ++at) {
            found = is_section((*content)[at]);
            result.push_back((*content)[at]);
        }
    const bool section_found = !section || (!result.empty() && is_section(result.back()));
    bool key_found = false, inserted = false;
    for (; at < content->size(); ++at) {
        const std::string& line = (*content)[at];
        if (section && section_found && is_header(line)) {
            if (!key_found)
                put(result, edit(std::nullopt));
            inserted = true;
            result.insert(result.end(), content->begin() + std::ptrdiff_t(at), content->end());
            break;
        }
        if (section_found && is_key(line)) {
            key_found = true;
            put(result, edit(line));
        } else {
            result.push_back(line);
        }
    }
    if (!key_found && !inserted) {
        if (section && !section_found)
            result.push_back('[' + std::string(*section) + ']');
        put(result, edit(std::nullopt));
    }
    return write_lines(path, result, cfg_failed);
}

int sf_remove_suite_blocks(const std::string& path) {
    sf_delete_block(path, older_begin, older_end);
    return sf_delete_block(path, suite_begin, suite_end) == sf_done ? 1 : 0;
}

int sf_write_autostart(const std::string& path, std::string_view drive) {
    constexpr std::string_view exit_line[] = {"EXIT"};
    return sf_insert_block(path, exit_line, {},
                           [&](std::string& output) {
                               output += marker(suite_begin) + '\n';
                               output += "CACHE /LAZY:ON\n";
                               output += format("%s\\QV\\QV START\n", std::string(drive).c_str());
                               output += marker(suite_end) + '\n';
                           }) == sf_done
               ? 1
               : 0;
}

int sf_remove_installation_block(const std::string& path) {
    return sf_delete_block(path, phase_begin, phase_end) == sf_done ? 1 : 0;
}

namespace {

// The edits of the network lines, on a file that a backup copy restores when one fails.
bool network_edits(const std::string& path, const network_lines& lines) {
    constexpr std::string_view exit_line[] = {"EXIT"};
    const auto present = [&](std::string_view line) { return sf_count_lines(path, line) > 0; };
    const auto insert_after = [&](std::string_view line, std::string_view after) {
        const std::string_view after_list[] = {after};
        return sf_insert_line(path, exit_line, after.empty() ? sf_patterns{} : after_list, line) ==
               sf_done;
    };
    // A line that must stand before EXIT and after another.
    const auto place = [&](std::string_view line, std::string_view after) {
        return present(line) || insert_after(line, after);
    };
    const auto replace_or_place = [&](const std::string& line, std::string_view pattern,
                                      std::string_view after) {
        return sf_replace_line(path, pattern, line, false) == sf_done || insert_after(line, after);
    };

    if (sf_remove_suite_blocks(path) != 1)
        return false;
    if (lines.netware) {
        if (lines.user.empty() || lines.drive_letter.empty() || present("LOGIN"))
            return true;
        return sf_insert_line(path, exit_line, {},
                              format("LOGIN %s/%s", lines.file_server_user.c_str(),
                                     lines.user.c_str())) == sf_done;
    }
    if (!place("NET START WORK", ""))
        return false;
    switch (lines.kind) {
    case network_kind::workstation:
        return replace_or_place(
                   format("NET LOGON %s %s", lines.user.c_str(), lines.password.c_str()),
                   "NET LOGON", "NET START WORK") &&
               place(format("NET USE %s \\\\%s\\QVDISK", lines.drive_letter.c_str(),
                            lines.server.c_str()),
                     "NET LOGON");
    case network_kind::server:
        return replace_or_place(format("NET LOGON ADMIN %s", administrator_password().c_str()),
                                "NET LOGON", "NET START WORK") &&
               place("NET START SERVER", "NET LOGON") &&
               place(format("NET SHARE QVDISK=%s\\QV", lines.share_drive.c_str()),
                     "NET START SERVER");
    case network_kind::none: return true;
    }
    return true;
}

// A copy of the file beside it, which puts the file back unless it is kept.
class backup {
public:
    explicit backup(const std::string& path) : path_(path) {
        copied_ = platform::read_text_file(path, text_) == OS_OK;
    }
    bool copied() const { return copied_; }
    void restore() const {
        if (copied_)
            platform::write_text_file(path_, text_);
    }

private:
    const std::string& path_;
    std::string text_;
    bool copied_ = false;
};

}  // namespace

int sf_write_network_lines(const std::string& path, const network_lines& lines) {
    const backup saved(path);
    if (!saved.copied())
        return 0;
    if (network_edits(path, lines))
        return 1;
    saved.restore();
    return 0;
}

int config_sys_second_phase(std::string_view diskette_drive, std::string_view drive,
                            const std::string& config_sys, const std::string& startup_file,
                            bool with_block, std::string_view command,
                            std::string_view computer_name) {
    const backup saved(config_sys);
    if (!saved.copied())
        return 0;
    const std::string directory = std::string(drive) + "\\QV";
    // The value of a line, upper-cased, or the default text.
    const auto value_of = [](std::optional<std::string_view> line, std::string_view default_text) {
        const std::string text = to_upper(line ? *line : default_text);
        const std::size_t equals = text.find('=');
        if (equals == text.npos)
            return std::pair(to_upper(default_text), std::string());
        return std::pair(text.substr(0, equals + 1), text.substr(equals + 1));
    };
    const auto with_directory = [&](std::string_view default_text) {
        return [&, default_text](std::optional<std::string_view> line) {
            auto [head, value] = value_of(line, default_text);
            if (value.find(to_upper(directory)) == value.npos)
                value = to_upper(directory) + ';' + value;
            return std::optional(head + value);
        };
    };
    const auto threads = [&](std::optional<std::string_view> line) {
        const auto [head, value] = value_of(line, "THREADS=");
        return std::optional(head + (value == "255" ? value : "255"));
    };
    const auto iopl = [&](std::optional<std::string_view> line) {
        const auto [head, value] = value_of(line, "IOPL=");
        return std::optional(head + (value.starts_with("YES") ? value : "YES"));
    };
    const auto rycomputer = [&](std::optional<std::string_view> line) {
        return std::optional(line
                                 ? std::string(*line)
                                 : format("SET RYCOMPUTER=%s", std::string(computer_name).c_str()));
    };
    bool edited =
        cfg_edit_key(config_sys, std::nullopt, "THREADS", threads) == cfg_done &&
        cfg_edit_key(config_sys, std::nullopt, "IOPL", iopl) == cfg_done &&
        cfg_edit_key(config_sys, std::nullopt, "LIBPATH", with_directory("libpath=")) == cfg_done &&
        cfg_edit_key(config_sys, std::nullopt, "SET PATH", with_directory("path=")) == cfg_done;
    if (edited && !computer_name.empty())
        edited = cfg_edit_key(config_sys, std::nullopt, "SET RYCOMPUTER", rycomputer) == cfg_done;
    if (!edited) {
        saved.restore();
        return 0;
    }
    if (!with_block && command.empty())
        return 1;
    constexpr std::string_view exit_line[] = {"EXIT"};
    sf_delete_block(startup_file, phase_begin, phase_end);
    return sf_insert_block(startup_file, exit_line, {},
                           [&](std::string& output) {
                               output += marker(phase_begin) + '\n';
                               output += "@echo ***************************************************"
                                         "***************.\n";
                               output += "@echo The second phase of Quillmarsh server "
                                         "installation will start.\n";
                               output += format("@echo Insert the same installation diskette "
                                                "into drive %s.\n",
                                                std::string(diskette_drive).c_str());
                               output += "pause\n";
                               output += std::string(command) + '\n';
                               output += marker(phase_end) + '\n';
                           }) == sf_done
               ? 1
               : 0;
}

}  // namespace qv::installer
