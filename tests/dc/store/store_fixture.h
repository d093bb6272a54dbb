// A store of this machine, open as the process's current store, and objects to keep in it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <quillmarsh/dc_store.h>

#include "objid/id_format.h"
#include "support/machine.h"

namespace qv::test {

inline constexpr std::uint32_t store_number = 0x41;

struct local_store {
    dcst_descriptor descriptor{};
    dcst_handle handle{};

    // Makes the store unless it is there, and opens it.
    int32_t open(bool create = true) {
        dc_init();
        OS_create_dir("C:/db");
        dcst_define(&descriptor, store_number, "C:/db/", nullptr, "C:/db/", 1024, 0);
        if (create)
            if (const int32_t rc = dcst_create(&handle, &descriptor); rc != 0)
                return rc;
        if (const int32_t rc = dcst_open(&handle, &descriptor); rc != 0)
            return rc;
        dc_use_store(&handle);
        dc_enable_index_entries(&handle);
        return 0;
    }

    // For a second process, while the first holds it open.
    int32_t attach() {
        dc_init();
        dcst_define(&descriptor, store_number, "C:/db/", nullptr, "C:/db/", 1024, 0);
        if (const int32_t rc = dcst_attach(&handle, &descriptor); rc != 0)
            return rc;
        dc_use_store(&handle);
        dc_enable_index_entries(&handle);
        return 0;
    }

    void close() {
        dc_cancel();
        if (handle.opened)
            dcst_close_last(&handle);
        else if (handle.objects)
            dcst_detach(&handle);
    }
};

struct on_store : testing::Test {
    void SetUp() override { ASSERT_EQ(store.open(), 0); }
    void TearDown() override { store.close(); }

    local_store store;
};

inline std::string id_text(const dc_object_id& id) {
    char text[DC_ID_TEXT_SIZE];
    dc_id_to_hex(id, text, sizeof text);
    return text;
}

// The members of a set by their text form.
inline std::set<std::string> members_of(dc_set_handle set) {
    std::set<std::string> members;
    dc_set_inspect(
        set,
        [](int32_t length, uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3,
           uint32_t*, void* user) {
            const dc_object_id id = objid::id_of_words(length, {word0, word1, word2, word3});
            static_cast<std::set<std::string>*>(user)->insert(id_text(id));
            return 0;
        },
        &members);
    return members;
}

}  // namespace qv::test
