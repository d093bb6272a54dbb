/*
 * Reads and rewrites the INSTDATA section of inst.ini on a given drive. Both directions use the
 * same pair of tables, which tie a key's name to a member of inst_ini_data, and leave the handling
 * of the file to the shared ini functions.
 */
#include "diskinstall/inst_ini.h"

#include "base/text.h"
#include "common/ini/ini_reader.h"
#include "common/ini/ini_rewriter.h"

namespace qv::diskinstall {
namespace {

using namespace common;

constexpr std::string_view section = "INSTDATA";
constexpr std::string_view keys[] = {"CONFIG", "STARTUP"};
// Runs parallel to keys: key 1, STARTUP, goes to fields[1]. The shared member type also means that
// one value buffer of 129 bytes serves both.
constexpr decltype(&inst_ini_data::config) fields[] = {&inst_ini_data::config,
                                                       &inst_ini_data::startup};

std::string path_on(const std::string& drive) {
    return format("%s\\qv\\inst.ini", drive.c_str());
}

}  // namespace

int inst_ini_read(const std::string& drive, inst_ini_data& data) {
    const auto read_section = [&](ini_reader& reader) {
        char value[sizeof data.config];
        int key = 0;
        // An unknown key is skipped; a code below it ends the section and is handed back to
        // ini_read_file.
        while ((key = ini_next_key(reader, keys, value)) >= ini_unknown_key)
            if (key != ini_unknown_key)
                set_field(data.*fields[key], field_text(value));
        return key;
    };
    const ini_section_row sections[] = {{section, read_section}};
    return ini_read_file(path_on(drive), sections);
}

int inst_ini_write(const std::string& drive, const inst_ini_data& data) {
    return ini_rewrite_file(path_on(drive), {&section, 1}, [&](std::string& output, std::size_t) {
        output += format("[%s]\n", section.data());
        for (std::size_t key = 0; key < std::size(keys); ++key)
            output += format("    %s=%s\n", keys[key].data(),
                             std::string(field_text(data.*fields[key])).c_str());
        return 0;
    });
}

}  // namespace qv::diskinstall
