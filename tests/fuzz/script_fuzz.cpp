// A script, with the command interpreter behind it, on a small directory tree.
#include <cstdlib>

#include "base/bytes.h"
#include "common/console/messages.h"
#include "common/console/screen.h"
#include "common/script/script.h"
#include "support/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv;
    // Each line can multiply a file's size, so a long script could rightly fill any disk.
    constexpr std::size_t longest_script = 200;
    const test::machine& disk = test::this_machine();
    for (const std::string& name : disk.list("C:\\"))
        std::filesystem::remove_all(disk.host("C:\\") / name);
    disk.write("C:\\a", "a\r\n");
    disk.write("C:\\d\\b.txt", "b\r\n");
    disk.write("C:\\s", bytes_text({data, size}).substr(0, longest_script));

    OS_goto_directory("C:\\");
    common::scr_init();
    common::scr_clear();
    common::script_run({"s", "C:", "d"});
    if (!disk.exists("C:\\") || disk.list("C:\\..") != std::vector<std::string>{"c"})
        std::abort();
    return 0;
}
