// Reads the input as qv.ini, writes back what was read, and reads that: from then on the records
// must stay as they are, and a section that no record names must keep its lines.
#include <cstdlib>
#include <cstring>

#include "base/bytes.h"
#include "common/ini/qvini.h"
#include "support/machine.h"

namespace {

using namespace qv;
using namespace qv::common;

constexpr std::string_view path = "C:\\qv.ini";

// Written as the sole content of a section that no record names.
constexpr std::string_view kept = "[KEPT]\r\n    mine = 1\r\n";

qvini_records read_all(qvini_section_mask& found) {
    qvini_records records{};
    found = qvini_section::all;
    if (qvini_read(path, found, qvini_select(records, found)) != 0)
        std::abort();
    return records;
}

void write_back(qvini_section_mask sections, qvini_records& records) {
    if (qvini_write(path, sections, qvini_select(records, sections)) != 0)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const test::machine& disk = test::this_machine();
    disk.write(path, bytes_text({data, size}));

    qvini_section_mask first_found;
    qvini_records first = read_all(first_found);
    write_back(qvini_section::all, first);

    qvini_section_mask second_found;
    qvini_records second = read_all(second_found);
    if (second_found != qvini_section::all)
        std::abort();

    const std::string written = disk.read(path);
    disk.write(path, std::string(kept) + written);
    write_back(qvini_section::all, second);
    qvini_section_mask third_found;
    const qvini_records third = read_all(third_found);
    if (std::memcmp(&second, &third, sizeof second) != 0 || !disk.read(path).starts_with(kept) ||
        third_found != qvini_section::all)
        std::abort();
    return 0;
}
