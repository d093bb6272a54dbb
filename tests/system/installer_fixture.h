// A server with the suite copied from the sample diskettes, and the installer run on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <gmock/gmock.h>

#include "common/ini/qvini_records.h"
#include "installer/directory/records.h"
#include "support/diskettes.h"
#include "support/process.h"

namespace qv::test {

// The keys of a first installation at workgroup level, from the main menu's answer on.
inline constexpr std::string_view first_mail_at_workgroup =
    "1\r1\r1\r"    // VexaMail, its application pack, install
    "\r1\r"        // workgroup level, transport NB
    "\r\r\r"       // the cluster's three numbers
    "\r\r\r\r\r";  // description, database drive, cache, alert users, most users

class installed_server {
public:
    const machine& server = this_machine();

    // Copies the suite from the diskettes to the server, and makes every wait short.
    void prepare() const;

    // Runs the installer in the suite directory with these keys, and returns what it showed. It
    // must end with the exit code.
    std::string install(std::string_view keys, int exit_code = 0,
                        const machine* on = nullptr) const;

    // qv.ini's [QVSERVER], and the mask of the sections that it has.
    common::qvini_records qv_ini(common::qvini_section_mask& sections,
                                 const machine* on = nullptr) const;

    std::string log(const machine* on = nullptr) const;

    // The programs of the live processes that run on that machine.
    std::vector<std::string> live_programs(const machine* on = nullptr) const;
    bool service_registered(const machine* on = nullptr) const;

    // The directory's objects, as a directory server on that machine gives them. The cluster's
    // level and count, and this server's two service words.
    struct directory_view {
        std::uint16_t level = 0;
        std::int32_t servers = 0;
        std::uint32_t word_1 = 0, word_2 = 0;
        bool has_admin = false;
    };
    directory_view directory(const machine* on = nullptr) const;

    // The names and bytes of the files of the store of that number.
    std::string database_files(std::uint32_t number, const machine* on = nullptr) const;

    // Whether the store of that number opens.
    bool database_opens(std::uint32_t number, const machine* on = nullptr) const;
};

}  // namespace qv::test
