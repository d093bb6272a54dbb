// The input is unpacked as it is; then it is packed, and must come back.
#include <cstdlib>

#include "base/bytes.h"
#include "common/pack/unpack.h"
#include "media/packer/packer.h"
#include "support/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv;
    const test::machine& disk = test::this_machine();
    const std::string_view input = bytes_text({data, size});

    disk.write("C:\\in", input);
    disk.write("C:\\out", "old");
    if (common::unpack_file("in", "out", false) != common::unpack_done &&
        disk.read("C:\\out") != "old")
        std::abort();

    disk.write("C:\\in", media::pack(input));
    if (common::unpack_file("in", "out", false) != common::unpack_done ||
        disk.read("C:\\out") != input)
        std::abort();
    return 0;
}
