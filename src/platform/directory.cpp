/*
 * Looks up, lists, marks, creates and removes directory entries on the host under DOS naming
 * rules. Apart from the matcher, each operation first turns its path into a host location, then
 * makes the host call on that. Descriptions come from one helper, whether for a single path, a
 * wildcard search or a removal. Read-only and hidden live in the host's permission bits, so what
 * set_attributes stores there is what a later description reads back.
 */
#include "platform/directory.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/names.h"
#include "platform/path.h"

namespace qv::platform {
namespace {

// The sticky bit means nothing else on a folder that only its owner writes, or on a file.
constexpr mode_t hidden_bit = S_ISVTX;

os_rc describe_on_host(const std::string& host_path, entry& found) {
    struct stat status;
    if (::lstat(host_path.c_str(), &status) != 0)
        return last_host_error();
    found.is_link = S_ISLNK(status.st_mode);
    // Overwrites the link's own status with its target's, so is_link has to be settled first. If
    // the target is gone, lstat's values stand.
    if (found.is_link)
        ::stat(host_path.c_str(), &status);
    found.name = host_path.substr(host_parent(host_path).size());
    found.is_directory = S_ISDIR(status.st_mode);
    found.read_only = !(status.st_mode & S_IWUSR);
    found.hidden = status.st_mode & hidden_bit;
    found.size = found.is_directory ? 0 : status.st_size;
    found.last_write = status.st_mtime;
    return OS_OK;
}

// Folding to upper case puts "a_" after "ab", since '_' follows 'B' but precedes 'b'. Names that
// differ only in case count as equal.
bool comes_before(const entry& a, const entry& b) {
    return std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(),
                                        [](char x, char y) { return to_upper(x) < to_upper(y); });
}

}  // namespace

os_rc describe(std::string_view path, entry& found) {
    host_location location;
    QV_TRY(locate(path, location));
    return describe_on_host(location.path, found);
}

bool exists(std::string_view path) {
    host_location location;
    // locate can succeed for a name that is still free, so its result alone does not prove
    // existence.
    return locate(path, location) == OS_OK && location.exists;
}

bool is_directory(std::string_view path) {
    entry found;
    return describe(path, found) == OS_OK && found.is_directory;
}

os_rc set_attributes(std::string_view path, bool read_only, bool hidden) {
    host_location location;
    struct stat status;
    QV_TRY(locate(path, location));
    if (::lstat(location.path.c_str(), &status) != 0)
        return last_host_error();

    const mode_t old = status.st_mode & 07777;
    // Read-only drops the write bits of all users, but lifting it restores the owner's alone: 0664
    // becomes 0444, then 0644.
    mode_t wanted = read_only ? old & ~mode_t{0222} : old | S_IWUSR;
    wanted = hidden ? wanted | hidden_bit : wanted & ~hidden_bit;
    // chmod follows links, so without this test the target would be changed.
    if (S_ISLNK(status.st_mode) || wanted == old)
        return OS_OK;
    return ::chmod(location.path.c_str(), wanted) == 0 ? OS_OK : last_host_error();
}

bool matches_wildcards(std::string_view pattern, std::string_view name) {
    // Needs its own test: in the loop below, "a*." would match "a.b", as '*' reaches the end and
    // the final '.' matches nothing there.
    const bool wants_no_dot = pattern.ends_with("*.");
    if (wants_no_dot && name.find('.') != name.npos)
        return false;

    // reached[n]: the pattern so far can match the first n characters of the name.
    std::vector<char> reached(name.size() + 1), next;
    reached[0] = true;
    for (const char wanted : pattern) {
        next.assign(reached.size(), false);
        for (std::size_t n = 0; n <= name.size(); ++n) {
            if (!reached[n])
                continue;
            const bool at_end = n == name.size();
            if (wanted == '*')
                std::fill(next.begin() + n, next.end(), true);
            else if (wanted == '?')
                next[at_end || name[n] == '.' ? n : n + 1] = true;
            else if (at_end)
                next[n] |= wanted == '.';
            else
                next[n + 1] |= to_upper(wanted) == to_upper(name[n]);
        }
        reached.swap(next);
    }
    return reached.back();
}

os_rc find_entries(std::string_view pattern, std::vector<entry>& found) {
    found.clear();
    const std::string_view wanted = name_part(pattern);
    if (wanted.empty())
        return OS_ERR_FILE_NOT_FOUND;
    if (!has_wildcards(wanted)) {
        entry only;
        QV_TRY(describe(pattern, only));
        found.push_back(std::move(only));
        return OS_OK;
    }

    host_location folder;
    std::vector<std::string> names;
    // With the dot added, a pattern without a directory part searches ".", the current directory.
    QV_TRY(locate(std::string(directory_part(pattern)) + '.', folder));
    if (!folder.exists)
        return OS_ERR_PATH_NOT_FOUND;
    QV_TRY(names_in(folder.path, names));
    for (const std::string& name : names) {
        entry match;
        // An entry that vanishes between the listing and this look is left out and does not fail
        // the search.
        if (matches_wildcards(wanted, name) &&
            describe_on_host(folder.path + '/' + name, match) == OS_OK)
            found.push_back(std::move(match));
    }
    std::sort(found.begin(), found.end(), comes_before);
    return found.empty() ? OS_ERR_FILE_NOT_FOUND : OS_OK;
}

os_rc create_directory(std::string_view path, bool owner_only) {
    host_location location;
    QV_TRY(locate_to_create(path, location));
    return ::mkdir(location.path.c_str(), owner_only ? 0700 : 0777) == 0 ? OS_OK
                                                                         : last_host_error();
}

os_rc remove_directory(std::string_view path) {
    host_location location;
    entry found;
    QV_TRY(locate(path, location));
    QV_TRY(describe_on_host(location.path, found));
    if (!found.is_directory)
        return OS_ERR_NOT_A_DIRECTORY;
    if (found.name.empty())
        return OS_ERR_ACCESS_DENIED;  // a drive's root
    const char* const host_path = location.path.c_str();
    // rmdir refuses a link, even one to a directory, and refuses a directory that still has
    // entries.
    return (found.is_link ? ::unlink(host_path) : ::rmdir(host_path)) == 0 ? OS_OK
                                                                           : last_host_error();
}

}  // namespace qv::platform
