// A store at C:\s.std, and its content as plain values. Nothing here asserts, so that tests can
// expect failures and the fuzz target and the benchmark can use it too.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <quillmarsh/objst.h>

namespace qv::test {

inline constexpr const char* store_path = "C:/s.std";
inline constexpr const char* mirror_path = "C:/m.std";

struct object {
    std::vector<std::string> segments;
    std::map<int, std::string> attachments;

    bool operator==(const object&) const = default;
};

// By the text form of the id, which sorts as the id does.
using content = std::map<std::string, object>;

std::string text_of(const dc_object_id& id);

// Of class 17.
dc_object_id id_numbered(std::uint32_t number, int length = DC_ID_LOCAL_LENGTH);

// A new file with that content, to be moved into the store.
std::string source_file(std::string_view data);

// The content of every file in the attachment directory, by its path below that.
std::map<std::string, std::string> attachment_files();

struct store {
    static objst_error create();

    store() = default;
    store(const store&) = delete;
    ~store() { close(); }

    objst_error open_first(bool mirrored = false, std::int32_t memory = 1 << 20);
    objst_error open();
    objst_error close();

    operator objst_handle() const { return handle; }

    // In a transaction: all the segments of the object under way, and its end.
    objst_error finish_object(const std::vector<std::string>& segments);

    // A whole object, new or in place of the old version; no segments delete it.
    objst_error put(const dc_object_id& id, const object& written);

    objst_error commit() { return OBJST_commit_transaction(handle, nullptr, 0, nullptr); }
    objst_error get(const dc_object_id& id, object& found);
    objst_error get_all(content& found);

    // Each is a transaction of its own.
    objst_error write(const content& objects);
    objst_error read(content& found);

    objst_handle handle = nullptr;
    bool is_first = false;
};

}  // namespace qv::test
