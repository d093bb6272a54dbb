/*
 * Gives store tests a new store, open in db, with shorthand for checking return codes, for the
 * text of an id and for reading or changing a word in the bytes of a file.
 */
#pragma once

#include <gmock/gmock.h>

#include "objst/fixture.h"
#include "support/machine.h"

#define ASSERT_OK(call) ASSERT_EQ(call, 0)
#define EXPECT_OK(call) EXPECT_EQ(call, 0)

namespace qv::test {

inline std::string key(std::uint32_t number) {
    return text_of(id_numbered(number));
}

inline std::uint32_t word_at(const std::string& file, std::size_t offset) {
    std::uint32_t word = 0;
    file.copy(reinterpret_cast<char*>(&word), sizeof word, offset);
    return word;
}

inline void put_word(std::string& file, std::size_t offset, std::uint32_t word) {
    file.replace(offset, sizeof word, reinterpret_cast<const char*>(&word), sizeof word);
}

// Begins with a new store, open in `db`.
struct on_new_store : testing::Test {
    void SetUp() override {
        ASSERT_OK(store::create());
        ASSERT_OK(db.open_first());
    }

    // Reads in a transaction of its own, so db must have none active.
    content stored() {
        content found;
        EXPECT_OK(db.read(found));
        return found;
    }

    const machine& disk = this_machine();
    store db;
};

}  // namespace qv::test
