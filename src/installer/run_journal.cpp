#include "installer/run_journal.h"

#include "base/status.h"
#include "base/text.h"
#include "common/ini/qvini.h"
#include "common/ini/qvini_records.h"
#include "installer/directory/connection.h"
#include "installer/products/defaults.h"
#include "installer/products/state.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/replace.h"

namespace qv::installer {
namespace {

using platform::durability;

// The journal's first line says whether qv.ini was there; its bytes follow.
constexpr std::string_view had_qvini = "QVRUN 1\n", had_none = "QVRUN 0\n";

std::string journal_path() {
    return installer().drive + "/qv/qvrun.bup";
}

// Reads the journal: false when it has another form.
bool parse(const std::string& journal, std::optional<std::string>& before) {
    if (journal.starts_with(had_qvini)) {
        before = journal.substr(had_qvini.size());
        return true;
    }
    before.reset();
    return journal == had_none;
}

os_rc put_back(const std::optional<std::string>& before) {
    const std::string path = installed_qvini_path();
    std::string now;
    if (before && platform::read_whole_file(path, now) == OS_OK && now == *before)
        return OS_OK;
    if (before)
        return platform::write_whole_file(path, *before, durability::on_disk);
    if (!platform::exists(path))
        return OS_OK;
    QV_TRY(platform::delete_file(path));
    return platform::flush_directory_of(path);
}

os_rc end_journal() {
    const std::string path = journal_path();
    QV_TRY(platform::delete_file(path));
    return platform::flush_directory_of(path);
}

// The database drive that qv.ini names, for the copy of the directory; none without qv.ini.
std::string database_disk_of_installed() {
    common::qvini_records records{};
    common::qvini_section_mask sections = common::qvini_section::qvserver;
    if (common::qvini_read(installed_qvini_path(), sections,
                           common::qvini_select(records, sections)) != 0)
        return {};
    return std::string(field_text(records.qvserver.database_disk));
}

}  // namespace

bool run_journal::recover() {
    std::string journal;
    if (platform::read_whole_file(journal_path(), journal) != OS_OK)
        return true;
    std::optional<std::string> before;
    if (!parse(journal, before))
        return end_journal() == OS_OK;
    // Without qv.ini before it, the run made the directory, on the drive that it chose.
    const std::string chosen_disk = database_disk_of_installed();
    if (put_back(before) != OS_OK)
        return false;
    if (!tamrend_put_back_database(before ? database_disk_of_installed() : chosen_disk))
        return false;
    return end_journal() == OS_OK;
}

os_rc run_journal::begin() {
    std::string content;
    const os_rc read = platform::read_whole_file(installed_qvini_path(), content);
    if (read != OS_OK && !platform::is_missing_file(read))
        return read;
    before_.reset();
    if (read == OS_OK)
        before_ = content;
    const std::string journal = before_ ? std::string(had_qvini) + *before_ : std::string(had_none);
    QV_TRY(platform::write_whole_file(journal_path(), journal, durability::on_disk));
    begun_ = true;
    return OS_OK;
}

void run_journal::commit() {
    if (std::exchange(begun_, false))
        end_journal();
}

os_rc run_journal::undo() {
    if (!begun_)
        return OS_OK;
    QV_TRY(put_back(before_));
    begun_ = false;
    return end_journal();
}

}  // namespace qv::installer
