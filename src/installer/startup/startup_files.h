// The server's start-up files: command files such as CONFIG.SYS and AUTOEXEC.BAT, edited a line or
// a marked block at a time, and files of KEY=value lines. Every edit replaces the file whole, or
// leaves it as it was; no line is lost, however long.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::installer {

enum sf_result : int {
    sf_done = 0,
    sf_cannot_open = 1,
    sf_no_temporary = 2,
    sf_bad_order = 3,  // or a required argument is missing
    sf_not_found = 4,
    sf_write_failed = 5,
};

inline constexpr std::string_view suite_begin = "REM Quillmarsh Server Software === begin ===";
inline constexpr std::string_view suite_end = "REM Quillmarsh Server Software === end ===";
inline constexpr std::string_view older_begin = "REM Drumvale Office Server Software === begin ===";
inline constexpr std::string_view older_end = "REM Drumvale Office Server Software === end ===";
inline constexpr std::string_view phase_begin = "REM Quillmarsh Server Installation === begin ===";
inline constexpr std::string_view phase_end = "REM Quillmarsh Server Installation === end ===";

// Writes the lines of a block, each ending with "\n".
using sf_writer = std::function<void(std::string& output)>;
using sf_patterns = std::span<const std::string_view>;

// Markers and prefixes compare the start of a line, after a leading "@", in the same case. A
// missing end marker takes the line after the begin marker as the block's end.
int sf_find_block(const std::string& path, std::string_view begin,
                  std::optional<std::string_view> end);
int sf_insert_block(const std::string& path, sf_patterns before, sf_patterns after,
                    const sf_writer& writer);
int sf_delete_block(const std::string& path, std::string_view begin,
                    std::optional<std::string_view> end);
int sf_replace_block(const std::string& path, std::string_view begin,
                     std::optional<std::string_view> end, const sf_writer& writer);
int sf_extract_block(const std::string& path, std::string_view begin,
                     std::optional<std::string_view> end, std::string& block, std::size_t size);

// Lines match a pattern word by word, in any case, and may have more words; a pattern that starts
// with REM matches a whole line in any case.
int sf_count_lines(const std::string& path, std::string_view line);
int sf_insert_line(const std::string& path, sf_patterns before, sf_patterns after,
                   std::string_view line);
int sf_delete_lines(const std::string& path, std::string_view line, bool all);
int sf_replace_line(const std::string& path, std::string_view pattern, std::string_view new_line,
                    bool all);

// Gets a key's line without its line end, or nothing when the file has none, and answers the line
// to write or nothing to drop it.
using cfg_line_fn = std::function<std::optional<std::string>(std::optional<std::string_view>)>;
enum cfg_result : int { cfg_done = 0, cfg_cannot_open = 1, cfg_no_temporary = 2, cfg_failed = 3 };
int cfg_edit_key(const std::string& path, std::optional<std::string_view> section,
                 std::string_view key, const cfg_line_fn& edit);

// The writers. Each answers 1 on success, else 0.
int sf_remove_suite_blocks(const std::string& path);
int sf_write_autostart(const std::string& path, std::string_view drive);
int sf_remove_installation_block(const std::string& path);

enum class network_kind { none = 0, workstation = 1, server = 2 };
struct network_lines {
    std::string user, server, share_drive, drive_letter, password, file_server_user;
    network_kind kind = network_kind::none;
    bool netware = false;
};
int sf_write_network_lines(const std::string& path, const network_lines& lines);

// `computer_name` adds a SET RYCOMPUTER line when it is not empty (the NetWare form).
int config_sys_second_phase(std::string_view diskette_drive, std::string_view drive,
                            const std::string& config_sys, const std::string& startup_file,
                            bool with_block, std::string_view command,
                            std::string_view computer_name = {});

}  // namespace qv::installer
