// Selects against a model: objects stored, merged and deleted at random, and queries of every
// form, whose results must be exactly the ids that a plain search of the model finds.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "dc/store/store_fixture.h"

namespace qv::test {
namespace {

// Runs random changes and random queries through the store and through a map that mirrors it, and
// compares the results. Changes go into a copy of the map, which replaces the map just when the
// transaction commits. A query is built as a list of items together with a function that answers
// it by plain search over the map. The items become a select command, and the set it returns must
// equal the function's answer after the same limits on class and members. One random generator
// drives it all, so the order of its calls is part of what a run tests.
constexpr dc_ident class_17{0, 17}, class_18{0, 18};
constexpr dc_ident folded_text{0, 10}, number{0, 65}, plain_text{0, 16}, with_suffix{0, 15};
constexpr dc_ident numbers{0, 17}, required{0, 81}, operator_item{0, DC_SELECT_ATTRIBUTE};

// Code page 850: ä and Ä, ü and Ü fold alike, as the letters do.
const std::vector<std::string> words = {"ab",  "abc", "ABD",      "Abc",      "b",  "ba",
                                        "xyz", "XY",  "\x84x",    "\x8eX",    "m",  "\x81z",
                                        "mn",  "a",   "abcdefgh", "ABCDEFGH", "zz", "Mo"};

// Folds just the letters that occur in the word list, so a new word with another accented letter
// needs a new case here.
std::string folded(std::string text) {
    for (char& c : text) {
        // Taken as unsigned, because a plain char may be signed and 0x84 would then be negative
        // and match no case.
        const auto b = std::uint8_t(c);
        if (b >= 'a' && b <= 'z')
            c = char(b - 'a' + 'A');
        else if (b == 0x84)
            c = char(0x8e);
        else if (b == 0x81)
            c = char(0x9a);
    }
    return text;
}

// High byte first, so that comparing the strings gives the order of the numbers: 9 is 00 09 and 10
// is 00 0A. Values must stay below 65536.
std::string two_bytes(std::uint32_t value) {
    return {char(value >> 8), char(value & 0xFF)};
}

// What the model knows of one object. The required attribute is not in it, since no query here
// asks for it.
struct values {
    int object_class = 17;
    std::vector<std::string> folded_texts, plain_texts;
    std::vector<std::uint32_t> numbers_65, numbers_17;
    std::vector<std::pair<std::string, std::string>> suffixed;  // value, id text
};

dc_object_id suffix_id(int n) {
    dc_object_id id = dc_type_id(17);
    const std::uint32_t object_number = 900000 + std::uint32_t(n);
    // The number goes behind the two class bytes. It is copied because that place is not aligned
    // for a 32-bit access.
    std::memcpy(id.bytes + 2, &object_number, sizeof object_number);
    return dc_id_expanded(id);
}

// The strings are compared by bytes, taken as unsigned. Where case should not matter, the caller
// folds both sides first.
bool compares(int comparison, const std::string& stored, const std::string& wanted) {
    const int order = stored.compare(wanted);
    switch (comparison) {
    case DC_SELECT_LESS: return order < 0;
    case DC_SELECT_LESS_OR_EQUAL: return order <= 0;
    case DC_SELECT_EQUAL: return order == 0;
    case DC_SELECT_GREATER_OR_EQUAL: return order >= 0;
    case DC_SELECT_GREATER: return order > 0;
    // A stored text shorter than the wanted one compares as it is and so does not match: "ab" does
    // not begin with "abc".
    default: return stored.compare(0, wanted.size(), wanted) == 0;
    }
}

// A query's items, and the same query over the model.
struct query {
    // A null suffix means that the value was given without an id. The operation holds the
    // comparison in its low byte, with the combination added above it later.
    struct item {
        const dc_ident* attribute;
        std::string value;
        dc_object_id suffix{};
        std::uint32_t operation = 0;
    };
    std::vector<item> items;
    // Takes the whole model and returns the ids that match, as a sorted set, which the set
    // operations on results need.
    std::function<std::set<std::string>(const std::map<std::string, values>&)> model;
};

class model_test : public on_store {
protected:
    // The fixed seed makes a failure repeatable with the same standard library. Adding or moving a
    // call that draws a number changes all that follows.
    std::mt19937 random{20261229};
    std::map<std::string, values> objects;  // by the id without its version

    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    const std::string& word() { return words[std::size_t(pick(int(words.size())))]; }

    values random_values(int object_class) {
        values v;
        v.object_class = object_class;
        // Gives 0 to 2 texts, and the same word may come twice, so objects with no value and with
        // equal values are both covered.
        for (int n = pick(3); n > 0; --n)
            v.folded_texts.push_back(word());
        for (int n = pick(2); n > 0; --n)
            v.plain_texts.push_back(word());
        v.numbers_65.push_back(std::uint32_t(pick(20)));
        // Class 17 gets 1 to 3 of these and 1 or 2 suffixed texts, so its mandatory attributes are
        // present. Class 18 gets none of these and at most one suffixed text.
        if (object_class == 17)
            for (int n = 1 + pick(3); n > 0; --n)
                v.numbers_17.push_back(std::uint32_t(pick(10)));
        for (int n = (object_class == 17 ? 1 : 0) + pick(2); n > 0; --n)
            v.suffixed.emplace_back(word(), id_text(suffix_id(pick(4))));
        return v;
    }

    dc_obj_handle object_of(const values& v) {
        dc_obj_handle object = 0;
        EXPECT_EQ(dc_create(v.object_class == 17 ? &class_17 : &class_18, &object), DC_OK);
        for (const std::string& t : v.folded_texts)
            EXPECT_EQ(dc_put_attr(object, &folded_text, t.data(), int32_t(t.size())), DC_OK);
        for (const std::string& t : v.plain_texts)
            EXPECT_EQ(dc_put_attr(object, &plain_text, t.data(), int32_t(t.size())), DC_OK);
        for (std::uint32_t n : v.numbers_65)
            EXPECT_EQ(dc_put_attr(object, &number, &n, 4), DC_OK);
        for (std::uint32_t n : v.numbers_17)
            EXPECT_EQ(dc_put_attr(object, &numbers, &n, 4), DC_OK);
        for (const auto& [t, id] : v.suffixed)
            EXPECT_EQ(dc_put_attr_with_id(object, &with_suffix, t.data(), int32_t(t.size()),
                                          dc_id_from_hex(id.c_str())),
                      DC_OK);
        // Class 17 objects are refused without this attribute. Its value is fixed and stays out of
        // the model.
        if (v.object_class == 17) {
            const std::uint32_t one = 1;
            EXPECT_EQ(dc_put_attr(object, &required, &one, 4), DC_OK);
        }
        return object;
    }

    void store_new(std::map<std::string, values>& into) {
        const values v = random_values(pick(4) == 0 ? 18 : 17);
        dc_object_id id = dc_null_id();
        ASSERT_EQ(dc_store_obj(object_of(v), 0, &id, nullptr, nullptr), DC_OK);
        // Filed under the id with version 0, so the key stays the same when a merge raises the
        // version.
        into[id_text(dc_id_with_word(id, 0))] = v;
    }

    // Replaces the folded texts, or removes them by naming them without values.
    void merge(std::map<std::string, values>& into, const std::string& key) {
        values& v = into[key];
        dc_obj_handle object = 0;
        ASSERT_EQ(dc_create(v.object_class == 17 ? &class_17 : &class_18, &object), DC_OK);
        // The key holds version 0, and the merge is accepted with it however often the object was
        // changed before.
        ASSERT_EQ(dc_put_id(object, dc_id_from_hex(key.c_str())), DC_OK);
        // The texts put by a merge take the place of all the old ones, so the model starts from an
        // empty list.
        v.folded_texts.clear();
        // One merge in three names the attribute in a list without giving values, which removes
        // it. The model is already right then, as its list was just cleared.
        if (pick(3) == 0) {
            const dc_ident* const listed[] = {&folded_text, nullptr};
            std::uint8_t codes[8];
            int32_t length = sizeof codes;
            ASSERT_EQ(dc_attr_list_codes(codes, &length, listed), DC_OK);
            ASSERT_EQ(dc_put_attr_list(object, codes, length), DC_OK);
        } else {
            for (int n = 1 + pick(2); n > 0; --n) {
                v.folded_texts.push_back(word());
                ASSERT_EQ(dc_put_attr(object, &folded_text, v.folded_texts.back().data(),
                                      int32_t(v.folded_texts.back().size())),
                          DC_OK);
            }
        }
        ASSERT_EQ(dc_exe_make_cmd(object, DC_MODE_MODIFY), DC_OK);
        ASSERT_EQ(dc_execute_cmd(object, nullptr, nullptr), DC_OK);
        dc_drop(&object);
    }

    // The store sees only what was committed before the transaction, so each transaction merges
    // or deletes objects of earlier ones, each once.
    void change_at_random(int count) {
        while (count > 0) {
            // Changes are made in a copy, so a cancelled transaction leaves the model as it was.
            std::map<std::string, values> next = objects;
            std::vector<std::string> untouched;
            // Filled from the committed objects and not from next, so an object stored in this
            // transaction is not chosen for a merge or a delete.
            for (const auto& [id, v] : objects)
                untouched.push_back(id);
            // The map gives the ids in sorted order. Shuffling them lets the loop take from the
            // end and still choose at random.
            std::shuffle(untouched.begin(), untouched.end(), random);
            ASSERT_EQ(dc_start_writing(0), DC_OK);
            // A transaction has 1 to 40 changes, fewer if count runs out. Those of a cancelled one
            // count as well, so the loop ends in any case.
            for (int n = 1 + pick(40); n > 0 && count > 0; --n, --count) {
                // With no committed object left to change, the step becomes a store. Otherwise 12
                // of 20 steps store, 5 merge and 3 delete.
                const int what = untouched.empty() ? 0 : pick(20);
                if (what < 12) {
                    store_new(next);
                    continue;
                }
                const std::string some = untouched.back();
                // Taken off the list, so no object is changed twice in one transaction.
                untouched.pop_back();
                if (what < 17) {
                    merge(next, some);
                } else {
                    ASSERT_EQ(dc_delete(dc_id_from_hex(some.c_str())), DC_OK);
                    next.erase(some);
                }
            }
            // About one transaction in ten is cancelled, and later queries would find its traces
            // if any were left.
            if (pick(10) == 0) {
                ASSERT_EQ(dc_cancel(), DC_OK);
            } else {
                ASSERT_EQ(dc_commit(), DC_OK);
                objects = std::move(next);
            }
        }
    }

    // A term on one attribute, whose model says which objects have a value that satisfies it.
    query term() {
        query q;
        // The six comparisons are numbered 0 to 5, so the number drawn is the code itself.
        const int comparison = pick(6);
        const int kind = pick(6);
        const std::uint32_t op = DC_SELECT_OPERATOR(comparison, 0);
        std::function<bool(const values&)> holds;
        if (kind == 0) {
            const std::string wanted = word();
            q.items.push_back({&folded_text, wanted, {}, op});
            // Captures by copy, because the function is called long after this one has returned.
            holds = [=](const values& v) {
                return std::any_of(v.folded_texts.begin(), v.folded_texts.end(),
                                   [&](const std::string& t) {
                                       // Both sides are folded, so "Abc" is equal to "abc" here.
                                       return compares(comparison, folded(t), folded(wanted));
                                   });
            };
        } else if (kind == 1 || kind == 2) {
            const bool is_65 = kind == 1;
            // Drawn from the same range as the stored values, so that equal values are met often.
            const std::uint32_t wanted = std::uint32_t(pick(is_65 ? 20 : 10));
            // The two bytes are the form that the model compares. run_queries widens them before
            // they are put into an object.
            q.items.push_back({is_65 ? &number : &numbers, two_bytes(wanted), {}, op});
            holds = [=](const values& v) {
                const auto& all = is_65 ? v.numbers_65 : v.numbers_17;
                return std::any_of(all.begin(), all.end(), [&](std::uint32_t n) {
                    return compares(comparison, two_bytes(n), two_bytes(wanted));
                });
            };
        } else if (kind == 3) {
            const std::string wanted = word();
            // The plain text is compared byte for byte, so in contrast to folded_text a difference
            // in case counts.
            q.items.push_back({&plain_text, wanted, {}, op});
            holds = [=](const values& v) {
                return std::any_of(
                    v.plain_texts.begin(), v.plain_texts.end(),
                    [&](const std::string& t) { return compares(comparison, t, wanted); });
            };
        } else if (kind == 4) {
            const std::string wanted = word();
            // The suffix is left null, so an object matches by its text whatever id goes with it.
            q.items.push_back({&with_suffix, wanted, {}, op});
            holds = [=](const values& v) {
                return std::any_of(v.suffixed.begin(), v.suffixed.end(), [&](const auto& s) {
                    return compares(comparison, s.first, wanted);
                });
            };
        } else {
            const std::string wanted = word();
            const dc_object_id id = suffix_id(pick(4));
            // With an id given, just equal and begins-with are drawn.
            const int exact = pick(2) ? DC_SELECT_EQUAL : DC_SELECT_BEGINS_WITH;
            q.items.push_back({&with_suffix, wanted, id, DC_SELECT_OPERATOR(exact, 0)});
            holds = [=](const values& v) {
                return std::any_of(v.suffixed.begin(), v.suffixed.end(), [&](const auto& s) {
                    // Both conditions must hold for the same value: the id from one value and the
                    // text from another do not make a match.
                    return s.second == id_text(id) && compares(exact, s.first, wanted);
                });
            };
        }
        q.model = [holds](const std::map<std::string, values>& all) {
            std::set<std::string> found;
            for (const auto& [id, v] : all)
                if (holds(v))
                    found.insert(id);
            return found;
        };
        return q;
    }

    // Operands combined from left to right, some of them brackets.
    query expression(int depth) {
        query whole;
        std::vector<std::pair<int, query>> parts;
        for (int n = 1 + pick(3); n > 0; --n) {
            // The first part has nothing before it to combine with, so its 0 is a filler that is
            // not read.
            const int combination = parts.empty() ? 0 : pick(3);
            if (depth > 0 && pick(3) == 0) {
                // The depth falls by one for each bracket, which ends the recursion.
                query inner = expression(depth - 1);
                query bracket;
                bracket.items.push_back({&operator_item, {}, {}, DC_SELECT_OPEN});
                bracket.items.insert(bracket.items.end(), inner.items.begin(), inner.items.end());
                bracket.items.push_back({&operator_item, {}, {}, DC_SELECT_CLOSE});
                bracket.model = inner.model;
                parts.emplace_back(combination, bracket);
            } else {
                parts.emplace_back(combination, term());
            }
        }
        // Each part's combination goes into the last item of the part before it.
        for (std::size_t at = 0; at < parts.size(); ++at) {
            // A reference, since the combination has to be in the part before its items are copied
            // into the whole.
            query& part = parts[at].second;
            if (at + 1 < parts.size())
                part.items.back().operation |= std::uint32_t(parts[at + 1].first) << 8;
            whole.items.insert(whole.items.end(), part.items.begin(), part.items.end());
        }
        // Evaluates strictly from left to right, without precedence: A or B and C means that A or
        // B is found first and then cut down by C.
        whole.model = [parts](const std::map<std::string, values>& all) {
            std::set<std::string> result = parts[0].second.model(all);
            for (std::size_t at = 1; at < parts.size(); ++at) {
                const std::set<std::string> next = parts[at].second.model(all);
                // A separate set, because the algorithms may not write into a range that they are
                // reading.
                std::set<std::string> combined;
                if (parts[at].first == DC_SELECT_AND)
                    std::set_intersection(result.begin(), result.end(), next.begin(), next.end(),
                                          std::inserter(combined, combined.end()));
                else if (parts[at].first == DC_SELECT_OR)
                    std::set_union(result.begin(), result.end(), next.begin(), next.end(),
                                   std::inserter(combined, combined.end()));
                else
                    std::set_difference(result.begin(), result.end(), next.begin(), next.end(),
                                        std::inserter(combined, combined.end()));
                result = std::move(combined);
            }
            return result;
        };
        return whole;
    }

    // Writes the items in the order the store expects: a value, then its operator. Brackets have
    // no value and put just the operator.
    dc_obj_handle query_object(const query& q) {
        dc_obj_handle object = 0;
        EXPECT_EQ(dc_create(&class_17, &object), DC_OK);
        for (const query::item& item : q.items) {
            if (item.attribute == &operator_item) {
                EXPECT_EQ(dc_put_attr(object, &operator_item, &item.operation, 4), DC_OK);
                continue;
            }
            const dc_error put =
                dc_id_is_null(item.suffix)
                    ? dc_put_attr(object, item.attribute, item.value.data(),
                                  int32_t(item.value.size()))
                    : dc_put_attr_with_id(object, item.attribute, item.value.data(),
                                          int32_t(item.value.size()), item.suffix);
            EXPECT_EQ(put, DC_OK);
            EXPECT_EQ(dc_put_attr(object, &operator_item, &item.operation, 4), DC_OK);
        }
        return object;
    }

    // Numbers are put as uint32_t values; a text term's value is its bytes.
    void run_queries(int count) {
        for (int n = 0; n < count; ++n) {
            // Brackets may be nested two deep.
            query q = expression(2);
            for (query::item& item : q.items)
                if ((item.attribute == &number || item.attribute == &numbers) &&
                    item.value.size() == 2) {
                    // Turns the two bytes back into a number, so 00 0A becomes 10. The casts to
                    // unsigned keep a byte above 127 from spreading its sign. The model has its
                    // own copy of the wanted value and is not affected.
                    const std::uint32_t value = std::uint32_t(std::uint8_t(item.value[0])) << 8 |
                                                std::uint8_t(item.value[1]);
                    item.value.assign(reinterpret_cast<const char*>(&value), 4);
                }
            std::set<std::string> expected = q.model(objects);

            // An index into the lists below. With 0 there is no list and with 3 both classes are
            // named, so neither removes anything from what is expected.
            const int classes = pick(4);
            const dc_ident* const only_17[] = {&class_17, nullptr};
            const dc_ident* const only_18[] = {&class_18, nullptr};
            const dc_ident* const both[] = {&class_17, &class_18, nullptr};
            const dc_ident* const* listed[] = {nullptr, only_17, only_18, both};
            std::erase_if(expected, [&](const std::string& id) {
                const int c = objects.at(id).object_class;
                return (classes == 1 && c != 17) || (classes == 2 && c != 18);
            });

            // A handle of 0 means no restriction. In one query of four it becomes a set with about
            // half of the objects, and the result may hold just members of it.
            dc_set_handle restricting = 0;
            if (pick(4) == 0) {
                ASSERT_EQ(dc_set_create(&restricting, DC_SET_BITMAP), DC_OK);
                std::set<std::string> kept;
                for (const auto& [id, v] : objects)
                    if (pick(2) == 0) {
                        ASSERT_EQ(
                            dc_set_item_insert(restricting, dc_id_from_hex(id.c_str()), 0, nullptr),
                            DC_OK);
                        // Kept beside the store's set, so the expected result does not rely on the
                        // set functions being tested.
                        kept.insert(id);
                    }
                std::erase_if(expected, [&](const std::string& id) { return !kept.count(id); });
            }

            dc_set_handle result = 0;
            dc_obj_handle object = query_object(q);
            ASSERT_EQ(dc_exe_make_cmd(object, DC_MODE_SELECT), DC_OK);
            ASSERT_EQ(dc_set_select_context(listed[classes], restricting, &result), DC_OK);
            ASSERT_EQ(dc_start_reading(), DC_OK);
            ASSERT_EQ(dc_execute_cmd(object, nullptr, nullptr), DC_OK) << "query " << n;
            ASSERT_EQ(dc_end_reading(), DC_OK);
            EXPECT_EQ(members_of(result), expected) << "query " << n;
            dc_drop(&object);
            // Both sets are released in each round, so that the count below must be 0 and shows a
            // slot left over by the query itself.
            dc_set_delete(&result);
            dc_set_delete(&restricting);
            ASSERT_EQ(dc_set_used_slots(), 0);
        }
    }
};

TEST_F(model_test, seeded_queries_find_exactly_what_the_model_finds) {
    change_at_random(3000);
    run_queries(300);
}

TEST_F(model_test, find_the_same_with_a_local_context) {
    // Set before the first transaction, so that the changes and the queries both run under it.
    dc_set_local_context(4, 3, 2, 1);
    change_at_random(1500);
    run_queries(150);
}

}  // namespace
}  // namespace qv::test
