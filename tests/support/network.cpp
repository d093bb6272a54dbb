#include "support/network.h"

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

}  // namespace qv::test
