#include "common/pack/tpack.h"

#include "base/text.h"
#include "common/console/messages.h"
#include "common/pack/packed_format.h"
#include "os/program_calls.h"
#include "platform/output.h"
#include "platform/path.h"

namespace qv::common {
namespace {

constexpr std::string_view extension = ".t";
constexpr std::size_t block_size = 128 * 1024;

void say(bool console, const std::string& text) {
    if (console)
        msg_print(text);
    else
        platform::write_output(text);
}

int fail(bool console, const std::string& text) {
    say(console, text);
    return 1;
}

bool name_one_file(const std::string& a, const std::string& b) {
    std::string full_a, full_b;
    return platform::full_path(a, full_a) == OS_OK && platform::full_path(b, full_b) == OS_OK &&
           equals_ignoring_case(full_a, full_b);
}

void copy_properties(const std::string& source, const std::string& target) {
    std::uint32_t status = 0;
    OS_copy_properties(source.c_str(), target.c_str(), &status);
}

}  // namespace

int tcrypt(const std::string& source, std::string target, bool verbose, bool console) {
    constexpr const char* program = "tcrypt";
    if (tpack_check_readable(source, program, true, console) != 0)
        return 1;
    if (target.empty())
        target = source + std::string(extension);
    if (target.find(extension) == target.npos)
        return fail(console, format("%s: Filename %s is illegal, must have .t at the end.\n",
                                    program, target.c_str()));
    if (tpack_transform(source, target) != 0)
        return fail(console, format("%s: Packing of file %s failed.\n", program, source.c_str()));

    copy_properties(source, target);
    if (verbose)
        say(console,
            format("%s: File %s packed to file %s.\n", program, source.c_str(), target.c_str()));
    return 0;
}

int tdecrypt(const std::string& source, std::string target, bool verbose, bool delete_source,
             bool console) {
    constexpr const char* program = "tdecrypt";
    const std::size_t extension_at = source.find(extension);
    if (extension_at == source.npos)
        return fail(console, format("%s: File name %s is invalid, should have .t in the end.\n",
                                    program, source.c_str()));
    if (target.empty())
        target = source.substr(0, extension_at);
    if (tpack_check_readable(source, program, !delete_source, console) != 0)
        return delete_source ? tpack_check_readable(target, program, true, console) : 1;
    if (tpack_transform(source, target,
                        delete_source ? platform::durability::on_disk
                                      : platform::durability::cached) != 0)
        return fail(console, format("%s: Unpacking of file %s failed.\n", program, source.c_str()));

    copy_properties(source, target);
    if (verbose)
        say(console, console ? format("File %s unpacked.\n", source.c_str())
                             : format("%s: File %s unpacked to %s.\n", program, source.c_str(),
                                      target.c_str()));
    if (delete_source && !name_one_file(source, target))
        platform::delete_file(source);
    return 0;
}

int tpack_transform(const std::string& input, const std::string& output,
                    platform::durability level) {
    platform::file source;
    platform::replacement target;
    if (source.open(input, {}) != OS_OK || target.begin(output) != OS_OK)
        return 1;
    byte_vector buffer(block_size);
    for (std::size_t done = 0; source.read(buffer, done) == OS_OK;) {
        if (done == 0)
            return target.commit(level) != OS_OK;
        const byte_span block(buffer.data(), done);
        for (std::uint8_t& byte : block)
            byte ^= tpack_mask;
        if (target.content().write(block) != OS_OK)
            break;
    }
    return 1;
}

int tpack_check_readable(const std::string& path, const char* program, bool report, bool console) {
    if (platform::file().open(path, {}) == OS_OK)
        return 0;
    if (report)
        say(console, format("%s: Failed to open file %s.\n", program, path.c_str()));
    return 1;
}

}  // namespace qv::common
