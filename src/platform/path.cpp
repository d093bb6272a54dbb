/*
 * Turns a path of the machine into a full path, and that into a place on the host, where each
 * drive is a folder. full_path checks no files; it fills in the drive and directory from one
 * process-wide current_place. locate then matches the names to the host's, folder by folder if the
 * path is not there as spelled. path_on_machine goes the other way and gives current_place its
 * first directory.
 */
#include "platform/path.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/names.h"

namespace qv::platform {
namespace {

constexpr std::size_t root_length = 3;  // "C:\"

std::string root_of(char letter) {
    return {to_upper(letter), ':', '\\'};
}

std::string drive_folder(char letter) {
    return machine_folder() + "/drives/" + to_lower(letter);
}

bool is_host_folder(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Unlike stat, lstat does not follow a link, so a link whose target is missing still counts as a
// name that is taken.
bool is_on_host(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Each drive has its own current directory, kept as a full path from the root. directory_on takes
// a capital letter as its index; 'a' would give 32, outside the array.
struct current_place {
    char drive = 'C';
    std::array<std::string, 26> directories;

    current_place() {
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            directory_on(letter) = root_of(letter);
        // This runs while current() is still making its static object, so path_on_machine must not
        // reach current() again, as full_path does.
        if (auto start = path_on_machine("."))
            enter(*start);
    }

    std::string& directory_on(char letter) { return directories[letter - 'A']; }

    void enter(const std::string& full) {
        drive = full.front();
        directory_on(drive) = full;
    }
};

current_place& current() {
    static auto& place = *new current_place;
    return place;
}

// Finds one more name below a folder that exists.
void descend(host_location& location, std::string_view name) {
    const std::string folder = location.path + '/';
    location.path = folder + std::string(name);
    // The asked spelling is tried first, which spares reading the folder. If no spelling is there,
    // the path keeps the name as asked and exists stays false.
    location.exists = is_on_host(location.path);
    if (location.exists)
        return;
    if (const auto spelling = spelling_in(folder, name)) {
        location.path = folder + *spelling;
        location.exists = true;
    }
}

os_rc locate(std::string_view path, bool to_create, host_location& location) {
    std::string full;
    QV_TRY(full_path(path, full));
    std::string below_root = full.substr(root_length - 1);
    std::replace(below_root.begin(), below_root.end(), '\\', '/');

    const std::string drive = drive_folder(full.front());
    location = {drive + below_root, true};
    // A path spelled just as on the host needs no search, and no lock, as nothing is left to
    // create.
    if (is_on_host(location.path))
        return OS_OK;

    location = {drive, is_host_folder(drive)};
    const std::vector<std::string_view> names = split(below_root, "/");
    if (names.empty())
        return OS_ERR_PATH_NOT_FOUND;
    for (const std::string_view& name : names) {
        if (!location.exists || !is_host_folder(location.path))
            return OS_ERR_PATH_NOT_FOUND;
        // Locked before the search, so that its answer still holds when the caller creates the
        // name. Comparing addresses, not texts, keeps the first a in a\b\a from passing for the
        // last.
        if (to_create && &name == &names.back())
            location.creation_lock = lock_folder(location.path);
        descend(location, name);
    }
    return OS_OK;
}

}  // namespace

bool is_valid_name(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < ' ' || is_separator(c) ||
               std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    });
}

bool has_wildcards(std::string_view path) {
    return path.find_first_of("*?") != path.npos;
}

std::string_view directory_part(std::string_view path) {
    return path.substr(0, path.find_last_of("\\/:") + 1);
}

std::string_view name_part(std::string_view path) {
    return path.substr(directory_part(path).size());
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!name_part(directory).empty())
        path += '\\';
    return path += name;
}

os_rc full_path(std::string_view path, std::string& full) {
    if (path.empty())
        return OS_ERR_PATH_NOT_FOUND;
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
        return OS_ERR_NETWORK_PATH;

    char drive = current().drive;
    if (path.size() >= 2 && path[1] == ':') {
        if (!is_letter(path[0]))
            return OS_ERR_INVALID_DRIVE;
        drive = to_upper(path[0]);
        path.remove_prefix(2);
    }
    const bool from_root = !path.empty() && is_separator(path.front());
    // With D:\a current on D, "D:x" becomes "D:\a\x", while "D:\x" starts from the root.
    std::string result = from_root ? root_of(drive) : current().directory_on(drive);

    for (std::string_view name : split(path, "\\/")) {
        if (name == "..") {
            // In "C:\a\b" the last backslash is at 4, which leaves "C:\a"; in "C:\a" it is at 2,
            // and the minimum of 3 keeps the root whole.
            result.resize(std::max(result.rfind('\\'), root_length));
            continue;
        }
        // A name never ends in dots or blanks: "README." is "README", and "." is nothing.
        name = trim_right(name, ". ");
        if (!is_valid_name(name))
            return OS_ERR_INVALID_NAME;
        if (!name.empty())
            result = join_path(result, name);
    }
    if (result.size() > max_path_length)
        return OS_ERR_PATH_TOO_LONG;
    full = std::move(result);
    return OS_OK;
}

char current_drive() {
    return current().drive;
}

std::string current_directory() {
    return current().directory_on(current().drive);
}

os_rc set_current_directory(std::string_view path) {
    std::string full;
    host_location location;
    QV_TRY(full_path(path, full));
    if (!drive_exists(full.front()))
        return OS_ERR_INVALID_DRIVE;
    QV_TRY(locate(full, location));
    if (!location.exists && name_part(path).empty() && path.size() < root_length)
        full = root_of(full.front());  // the drive's current directory has been removed
    else if (!location.exists)
        return OS_ERR_FILE_NOT_FOUND;
    else if (!is_host_folder(location.path))
        return OS_ERR_NOT_A_DIRECTORY;
    // Reached only after the checks, so a failure leaves the old drive and directory in place.
    current().enter(full);
    return OS_OK;
}

bool drive_exists(char letter) {
    return is_letter(letter) && is_host_folder(drive_folder(letter));
}

std::optional<disk_space> space_on(char letter) {
    struct statvfs status;
    if (!is_letter(letter) || ::statvfs(drive_folder(letter).c_str(), &status) != 0)
        return std::nullopt;
    // Widened before multiplying: 2,000,000 free blocks of 4096 bytes are 8,192,000,000 bytes,
    // more than 32 bits hold.
    return disk_space{std::uint64_t{status.f_bavail} * status.f_frsize,
                      static_cast<std::uint32_t>(status.f_frsize)};
}

os_rc volume_label(char letter, std::string& label) {
    if (!drive_exists(letter))
        return OS_ERR_INVALID_DRIVE;
    const auto configured = machine_settings().get("labels", {&letter, 1});
    if (!configured)
        return OS_ERR_NO_VOLUME_LABEL;
    label = *configured;
    return OS_OK;
}

os_rc locate(std::string_view path, host_location& location) {
    return locate(path, false, location);
}

os_rc locate_to_create(std::string_view path, host_location& location) {
    return locate(path, true, location);
}

std::optional<std::string> path_on_machine(const std::string& host_path) {
    // The slash at the end of both texts keeps a drive at /data/c from matching /data/cd, and lets
    // the drive's folder itself match.
    const std::string real = host_real_path(host_path) + '/';
    std::optional<std::string> shortest;
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!drive_exists(letter))
            continue;
        const std::string root =
            std::string(trim_right(host_real_path(drive_folder(letter)), "/")) + '/';
        if (!real.starts_with(root))
            continue;
        std::string path = root_of(letter);
        for (const std::string_view name : split(std::string_view(real).substr(root.size()), "/"))
            path = join_path(path, name);
        // Drives may nest. With C at /data and D at /data/work, /data/work/x is "C:\work\x" or
        // "D:\x", and the shorter wins; on a tie the earlier letter stays.
        if (!shortest || path.size() < shortest->size())
            shortest = path;
    }
    return shortest;
}

}  // namespace qv::platform
