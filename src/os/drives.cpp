#include <algorithm>

#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/path.h"
#include "platform/process.h"

using namespace qv;

namespace {

std::string drive_text(char letter) {
    return {letter, ':'};
}

os_rc read_label(char letter, char* label) {
    std::string text;
    QV_TRY(platform::volume_label(letter, text));
    fill_field({label, OS_ENTRY_NAME_SIZE}, text);
    return OS_OK;
}

}  // namespace

os_rc OS_get_current_disk(char* drive) {
    copy_out(drive, drive_text(platform::current_drive()));
    return OS_OK;
}

os_rc OS_set_current_disk(const char* drive) {
    return platform::set_current_directory(drive_text(drive[0]));
}

os_rc OS_goto_directory(const char* path) {
    return text_or_empty(path).empty() ? OS_OK : platform::set_current_directory(path);
}

os_rc OS_chdir(const char* path) {
    const std::string before = platform::current_directory();
    if (platform::set_current_directory(path) != OS_OK)
        return OS_FAILED;
    if (platform::current_drive() == before.front())
        return OS_OK;
    return platform::set_current_directory(before) == OS_OK ? OS_OK : OS_FAILED;
}

uint32_t OS_get_free_disk_space() {
    const auto space = platform::space_on(platform::current_drive());
    return space ? uint32_t(std::min<std::uint64_t>(space->free_bytes, UINT32_MAX)) : 0;
}

uint32_t OS_get_disk_alloc_unit_size() {
    constexpr uint32_t usual_unit = 4096;
    const auto space = platform::space_on(platform::current_drive());
    return space ? space->allocation_unit : usual_unit;
}

os_rc OS_get_volume(char* label) {
    const os_rc rc = read_label(platform::current_drive(), label);
    if (rc != OS_ERR_NO_VOLUME_LABEL)
        return rc;
    copy_out(label, "");
    return OS_OK;
}

int OS_get_disk_label(char* label, const char* drive) {
    const os_rc rc = read_label(drive[0], label);
    return rc != OS_OK && rc != OS_ERR_NO_VOLUME_LABEL;
}

int OS_get_program_dir(char* buffer, uint32_t size) {
    const auto program = platform::path_on_machine(platform::program_host_path());
    if (!program || platform::directory_part(*program).size() >= size)
        return 0;
    copy_out(buffer, platform::directory_part(*program));
    return 1;
}
