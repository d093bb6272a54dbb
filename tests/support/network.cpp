#include "support/network.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "platform/path.h"
#include "platform/registry.h"

namespace qv::test {

void put_plug_in(const machine& on, std::string_view path_in_build_folder,
                 std::string_view directory) {
    on.copy_in(built(path_in_build_folder),
               platform::join_path(directory, platform::name_part(path_in_build_folder)));
    const auto registry = on.folder() / "registry";
    if (!std::filesystem::exists(registry))
        write_host_file(registry, "[" + std::string(platform::system_environment_key) +
                                      "]\npath = " + std::string(directory) + "\n");
}

void put_on_network(const machine& on, std::string_view directory) {
    put_plug_in(on, "bin/rytnb.dll", directory);
    on.write(platform::join_path(directory, "ry.ini"), "[TRANSPORT]\r\n1=NB,,0\r\n");
}

namespace {

// Whether some process holds a lock on the file: read from the host's table of locks, since
// taking the lock to find out could make a listener that starts at that moment give up.
bool locked(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0)
        return false;
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("FLOCK") != std::string::npos && line.find(inode) != std::string::npos)
            return true;
    return false;
}

}  // namespace

void wait_for_listener(std::string_view computer_name, const machine& on) {
    // The machines of a test share the network folder beside them. A listener holds the lock
    // beside its socket while it listens, and callers queue on the socket from then on; the
    // socket of a listener that has gone stays behind, but nobody holds its lock.
    const auto folder = on.folder().parent_path() / "net";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            if (entry.path().extension() != ".lock")
                continue;
            auto socket = entry.path();
            socket.replace_extension();
            if (socket.stem().string() != computer_name)
                continue;
            if (std::filesystem::is_socket(socket, ignored) && locked(entry.path()))
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace qv::test
