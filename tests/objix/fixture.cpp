/*
 * Lets a test drive one OBJIX database through an object that keeps a plan and a handle. create
 * makes the two files from the plan, open or join fills the handle, put and fetch work through it,
 * and close gives it up. open and join also set is_first_, from which close picks the matching
 * call. start runs the usual sequence of create, open and numbered records. The free functions
 * make the records that tests expect and reach single words in the files or in the live state.
 */
#include "fixture.h"

#include <gtest/gtest.h>

#include "base/status.h"
#include "base/text.h"
#include "objix/records.h"
#include "support/machine.h"

namespace qv::test {

objix_error database::create(std::uint32_t identifier) const {
    const objix_parameters& p = plan.parameters;
    return OBJIX_create("", data_path().c_str(), "", segment_path().c_str(), identifier,
                        p.ramkey_length, p.ramkey_maxcnt, p.containersize, p.data_segment_size,
                        p.minlen_of_keys, p.maxlen_of_keys, p.minlen_of_data, p.maxlen_of_data);
}

objix_error database::open(std::uint32_t identifier) {
    is_first_ = true;
    const objix_parameters& p = plan.parameters;
    // A copy, because the call raises the amount it is given; the plan stays the same for the next
    // open.
    std::int32_t memory = plan.memory;
    if (plan.kind == sharing::temporary)
        return OBJIX_open_tmp(&handle, "", data_path().c_str(), "", segment_path().c_str(),
                              p.ramkey_length, p.ramkey_maxcnt, p.containersize,
                              p.data_segment_size, p.minlen_of_keys, p.maxlen_of_keys,
                              p.minlen_of_data, p.maxlen_of_data, plan.compare, OBJIX_copy_key,
                              plan.name.c_str(), &memory, 1);
    return OBJIX_open_first(&handle, "", data_path().c_str(), "", segment_path().c_str(),
                            identifier, plan.compare, OBJIX_copy_key, plan.name.c_str(), &memory,
                            plan.kind == sharing::exclusive);
}

objix_error database::join() {
    is_first_ = false;
    return OBJIX_open(&handle, plan.name.c_str(), plan.compare, OBJIX_copy_key);
}

objix_error database::close() {
    // The handle is cleared even if the close fails, because OBJIX_open_first refuses one that
    // isn't null and tests reopen the same object.
    return (is_first_ ? OBJIX_close_last : OBJIX_close)(std::exchange(handle, nullptr));
}

objix_error database::start(int count) {
    // A temporary database has no files to create beforehand; its open takes the parameters
    // itself.
    if (plan.kind != sharing::temporary)
        QV_TRY(create());
    QV_TRY(open());
    for (const auto& [key, data] : first_numbered(count))
        QV_TRY(put(key, data));
    return OBJIX_OK;
}

// The callback fills the buffer, sets the length and returns true to have the change made. Data
// must fit into the 512 bytes.
objix_error database::put(const std::string& key, const std::string& data) {
    std::uint8_t buffer[512];
    return objix::modify(handle, text_bytes(key), buffer, [&](std::uint32_t& length) {
        copy_bytes(buffer, text_bytes(data));
        length = data.size();
        return true;
    });
}

objix_error database::fetch(objix_fetch_operation operation, const std::string& key, records& found,
                            std::size_t most) const {
    std::uint8_t buffer[512];
    found.clear();
    return objix::fetch(handle, text_bytes(key), operation, buffer,
                        [&](byte_view stored, byte_span data) {
                            found.emplace_back(bytes_text(stored), bytes_text(data));
                            // Asked after the record is added, so even a most of 0 yields one
                            // record.
                            return found.size() < most;
                        });
}

std::string database::get(const std::string& key) const {
    records found;
    const objix_error rc = fetch(OBJIX_FETCH_EQ, key, found);
    // A failure comes back as text such as "status -35", so a failed comparison in a test shows
    // the code.
    return rc == OBJIX_OK ? found.front().second : format("status %d", rc);
}

records database::all() const {
    records found;
    // Starts at the lowest one-byte key, a single zero byte, and goes up from there. Keys have at
    // least one byte, so none is missed.
    const objix_error rc = fetch(OBJIX_FETCH_GE, std::string(1, '\0'), found);
    EXPECT_EQ(rc, found.empty() ? OBJIX_ERR_NOT_FOUND : OBJIX_OK);
    return found;
}

objix_counts database::counts() const {
    objix_counts found{};
    EXPECT_EQ(OBJIX_get_counts(handle, &found), OBJIX_OK);
    return found;
}

record numbered(int number) {
    // Four digits with leading zeros make the order of the keys that of the numbers up to 9999, so
    // all() can be compared with first_numbered().
    return {format("%04d", number), format("data of %04d", number)};
}

records first_numbered(int count) {
    records made;
    for (int number = 0; number < count; ++number)
        made.push_back(numbered(number));
    return made;
}

std::uint32_t word_at(const std::string& path, std::size_t offset) {
    const std::string content = this_machine().read(path).substr(offset);
    return byte_reader(text_bytes(content)).read<le32>();
}

void set_word(const std::string& path, std::size_t offset, std::uint32_t value) {
    std::string content = this_machine().read(path);
    // Replaces four bytes in place, so the file keeps its length as long as offset + 4 lies within
    // it.
    this_machine().write(path, content.replace(offset, sizeof value, bytes_text(bytes_of(value))));
}

std::uint32_t& state_word(objix_handle handle, std::size_t offset) {
    constexpr std::size_t user_area_offset = 432;
    // The user area starts 432 bytes into the state, so stepping back by that much gives its
    // beginning. The reference returned is to live memory and holds only while the database is
    // open.
    auto* state = static_cast<std::uint8_t*>(OBJIX_user_area(handle, 0)) - user_area_offset;
    return *reinterpret_cast<std::uint32_t*>(state + offset);
}

}  // namespace qv::test
