#include "installer/directory/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "base/text.h"

namespace qv::installer {

void tamrend_format_options(char (&text)[tamrend_options_size], const inst_tamrend_params& params) {
    std::string line;
    const auto number = [&](char letter, std::int64_t value, bool always) {
        if (always || value != 0)
            line += format("-%c%lld ", letter, static_cast<long long>(value));
    };
    const auto words = [&](char letter, std::span<const char> value, bool always) {
        if (always || !field_text(value).empty())
            line +=
                format("-%c%.*s ", letter, int(field_text(value).size()), field_text(value).data());
    };
    number('t', params.t, false);
    words('d', params.d, false);
    words('f', params.f, false);
    line += format("-i%d.%u.%u.%u ", params.country_number, params.organisation_number,
                   params.cluster_number, unsigned(params.computer_number));
    number('s', params.s, false);
    words('r', params.r, false);
    number('a', params.a, true);
    number('c', params.c, true);
    number('o', params.o, true);
    number('g', params.g, true);
    number('l', params.l, false);
    number('n', params.n, false);
    words('e', params.e, true);
    number('y', params.y, false);
    number('x', params.x, true);
    words('h', params.h, true);
    number('p', params.p, false);
    number('q', params.q, false);
    std::memset(text, 0, sizeof text);
    std::memcpy(text, line.data(), std::min(line.size(), sizeof text - 1));
}

void tamrend_parse_options(int count, const char* const* arguments, inst_tamrend_params& params) {
    params = {};
    for (int at = 1; at < count; ++at) {
        const char* const argument = arguments[at];
        if (argument[0] != '-' || argument[1] == '\0')
            continue;
        const char* const value = argument + 2;
        const auto integer = [&] { return std::int32_t(std::strtol(value, nullptr, 10)); };
        switch (argument[1]) {
        case 'a': params.a = integer(); break;
        case 'c': params.c = std::uint32_t(std::strtoul(value, nullptr, 10)); break;
        case 'l': params.l = std::uint32_t(std::strtoul(value, nullptr, 10)); break;
        case 'n': params.n = integer(); break;
        case 'p': params.p = integer(); break;
        case 'q': params.q = integer(); break;
        case 's': params.s = integer(); break;
        case 't': params.t = integer(); break;
        case 'x': params.x = integer(); break;
        case 'y': params.y = integer(); break;
        case 'g': params.g = integer(); break;
        case 'o': params.o = integer(); break;
        case 'd': set_field(params.d, value); break;
        case 'e': set_field(params.e, value); break;
        case 'f': set_field(params.f, value); break;
        case 'h': set_field(params.h, value); break;
        case 'r': set_field(params.r, value); break;
        case 'i': {
            unsigned computer = 0;
            std::sscanf(value, "%d.%u.%u.%u", &params.country_number, &params.organisation_number,
                        &params.cluster_number, &computer);
            params.computer_number = std::uint8_t(computer);
            break;
        }
        default: break;
        }
    }
    if (params.computer_number == 0)
        params.computer_number = 1;
}

}  // namespace qv::installer
