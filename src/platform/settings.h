// The plain-text form of the machine's own files: "[section]" lines and "name = value" lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillmarsh/os_error.h>

namespace qv::platform {

// Sections and names are found without regard to case and keep their order.
struct settings {
    struct entry {
        std::string name;
        std::string value;
    };
    struct section {
        std::string name;
        std::vector<entry> entries;
    };
    std::vector<section> sections;

    const section* find(std::string_view section_name) const;
    std::optional<std::string> get(std::string_view section_name, std::string_view name) const;
    void set(std::string_view section_name, std::string_view name, std::string_view value);
    void erase(std::string_view section_name);
};

// Read and replace a file in the machine's folder. A missing file reads as empty; a replacement is
// atomic and durable. Whoever reads, changes and saves holds lock_machine() meanwhile.
os_rc load_settings(std::string_view file_name, settings& loaded);
os_rc save_settings(std::string_view file_name, const settings& content);

}  // namespace qv::platform
