#include "support/network.h"

#include <chrono>
#include <filesystem>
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

void wait_for_listener(const machine& on) {
    // The machines of a test share the network folder beside them; a listener's socket appears
    // there when it starts to listen, and callers queue on it from then on.
    const auto folder = on.folder().parent_path() / "net";
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < limit) {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
            if (entry.is_socket(ignored))
                return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace qv::test
