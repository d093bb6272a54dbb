#include "common/ini/qvini.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/text.h"
#include "common/ini/qvini_format.h"

namespace qv::common {
namespace {

constexpr std::size_t longest_value = 127;
constexpr std::size_t minor_version_column = 3;
constexpr std::size_t period_end_column = 6;

// A section that the caller asked for, with the caller's record.
struct bound_section {
    const qvini_section_format& format;
    void* record;

    void* slot(const qvini_field& field, std::size_t index) const {
        return static_cast<char*>(record) + field.offset + index * field.slot_size;
    }
};

std::vector<bound_section> bind(qvini_section_mask sections, const qvini_record_set& records) {
    std::vector<bound_section> bound;
    for (const qvini_section_format& format : qvini_sections)
        if (sections & format.bit)
            bound.push_back({format, records.at(bound.size())});
    return bound;
}

std::string_view or_default(std::string_view path) {
    return path.empty() ? "qv.ini" : path;
}

template <typename T>
T& as(void* slot) {
    return *static_cast<T*>(slot);
}

std::span<char> text_at(void* slot, const qvini_field& field) {
    return {static_cast<char*>(slot), field.slot_size};
}

std::int32_t number_in(const char* text) {
    return leading_number(text).value_or(0);
}

// The value is padded with NULs well beyond the columns that are looked at.
void parse_value(const qvini_field& field, const char* value, void* slot) {
    switch (field.kind) {
    case qvini_kind::date: OS_str_to_date(value, &as<os_date>(slot)); break;
    case qvini_kind::time: OS_str_to_time(value, &as<os_time>(slot)); break;
    case qvini_kind::period:
        OS_str_to_time(value, &as<qvini_period>(slot).start);
        OS_str_to_time(value + period_end_column, &as<qvini_period>(slot).end);
        break;
    case qvini_kind::version:
        as<qvini_version>(slot) = {number_in(value), number_in(value + minor_version_column)};
        break;
    case qvini_kind::number: as<std::int32_t>(slot) = number_in(value); break;
    case qvini_kind::byte: as<std::uint8_t>(slot) = std::uint8_t(number_in(value)); break;
    case qvini_kind::character: as<char>(slot) = value[0]; break;
    case qvini_kind::text: set_field(text_at(slot, field), value); break;
    case qvini_kind::full_text: fill_field(text_at(slot, field), value); break;
    }
}

std::string date_text(const os_date& date) {
    char text[OS_DATE_TEXT_SIZE];
    OS_date_to_str(&date, text);
    return text;
}

std::string time_text(const os_time& time) {
    char text[OS_TIME_TEXT_SIZE];
    OS_time_to_str(&time, text);
    return text;
}

std::string value_text(const qvini_field& field, void* slot) {
    switch (field.kind) {
    case qvini_kind::date: return date_text(as<os_date>(slot));
    case qvini_kind::time: return time_text(as<os_time>(slot));
    case qvini_kind::period:
        return time_text(as<qvini_period>(slot).start) + ' ' +
               time_text(as<qvini_period>(slot).end);
    case qvini_kind::version:
        return format("%2.2d.%2.2d", as<qvini_version>(slot).major, as<qvini_version>(slot).minor);
    case qvini_kind::number: return std::to_string(as<std::int32_t>(slot));
    case qvini_kind::byte: return std::to_string(as<std::uint8_t>(slot));
    case qvini_kind::character: return {as<char>(slot)};
    case qvini_kind::text:
    case qvini_kind::full_text: break;
    }
    return std::string(field_text(text_at(slot, field)));
}

int read_section(ini_reader& reader, const bound_section& section) {
    std::vector<std::string_view> keys;
    for (const qvini_field& field : section.format.fields)
        keys.push_back(field.key);
    std::vector<std::size_t> lines_read(keys.size());

    char value[longest_value + 1] = {};
    for (;;) {
        const int key = ini_next_key(reader, keys, std::span(value, longest_value));
        if (key == ini_next_header || key == ini_end_of_file)
            return key;
        if (key == ini_unknown_key)
            continue;
        const qvini_field& field = section.format.fields[key];
        const std::size_t index = field.slots > 1 ? lines_read[key]++ : 0;
        if (index < field.slots)
            parse_value(field, value, section.slot(field, index));
    }
}

std::size_t slots_to_write(const bound_section& section, const qvini_field& field) {
    if (field.kind != qvini_kind::period)
        return field.slots;
    return std::clamp<std::int32_t>(as<qvini_directory>(section.record).nbr_of_replication_periods,
                                    0, std::int32_t(field.slots));
}

void write_section(std::string& output, const bound_section& section) {
    output.append("[").append(section.format.name).append("]\n");
    for (const qvini_field& field : section.format.fields) {
        for (std::size_t index = 0; index < slots_to_write(section, field); ++index) {
            const std::string value = value_text(field, section.slot(field, index));
            if (value.empty() && field.slots > 1)
                continue;
            // What follows a line end in a value must not turn into a key or a header.
            output.append("    ").append(field.key).append(" = ");
            output.append(value, 0, value.find_first_of("\r\n")).append("\n");
        }
    }
}

}  // namespace

int qvini_read(std::string_view path, qvini_section_mask& sections, const qvini_record_set& records,
               os_rc* cause) {
    std::vector<ini_section_row> rows;
    for (const bound_section& section : bind(sections, records)) {
        // A section without a record is not asked for: its lines are passed over.
        if (!section.record)
            continue;
        std::memset(section.record, 0, section.format.size);
        rows.push_back({section.format.name, [section, &sections](ini_reader& reader) {
                            sections |= section.format.bit;
                            return read_section(reader, section);
                        }});
    }
    sections = 0;
    return ini_read_file(or_default(path), rows, {}, cause);
}

int qvini_write(std::string_view path, qvini_section_mask sections,
                const qvini_record_set& records) {
    const std::vector<bound_section> bound = bind(sections, records);
    std::vector<std::string_view> names;
    for (const bound_section& section : bound)
        names.push_back(section.format.name);
    return ini_rewrite_file(or_default(path), names, [&](std::string& output, std::size_t index) {
        if (bound[index].record != qvini_remove)
            write_section(output, bound[index]);
        return 0;
    });
}

qvini_record_set qvini_select(qvini_records& records, qvini_section_mask sections) {
    qvini_record_set selected;
    for (const qvini_section_format& format : qvini_sections)
        if (sections & format.bit)
            selected.push_back(reinterpret_cast<char*>(&records) + format.offset);
    return selected;
}

qvini_section_view qvini_view(qvini_records& records, qvini_section_mask section) {
    const bound_section bound = bind(section, qvini_select(records, section)).at(0);
    const auto find = [&](std::string_view key) -> void* {
        for (const qvini_field& field : bound.format.fields)
            if (field.key == key)
                return bound.slot(field, 0);
        return nullptr;
    };
    return {writable_bytes_at(bound.record, bound.format.size),
            static_cast<os_date*>(find("installed")), static_cast<os_date*>(find("updated")),
            static_cast<qvini_version*>(find("version")),
            static_cast<qvini_comment*>(find("comment"))};
}

}  // namespace qv::common
