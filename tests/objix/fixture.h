// Databases for the tests, in C:\ and with texts for keys and data.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <quillmarsh/objix.h>

namespace qv::test {

using record = std::pair<std::string, std::string>;
using records = std::vector<record>;

// Containers of about ten records and segments of six ram-keys: a few hundred records use it all.
inline constexpr objix_parameters tiny{4, 2000, 400, 120, 1, 40, 1, 40};

// Records of more than 280 bytes are long ones.
inline constexpr objix_parameters with_long_records{4, 2000, 440, 120, 1, 100, 1, 254};

enum class sharing { shared, exclusive, temporary };

struct database_plan {
    objix_parameters parameters = tiny;
    sharing kind = sharing::exclusive;
    std::int32_t memory = 0;  // a cache of three containers
    std::string name = "db";  // of the state segment, and of the files <name>.dat and <name>.seg
    objix_compare_fn compare = OBJIX_compare_keys;
};

inline constexpr std::int32_t ample_memory = 2'000'000;

class database {
public:
    explicit database(database_plan wanted = {}) : plan(std::move(wanted)) {}
    database(const database&) = delete;
    database& operator=(const database&) = delete;
    ~database() {
        if (handle)
            close();
    }

    objix_error create(std::uint32_t identifier = 0) const;
    objix_error open(std::uint32_t identifier = 0);
    objix_error join();
    objix_error close();

    // Creates and opens it, with the records numbered(0) to numbered(count - 1).
    objix_error start(int count = 0);

    // Empty data deletes.
    objix_error put(const std::string& key, const std::string& data);
    objix_error fetch(objix_fetch_operation operation, const std::string& key, records& found,
                      std::size_t most = SIZE_MAX) const;
    std::string get(const std::string& key) const;
    records all() const;

    objix_error check() const { return OBJIX_check(handle, nullptr, nullptr); }
    objix_counts counts() const;

    std::string data_path() const { return "C:\\" + plan.name + ".dat"; }
    std::string segment_path() const { return "C:\\" + plan.name + ".seg"; }

    database_plan plan;
    objix_handle handle = nullptr;

private:
    bool is_first_ = false;
};

record numbered(int number);
records first_numbered(int count);

// Words of the files.
inline constexpr std::size_t status_offset = 44, time_offset = 48;
std::uint32_t word_at(const std::string& path, std::size_t offset);
void set_word(const std::string& path, std::size_t offset, std::uint32_t value);

// The state segment of a database, as words.
std::uint32_t& state_word(objix_handle handle, std::size_t offset);

}  // namespace qv::test
