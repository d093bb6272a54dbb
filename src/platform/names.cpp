/*
 * Lists a host folder and finds how a name is spelled there, whatever case it is asked in. A small
 * folder is read anew for each question. One that turns out large gets an index, a sorted set that
 * inotify events keep up to date, for the questions after that one. A single inotify descriptor
 * serves the indexes, and the mutex, which spelling_in holds throughout, guards them and the
 * pointers that find() returns into them.
 */
#include "platform/names.h"

#include <cerrno>
#include <dirent.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sys/inotify.h>
#include <unistd.h>

#include "base/bytes.h"
#include "base/text.h"
#include "platform/host.h"

namespace qv::platform {
namespace {

// Every new file has to be shown absent in every case. Reading a large folder each time would make
// filling it quadratic, so such a folder's names are kept, and the host reports each change to
// them.
class name_indexes {
public:
    // Pairs of a name in capitals and its spelling.
    using index = std::set<std::pair<std::string, std::string>>;

    static constexpr std::size_t worthwhile_size = 200;

    std::mutex mutex;

    const index* find(const std::string& folder) {
        if (by_watch_.empty())
            return nullptr;
        // Pending events go in before the lookup, so the index shows the folder as of this call,
        // and one whose watch has ended is already gone.
        catch_up();
        // The watch identifies the folder itself, whatever has been renamed on the way to it.
        const int watch = ::inotify_add_watch(changes_.get(), folder.c_str(), watched);
        // Adding a watch to a folder already watched returns its old number. A number without an
        // index is a new watch that nobody needs, so it is taken back.
        if (const auto found = by_watch_.find(watch); found != by_watch_.end())
            return &found->second;
        ::inotify_rm_watch(changes_.get(), watch);
        return nullptr;
    }

    void add(const std::string& folder) {
        if (!changes_)
            changes_ = descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
        if (by_watch_.size() >= most_indexes)
            forget_all();
        // The watch comes before the listing: a file created in between is then in the listing, in
        // the events or in both, and the set takes a repeat without harm. In the other order it
        // could be missed.
        const int watch = ::inotify_add_watch(changes_.get(), folder.c_str(), watched);
        std::vector<std::string> names;
        if (watch < 0 || names_in(folder, names) != OS_OK)
            return;
        index& added = by_watch_[watch];
        for (const std::string& name : names)
            added.emplace(to_upper(name), name);
    }

private:
    static constexpr std::size_t most_indexes = 64;
    static constexpr std::uint32_t arrivals = IN_CREATE | IN_MOVED_TO;
    static constexpr std::uint32_t watched = arrivals | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR;

    void forget_all() {
        for (const auto& [watch, names] : by_watch_)
            ::inotify_rm_watch(changes_.get(), watch);
        by_watch_.clear();
    }

    void catch_up() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t size; (size = ::read(changes_.get(), buffer, sizeof buffer)) > 0;) {
            for (const char* at = buffer; at < buffer + size;) {
                const auto& change = *reinterpret_cast<const inotify_event*>(at);
                apply(change, std::string(field_text({at + sizeof change, change.len})));
                // Records vary in length: the host pads a name with nulls, and len counts them. A
                // 16-byte header with len 16 moves on by 32.
                at += sizeof change + change.len;
            }
        }
    }

    void apply(const inotify_event& change, const std::string& name) {
        // Events were lost, so the indexes no longer match their folders. This record carries
        // watch -1, for which the search below finds nothing.
        if (change.mask & IN_Q_OVERFLOW)
            forget_all();
        const auto found = by_watch_.find(change.wd);
        if (found == by_watch_.end())
            return;
        if (change.mask & IN_IGNORED)
            by_watch_.erase(found);
        else if (change.mask & arrivals)
            found->second.emplace(to_upper(name), name);
        else
            found->second.erase({to_upper(name), name});
    }

    descriptor changes_;
    std::map<int, index> by_watch_;
};

}  // namespace

os_rc names_in(const std::string& folder, std::vector<std::string>& names) {
    const auto close = [](DIR* opened) { ::closedir(opened); };
    const std::unique_ptr<DIR, decltype(close)> listing(::opendir(folder.c_str()));
    if (!listing)
        return last_host_error();
    for (;;) {
        // readdir() returns null both at the end and on an error; errno tells them apart.
        errno = 0;
        const dirent* next = ::readdir(listing.get());
        if (!next)
            return errno ? last_host_error() : OS_OK;
        if (const std::string_view name = next->d_name; name != "." && name != "..")
            names.emplace_back(name);
    }
}

std::optional<std::string> spelling_in(const std::string& folder, std::string_view name) {
    static auto& indexes = *new name_indexes;
    const std::scoped_lock lock(indexes.mutex);

    if (const name_indexes::index* index = indexes.find(folder)) {
        const std::string capitals = to_upper(name);
        const auto found = index->lower_bound({capitals, ""});
        if (found != index->end() && found->first == capitals)
            return found->second;
        return std::nullopt;
    }

    std::vector<std::string> names;
    names_in(folder, names);
    // From 200 names on, the index serves the next call; this one still searches the list it has.
    if (names.size() >= name_indexes::worthwhile_size)
        indexes.add(folder);
    for (std::string& candidate : names)
        if (equals_ignoring_case(candidate, name))
            return std::move(candidate);
    return std::nullopt;
}

}  // namespace qv::platform
