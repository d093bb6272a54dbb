// Trimming a log to its newer half.
#include <array>

#include "base/scope_exit.h"
#include "base/status.h"
#include "common/log/log_file.h"
#include "platform/path.h"
#include "platform/replace.h"

namespace qv::common {
namespace {

// Moves to the first header that begins a line after the middle, or to the end.
os_rc seek_newer_half(platform::file& log) {
    std::uint64_t size = 0;
    QV_TRY(log.size(size));
    log.seek(size / 2);
    std::array<std::uint8_t, 4096> block;
    bool at_line_start = false;
    for (std::size_t done = block.size(); done > 0;) {
        QV_TRY(log.read(block, done));
        for (std::size_t i = 0; i < done; ++i) {
            if (at_line_start && block[i] == log_header_mark) {
                log.seek(log.position() - done + i);
                return OS_OK;
            }
            at_line_start = block[i] == '\r' || block[i] == '\n';
        }
    }
    return OS_OK;
}

}  // namespace
}  // namespace qv::common

using namespace qv;
using namespace qv::common;

os_rc log_halve(const char* path) {
    using platform::rights;
    path = log_path(path);
    platform::file log;
    if (const os_rc rc = open_log_patiently(log, path, {rights::read_write, rights::none}))
        return platform::is_missing_file(rc) ? OS_OK : rc;
    QV_TRY(seek_newer_half(log));

    const std::string draft_path = platform::join_path(platform::directory_part(path), "qvbup.log");
    platform::file draft;
    QV_TRY(draft.open(draft_path, {rights::write, rights::none, platform::creation::always}));
    scope_exit clean_up([&] {
        draft.close();
        platform::delete_file(draft_path);
    });
    QV_TRY(platform::copy_rest(log, draft));
    QV_TRY(draft.close());

    // The old log stays open until it is replaced, so nobody adds an entry that would be lost.
    QV_TRY(platform::replace_file(draft_path, path, platform::durability::on_disk));
    clean_up.dismiss();
    return OS_OK;
}
