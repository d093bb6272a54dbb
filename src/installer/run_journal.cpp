#include "installer/run_journal.h"

#include "base/status.h"
#include "base/text.h"
#include "common/ini/qvini.h"
#include "common/ini/qvini_records.h"
#include "installer/directory/connection.h"
#include "installer/operations.h"
#include "installer/products/defaults.h"
#include "installer/products/state.h"
#include "os/program_calls.h"
#include "platform/directory.h"
#include "platform/file.h"
#include "platform/replace.h"

namespace qv::installer {
namespace {

using platform::durability;

// qv.ini's bytes as the run found them, or, when there was none, an empty marker. Putting the bytes
// back is a rename, which a full disk allows.
std::string copy_path() {
    return installer().drive + "/qv/qvrun.bup";
}

std::string none_path() {
    return installer().drive + "/qv/qvnone.bup";
}

os_rc remove_durably(const std::string& path) {
    QV_TRY(platform::delete_file(path));
    return platform::flush_directory_of(path);
}

// 0 when the journal is gone, or was never there.
os_rc end_journal() {
    for (const std::string& path : {copy_path(), none_path()})
        if (platform::exists(path))
            QV_TRY(remove_durably(path));
    return OS_OK;
}

// qv.ini as the journal has it: the copy takes its place, or qv.ini goes.
os_rc put_back() {
    const std::string path = installed_qvini_path();
    if (platform::exists(copy_path()))
        return platform::replace_file(copy_path(), path, durability::on_disk);
    if (!platform::exists(none_path()))
        return OS_OK;
    if (platform::exists(path))
        QV_TRY(remove_durably(path));
    return remove_durably(none_path());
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
    const bool had_qvini = platform::exists(copy_path());
    // A run that died after its commit leaves only the copy of the directory, to let go.
    if (!had_qvini && !platform::exists(none_path())) {
        tamrend_settle_database(database_disk_of_installed());
        return true;
    }
    // Without qv.ini before it, the run made the directory, on the drive that it chose.
    const std::string chosen_disk = database_disk_of_installed();
    if (put_back() != OS_OK)
        return false;
    if (!tamrend_put_back_database(had_qvini ? database_disk_of_installed() : chosen_disk))
        return false;
    // A server without qv.ini has no product, and no service: the dead run registered it.
    if (!had_qvini) {
        const os_rc deleted = OS_delete_service(suite_service);
        if (deleted != OS_OK && deleted != OS_ERR_NO_SUCH_SERVICE)
            return false;
    }
    return end_journal() == OS_OK;
}

os_rc run_journal::begin() {
    QV_TRY(end_journal());
    const std::string path = installed_qvini_path();
    const os_rc kept = platform::exists(path)
                           ? platform::copy_file(path, copy_path(), durability::on_disk)
                           : platform::write_whole_file(none_path(), "", durability::on_disk);
    // A copy that was written but not made durable must not go on to tell the next start that a
    // run began here.
    if (kept != OS_OK) {
        end_journal();
        return kept;
    }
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
    // Unchanged, qv.ini keeps its own file.
    std::string now, kept;
    if (platform::read_whole_file(installed_qvini_path(), now) == OS_OK &&
        platform::read_whole_file(copy_path(), kept) == OS_OK && now == kept) {
        begun_ = false;
        return end_journal();
    }
    QV_TRY(put_back());
    begun_ = false;
    return end_journal();
}
}  // namespace qv::installer
