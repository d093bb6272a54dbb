// Random work on a database and on a std::map, which must agree at every step.
#include <algorithm>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "base/text.h"
#include "fixture.h"
#include "support/machine.h"

namespace qv::test {
namespace {

using generator = std::mt19937;

// The length is drawn from least to most, both included: 1 and 10 give 1 + random() % 10. A most
// of least - 1 would divide by zero.
std::string letters(generator& random, std::string_view alphabet, int least, int most) {
    std::string text(least + random() % (most - least + 1), '\0');
    for (char& c : text)
        c = alphabet[random() % alphabet.size()];
    return text;
}

// Four letters and short lengths make repeated keys and shared beginnings common. Two of the bytes
// lie below and above the range of the letters.
std::string short_key(generator& random, int) {
    return letters(random, "ab\x01\xf0", 1, 10);
}

// A few families whose keys differ only far beyond the ram-key. Lower families come later.
std::string family_key(generator& random, int step) {
    // Up to step 149 the remainder is 0 and the family 9. From step 150 on 7 joins it, and from
    // step 600 on the family is one of 9, 7, 5, 3 and 1, so new families land in front of what is
    // stored.
    const int family = 9 - int(random() % std::min(1 + step / 150, 5)) * 2;
    return format("%dxxxxxxxxxxxxxxx", family) + letters(random, "abcd", 0, 5);
}

std::string wide_key(generator& random, int) {
    // With the dashes a key has 91 to 97 bytes, within the limit of 100, and long data then makes
    // the record a long one.
    return letters(random, "ab", 1, 7) + std::string(random() % 2 * 90, '-');
}

std::string mixed_case_key(generator& random, int) {
    // "aB" and "Ab" are different texts but one key to compare_backwards, so a put often replaces
    // a record stored under another spelling.
    return letters(random, "aAbBcC", 1, 8);
}

// Blind to case, and with the alphabet backwards.
int compare_backwards(const void* a, std::uint32_t a_length, const void* b, std::uint32_t b_length,
                      void*) {
    for (std::uint32_t i = 0; i < std::min(a_length, b_length); ++i) {
        const char x = to_lower(static_cast<const char*>(a)[i]);
        const char y = to_lower(static_cast<const char*>(b)[i]);
        if (x != y)
            return x > y ? -1 : 1;
    }
    // Length is not reversed: "a" comes before "ab", although "b" comes before "a".
    return (a_length > b_length) - (a_length < b_length);
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct shape {
    const char* name;
    database_plan plan;
    std::string (*make_key)(generator&, int step);
};

class objix_model : public testing::TestWithParam<shape> {
protected:
    // The map sorts with the database's own comparison, so walking through it gives the order in
    // which a fetch has to deliver, and keys that compare equal are one entry.
    struct key_less {
        objix_compare_fn compare;
        bool operator()(const std::string& a, const std::string& b) const {
            return compare(a.data(), a.size(), b.data(), b.size(), nullptr) < 0;
        }
    };

    std::string new_key() { return GetParam().make_key(random_, step_); }

    std::string stored_key() {
        if (model_.empty())
            return new_key();
        // One time in four this is the first key, which puts extra work on the front of the
        // database. The key is returned as a copy and stays valid when its entry is erased.
        return std::next(model_.begin(), random_() % 4 ? random_() % model_.size() : 0)->first;
    }

    bool is_long(const record& stored) const {
        const objix_parameters& p = db_.plan.parameters;
        // For containers of 440 bytes the directory takes 412 / 14 = 29, times 4, plus 4 = 120
        // bytes. Key and data together may then have 440 - 32 - 120 = 288 bytes before the record
        // is long.
        const int directory = (p.containersize - 28) / 14 * 4 + 4;
        return int(stored.first.size() + stored.second.size()) + 32 + directory > p.containersize;
    }

    void erase(const std::string& key) {
        // Erasing from the map yields 1 or 0, and that decides which answer the database owes.
        // Both sides are changed by this one line.
        ASSERT_EQ(db_.put(key, ""), model_.erase(key) ? OBJIX_OK : OBJIX_ERR_NOT_FOUND);
    }

    void put(const std::string& key) {
        // The database refuses to replace a long record, so it is deleted first. The iterator is
        // dead after that and is not used again.
        if (const auto old = model_.find(key); old != model_.end() && is_long(*old))
            erase(key);
        // One time in three the data may reach the full length. It has at least one byte, because
        // empty data would delete.
        const int longest = random_() % 3 ? 12 : db_.plan.parameters.maxlen_of_data;
        const std::string data = letters(random_, "0123456789", 1, longest);
        ASSERT_EQ(db_.put(key, data), OBJIX_OK);
        // Assigning to an existing entry keeps the spelling of the key stored first, and
        // compare_fetch expects the same of the database.
        model_[key] = data;
    }

    bool matches(objix_fetch_operation operation, const std::string& stored,
                 const std::string& key) const {
        // A generic match compares no more of the stored key than the wanted one has: "abc" counts
        // as "ab" for "ab".
        const std::size_t length =
            operation == OBJIX_FETCH_GEN_EQ ? std::min(stored.size(), key.size()) : stored.size();
        const int order = db_.plan.compare(stored.data(), length, key.data(), key.size(), nullptr);
        // The operation is the index, so the order of the entries has to follow the numbers of the
        // operations, 0 to 5.
        const bool by_operation[] = {order<0, order <= 0, order == 0, order >= 0, order> 0,
                                     order == 0};
        return by_operation[operation];
    }

    void compare_fetch(objix_fetch_operation operation, const std::string& key, std::size_t most) {
        records expected, found;
        // The expected records come in ascending order for every operation, and the first ones are
        // kept when there are more than wanted.
        for (auto next = model_.begin(); next != model_.end() && expected.size() < most; ++next)
            if (matches(operation, next->first, key))
                expected.push_back(*next);
        ASSERT_EQ(db_.fetch(operation, key, found, most),
                  expected.empty() ? OBJIX_ERR_NOT_FOUND : OBJIX_OK);
        ASSERT_EQ(found, expected) << "operation " << operation << " with " << key;
    }

    void expect_zeros_beyond_used_ends() const {
        const std::string file = this_machine().read(db_.data_path());
        const std::size_t size = db_.plan.parameters.containersize;
        for (std::size_t at = OBJIX_HEADER_SIZE; at < file.size(); at += size) {
            // The word at 4 tells where the used part of a container ends. The 24 bytes of the
            // head are left out even if it says less. When nothing but zeros follows to the end of
            // the file, the search gives npos, which passes as well.
            const std::size_t end = std::max(word_at(db_.data_path(), at + 4), 24u);
            EXPECT_GE(file.find_first_not_of('\0', at + end), at + size);
        }
    }

    // The database grows, is emptied, and grows again.
    void take_step() {
        // While growing, 70 steps in 100 put a new key, 15 a stored one and 15 erase. From step
        // 1000 to 1899 these are 5, 10 and 85.
        const bool is_shrinking = step_ >= 1000 && step_ < 1900;
        const int roll = random_() % 100;
        if (roll < (is_shrinking ? 5 : 70))
            put(new_key());
        else if (roll < (is_shrinking ? 15 : 85))
            put(stored_key());
        else
            erase(roll < 97 ? stored_key() : new_key());

        // Saves at steps 250, 750 and so on, and opens anew at 499, 999 and so on. A temporary
        // database is left open, as its records have to last through the whole test.
        if (step_ % 500 == 250) {
            ASSERT_EQ(OBJIX_save(db_.handle), OBJIX_OK);
        } else if (step_ % 500 == 499 && db_.plan.kind != sharing::temporary) {
            ASSERT_EQ(db_.close(), OBJIX_OK);
            expect_zeros_beyond_used_ends();
            ASSERT_EQ(db_.open(), OBJIX_OK);
        }

        std::string key = random_() % 2 ? stored_key() : new_key();
        compare_fetch(OBJIX_FETCH_EQ, key, SIZE_MAX);
        // Cuts the key to between one byte and its whole length, so that beginnings of keys are
        // looked for too. Keys are not empty here, or the remainder would divide by zero.
        if (random_() % 2)
            key.resize(1 + random_() % key.size());
        compare_fetch(random_() % 6, key, random_() % 4 ? 3 : SIZE_MAX);
        ASSERT_EQ(db_.counts().records, model_.size());
        ASSERT_EQ(db_.check(), OBJIX_OK);
    }

    database db_{GetParam().plan};
    std::map<std::string, std::string, key_less> model_{key_less{GetParam().plan.compare}};
    // The fixed seed makes a failing step come back in the next run.
    generator random_{20};
    int step_ = 0;
};

TEST_P(objix_model, agrees_with_a_map) {
    ASSERT_EQ(db_.start(), OBJIX_OK);
    std::uint32_t most_segments = 0;
    bool was_emptied = false;
    for (; step_ < 2400; ++step_) {
        // A fatal failure in a helper leaves just that helper. This check ends the test at the
        // first step where the two disagree.
        ASSERT_NO_FATAL_FAILURE(take_step()) << "step " << step_;
        most_segments = std::max(most_segments, db_.counts().ramkey_segments);
        // Proves that the steps did what they are for: more than five ram-key segments were in use
        // and later none.
        was_emptied |= most_segments > 5 && db_.counts().ramkey_segments == 0;
    }
    EXPECT_TRUE(was_emptied) << most_segments;
}

const shape shapes[] = {
    {"three_slots", {}, short_key},
    {"all_cached", {.memory = ample_memory}, short_key},
    {"outgrowing_the_cache", {.kind = sharing::shared, .memory = 20'000}, short_key},
    {"temporary", {.kind = sharing::temporary, .memory = 20'000}, short_key},
    {"shared_prefixes", {.kind = sharing::shared}, family_key},
    {"long_records", {.parameters = with_long_records}, wide_key},
    {"own_order", {.memory = 20'000, .compare = compare_backwards}, mixed_case_key},
};

INSTANTIATE_TEST_SUITE_P(shapes, objix_model, testing::ValuesIn(shapes),
                         [](const auto& test) { return test.param.name; });

}  // namespace
}  // namespace qv::test
