// The directory server's start-up options, as the installer writes them and the server reads them.
#pragma once

#include <cstdint>

namespace qv::installer {

// One field per option letter; a text field holds its NUL.
struct inst_tamrend_params {
    std::int32_t t;
    char d[65];
    char f[3];
    std::int32_t country_number;  // -i, with the next three
    std::uint32_t organisation_number, cluster_number;
    std::uint8_t computer_number;
    std::int32_t s;
    char r[33];
    std::int32_t a;
    std::uint32_t c;  // the directory's database number
    std::int32_t o, g;
    std::uint32_t l;
    std::int32_t n;
    char e[34];  // the server object's id, in hexadecimal
    std::int32_t y, x;
    char h[34];  // the cluster object's id, in hexadecimal
    std::int32_t p, q;
};

inline constexpr int tamrend_options_size = 400;

// The options as one line, each followed by a blank; numbers that are 0 and empty texts are left
// out, except those that the server always needs.
void tamrend_format_options(char (&text)[tamrend_options_size], const inst_tamrend_params& params);

// The reverse, from a program's arguments: the first is its name; arguments that are no option, and
// unknown letters, are passed over. A computer number of 0 becomes 1.
void tamrend_parse_options(int count, const char* const* arguments, inst_tamrend_params& params);

}  // namespace qv::installer
