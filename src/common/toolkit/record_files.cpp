#include "common/toolkit/record_files.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <new>
#include <vector>

#include "base/text.h"
#include "platform/clock.h"

namespace qv::common {
namespace {

constexpr std::size_t longest_extension = 4;
constexpr std::uint8_t marked = 1;

struct record_file {
    std::string path;
    os_handle descriptor = OS_NO_HANDLE;
    bool delete_when_closed = false;
    int record_length = 0;
    int count = 0;
    rf_window_setup setup;
    int first = -1;
    bool stale = false;  // the records changed since the rows were read
    std::span<std::uint8_t> rows;
    std::vector<std::uint8_t> marks;
};

// The open files, the newest first, and the counter of the temporary names.
struct list_store {
    std::list<record_file> files;
    int temp_counter = 0;
};
list_store store;

record_file* find(int descriptor) {
    const auto found = std::ranges::find(store.files, descriptor, &record_file::descriptor);
    return found == store.files.end() ? nullptr : &*found;
}

std::int64_t offset_of(const record_file& file, int record) {
    return std::int64_t(record) * file.record_length;
}

bool seek(const record_file& file, std::int64_t offset) {
    std::uint32_t position = 0;
    return offset >= 0 && offset <= INT32_MAX &&
           OS_seek_file(file.descriptor, std::int32_t(offset), OS_SEEK_START, &position) == OS_OK;
}

bool read_at(const record_file& file, std::int64_t offset, std::span<std::uint8_t> into) {
    std::uint32_t done = 0;
    return seek(file, offset) &&
           OS_read_file(file.descriptor, into.data(), std::int32_t(into.size()), &done) == OS_OK &&
           done == into.size();
}

bool write_at(const record_file& file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    std::uint32_t done = 0;
    return seek(file, offset) &&
           OS_write_file(file.descriptor, bytes.data(), std::uint32_t(bytes.size()), &done) ==
               OS_OK &&
           done == bytes.size();
}

std::span<std::uint8_t> row_of(const record_file& file, int index) {
    return file.rows.subspan(std::size_t(index) * file.setup.row_size, file.setup.row_size);
}

bool has_window(const record_file& file) {
    return !file.rows.empty() && file.setup.rows > 0;
}

// Reads the shown parts of the window's rows from `from` to `to` (not included) in one read.
void read_rows(const record_file& file, int from, int to) {
    const rf_window_setup& setup = file.setup;
    const int records = std::clamp(file.count - (file.first + from), 0, to - from);
    std::vector<std::uint8_t> block(std::size_t(records) * file.record_length);
    if (records > 0 && !read_at(file, offset_of(file, file.first + from), block))
        block.assign(block.size(), 0);
    for (int index = from; index < to; ++index) {
        const std::span<std::uint8_t> row = row_of(file, index);
        std::ranges::fill(row, 0);
        if (index - from < records)
            std::memcpy(row.data() + setup.row_offset,
                        block.data() + std::size_t(index - from) * file.record_length +
                            setup.record_offset,
                        setup.shown);
    }
}

void show_marks(const record_file& file) {
    if (file.marks.empty())
        return;
    for (int index = 0; index < file.setup.rows; ++index)
        row_of(file, index)[0] = rf_is_marked(file.descriptor, file.first + index) ? marked : 0;
}

void fill(record_file& file, int first) {
    if (!has_window(file))
        return;
    const int rows = file.setup.rows;
    const int shift = file.first < 0 || file.stale ? rows : first - file.first;
    file.first = first;
    file.stale = false;
    const std::size_t row_size = file.setup.row_size;
    if (shift > 0 && shift < rows) {
        std::memmove(file.rows.data(), file.rows.data() + shift * row_size,
                     (rows - shift) * row_size);
        read_rows(file, rows - shift, rows);
    } else if (shift < 0 && -shift < rows) {
        std::memmove(file.rows.data() + -shift * row_size, file.rows.data(),
                     (rows + shift) * row_size);
        read_rows(file, 0, -shift);
    } else if (shift != 0) {
        read_rows(file, 0, rows);
    }
    show_marks(file);
}

// Reads every row again, for a window whose records changed.
void refill(record_file& file) {
    if (file.first < 0)
        return;
    const int first = file.first;
    file.first = -1;
    fill(file, first);
}

char base36(int value) {
    constexpr std::string_view digits = name_digits;
    return digits[std::size_t(value) < digits.size() ? value : digits.size() - 1];
}

}  // namespace

int rf_open(std::string_view path, int record_length, int& count, bool delete_when_closed) {
    os_handle file = OS_NO_HANDLE;
    const std::string name(path);
    if (OS_open_file(name.c_str(), &file, OS_OPEN_READ_WRITE | OS_SHARE_ALL, 0, 0) != OS_OK)
        return rf_failed;
    return rf_open(file, path, record_length, count, delete_when_closed);
}

int rf_open(os_handle file, std::string_view path, int record_length, int& count,
            bool delete_when_closed) {
    std::uint32_t size = 0;
    if (file == OS_NO_HANDLE)
        return rf_failed;
    if (record_length <= 0 || OS_get_file_size(file, &size) != OS_OK) {
        OS_close_file(file);
        return rf_failed;
    }
    try {
        record_file entry{.path = std::string(path),
                          .descriptor = file,
                          .delete_when_closed = delete_when_closed,
                          .record_length = record_length,
                          .count = int(size / std::uint32_t(record_length))};
        store.files.push_front(std::move(entry));
    } catch (const std::bad_alloc&) {
        OS_close_file(file);
        return rf_no_memory;
    }
    count = store.files.front().count;
    return file;
}

int rf_setup_window(int descriptor, const rf_window_setup& setup, std::span<std::uint8_t> rows) {
    record_file* file = find(descriptor);
    const bool fits = setup.rows >= 0 && setup.shown >= 0 && setup.record_offset >= 0 &&
                      setup.row_offset >= (setup.mark_count > 0 ? 1 : 0) && setup.mark_count >= 0 &&
                      setup.record_offset + setup.shown <= (file ? file->record_length : 0) &&
                      setup.row_offset + setup.shown <= setup.row_size &&
                      std::size_t(setup.rows) * std::size_t(setup.row_size) <= rows.size();
    if (!file || !fits)
        return rf_failed;
    file->setup = setup;
    file->rows = rows.first(std::size_t(setup.rows) * setup.row_size);
    file->first = -1;
    file->marks.assign(std::size_t(setup.mark_count), 0);
    return 0;
}

int rf_fill_window(int descriptor, int first) {
    record_file* file = find(descriptor);
    if (!file || first < 0)
        return rf_failed;
    fill(*file, first);
    return 0;
}

int rf_window_first(int descriptor) {
    const record_file* file = find(descriptor);
    return file ? file->first : -1;
}

int rf_record_count(int descriptor) {
    const record_file* file = find(descriptor);
    return file ? file->count : 0;
}

int rf_record_length(int descriptor) {
    const record_file* file = find(descriptor);
    return file ? file->record_length : 0;
}

int rf_read(int descriptor, int record, int offset, std::span<std::uint8_t> into) {
    const record_file* file = find(descriptor);
    if (!file || record < 0 || record >= file->count || offset < 0 ||
        std::size_t(offset) + into.size() > std::size_t(file->record_length))
        return rf_failed;
    return read_at(*file, offset_of(*file, record) + offset, into) ? 0 : rf_failed;
}

int rf_append(int descriptor, std::span<const std::uint8_t> record, bool refresh) {
    record_file* file = find(descriptor);
    if (!file || record.size() != std::size_t(file->record_length) ||
        !write_at(*file, offset_of(*file, file->count), record))
        return rf_failed;
    ++file->count;
    file->stale = true;
    if (refresh)
        refill(*file);
    return 0;
}

int rf_replace(int descriptor, int record, std::span<const std::uint8_t> with) {
    record_file* file = find(descriptor);
    if (!file || record < 0 || record >= file->count ||
        with.size() != std::size_t(file->record_length) ||
        !write_at(*file, offset_of(*file, record), with))
        return rf_failed;
    file->stale = true;
    refill(*file);
    return 0;
}

int rf_delete(int descriptor, int record, int& row, int& window_first, bool refresh) {
    record_file* file = find(descriptor);
    if (!file || record < 0 || record >= file->count)
        return rf_failed;
    std::vector<std::uint8_t> moved(std::size_t(file->record_length));
    for (int later = record + 1; later < file->count; ++later)
        if (!read_at(*file, offset_of(*file, later), moved) ||
            !write_at(*file, offset_of(*file, later - 1), moved))
            return rf_failed;
    if (OS_set_file_size(file->descriptor, std::int32_t(offset_of(*file, file->count - 1))) !=
        OS_OK)
        return rf_failed;
    --file->count;
    if (std::size_t(record) < file->marks.size()) {
        file->marks.erase(file->marks.begin() + record);
        file->marks.push_back(0);
    }

    int current = std::max(window_first, 0) + row;
    if (current > record || current >= file->count)
        --current;
    if (record < window_first)
        --window_first;
    window_first = file->count == 0 ? -1 : std::clamp(window_first, 0, std::max(current, 0));
    row = std::max(current - std::max(window_first, 0), 0);
    if (file->first >= 0)
        file->first = std::max(window_first, 0);
    file->stale = true;
    if (refresh)
        refill(*file);
    return 0;
}

int rf_count_marks(int descriptor) {
    const record_file* file = find(descriptor);
    return file ? int(std::ranges::count(file->marks, marked)) : 0;
}

bool rf_is_marked(int descriptor, int record) {
    const record_file* file = find(descriptor);
    return file && record >= 0 && std::size_t(record) < file->marks.size() &&
           file->marks[record] == marked;
}

void rf_set_mark(int descriptor, int record) {
    record_file* file = find(descriptor);
    if (file && record >= 0 && std::size_t(record) < file->marks.size()) {
        file->marks[record] = marked;
        show_marks(*file);
    }
}

void rf_clear_mark(int descriptor, int record) {
    record_file* file = find(descriptor);
    if (file && record >= 0 && std::size_t(record) < file->marks.size()) {
        file->marks[record] = 0;
        show_marks(*file);
    }
}

void rf_clear_marks(int descriptor) {
    if (record_file* file = find(descriptor)) {
        std::ranges::fill(file->marks, 0);
        show_marks(*file);
    }
}

bool rf_has_marks(int descriptor) {
    const record_file* file = find(descriptor);
    return file && !file->marks.empty();
}

int rf_marks_from_file(int descriptor) {
    record_file* file = find(descriptor);
    if (!file)
        return rf_failed;
    std::uint8_t first = 0;
    for (std::size_t record = 0; record < file->marks.size(); ++record)
        file->marks[record] = int(record) < file->count &&
                                      read_at(*file, offset_of(*file, int(record)), {&first, 1}) &&
                                      first != ' '
                                  ? marked
                                  : 0;
    show_marks(*file);
    return 0;
}

std::uint8_t rf_upper_case(std::uint8_t character) {
    constexpr std::uint8_t lower[] = {0x81, 0x82, 0x84, 0x86, 0x87, 0x91, 0x94, 0xA4};
    constexpr std::uint8_t upper[] = {0x9A, 0x90, 0x8E, 0x8F, 0x80, 0x92, 0x99, 0xA5};
    if (character >= 'a' && character <= 'z')
        return std::uint8_t(character - 'a' + 'A');
    for (std::size_t index = 0; index < std::size(lower); ++index)
        if (character == lower[index])
            return upper[index];
    return character;
}

int rf_search_letter(int descriptor, std::uint8_t letter, int& row, int& window_first) {
    record_file* file = find(descriptor);
    if (!file || !has_window(*file) || file->count == 0 || file->setup.shown == 0)
        return 1;
    const std::uint8_t wanted = rf_upper_case(letter);
    const int rows = file->setup.rows, start_first = std::max(window_first, 0);
    int first = start_first, record = start_first + row;
    // Window by window, as the list pages, from the record after the current one.
    for (int step = 1; step <= file->count; ++step) {
        if (++record >= file->count)
            record = first = 0;
        else if (record >= first + rows)
            first += rows;
        if (file->first != first)
            fill(*file, first);
        if (rf_upper_case(row_of(*file, record - first)[file->setup.row_offset]) == wanted) {
            window_first = first;
            row = record - first;
            return 0;
        }
    }
    fill(*file, start_first);
    return 1;
}

int rf_help_group(int descriptor) {
    const record_file* file = find(descriptor);
    return file ? file->setup.help_group : 0;
}

void rf_close(int descriptor) {
    const auto found = std::ranges::find(store.files, descriptor, &record_file::descriptor);
    if (found == store.files.end())
        return;
    OS_close_file(found->descriptor);
    if (found->delete_when_closed)
        OS_delete_file(found->path.c_str());
    store.files.erase(found);
}

void rf_close_all() {
    while (!store.files.empty())
        rf_close(store.files.front().descriptor);
}

std::string rf_temp_name(int year, int month, int day, int hour, int minute, int second,
                         int counter, std::string_view extension) {
    std::string name{'F'};
    for (const int value :
         {(year - 1900) % 36, month - 1, day, hour, minute % 36, second % 36, counter})
        name += base36(value);
    return name += extension.substr(0, longest_extension);
}

std::string rf_make_temp_file(std::string_view extension, bool keep_open, os_handle& file) {
    file = OS_NO_HANDLE;
    const platform::calendar_time now = platform::local_now();
    for (int attempt = 0; attempt < 36; ++attempt) {
        const int counter = store.temp_counter;
        store.temp_counter = (counter + 1) % 36;
        const std::string path = rf_temp_name(now.year, now.month, now.day, now.hour, now.minute,
                                              now.second, counter, extension);
        if (OS_create_file(path.c_str(), &file, 0, OS_OPEN_READ_WRITE | OS_SHARE_NONE) != OS_OK)
            continue;
        if (!keep_open) {
            OS_close_file(file);
            file = OS_NO_HANDLE;
        }
        return path;
    }
    file = OS_NO_HANDLE;
    return {};
}

int rf_copy_file(std::string_view target, std::string_view source) {
    constexpr std::size_t block_size = 1024;
    std::vector<std::uint8_t> block;
    try {
        block.resize(block_size);
    } catch (const std::bad_alloc&) {
        return copy_no_memory;
    }
    const std::string from(source), to(target);
    os_handle input = OS_NO_HANDLE, output = OS_NO_HANDLE;
    if (OS_open_file(from.c_str(), &input, OS_OPEN_READ_ONLY | OS_SHARE_READ, 0, 0) != OS_OK)
        return copy_no_source;
    if (OS_open_file(to.c_str(), &output, OS_OPEN_READ_WRITE | OS_SHARE_NONE, 0, 1) != OS_OK ||
        OS_set_file_size(output, 0) != OS_OK) {
        if (output != OS_NO_HANDLE)
            OS_close_file(output);
        OS_close_file(input);
        return copy_no_target;
    }
    int result = copy_done;
    for (;;) {
        std::uint32_t read = 0, written = 0;
        if (OS_read_file(input, block.data(), std::int32_t(block.size()), &read) != OS_OK) {
            result = copy_no_source;
            break;
        }
        if (read == 0)
            break;
        if (OS_write_file(output, block.data(), read, &written) != OS_OK || written != read) {
            result = copy_short_write;
            break;
        }
    }
    OS_close_file(output);
    OS_close_file(input);
    return result;
}

}  // namespace qv::common
