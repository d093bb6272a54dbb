// Named shared memory. A segment belongs to the machine's owner, lives while some process holds it
// and is gone after the last holder, even a killed one.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <quillmarsh/os_error.h>

#include "base/bytes.h"

namespace qv::platform {

class segment {
public:
    segment() = default;
    segment(segment&& other) noexcept : bytes_(std::exchange(other.bytes_, {})) {}
    segment& operator=(segment&& other) noexcept {
        std::swap(bytes_, other.bytes_);
        return *this;
    }
    ~segment() { close(); }

    // A new segment of zeros; OS_ERR_ALREADY_EXISTS when some process holds the name.
    os_rc create(std::string_view name, std::size_t size);

    // OS_ERR_FILE_NOT_FOUND when no process holds the name.
    os_rc open(std::string_view name);

    // Whichever applies. A new segment begins with `initial` before anyone else can see it.
    os_rc open_or_create(std::string_view name, std::size_t size, byte_view initial = {});

    void close();

    // Empty when closed.
    byte_span bytes() const { return bytes_; }

private:
    struct request;

    os_rc attach(std::string_view name, const request& wanted);

    byte_span bytes_;
};

// The size of the segment that this process has mapped at `base`; 0 when there is none. For
// checking what other processes wrote in a segment that was opened by address.
std::size_t mapped_size(const void* base);

// The host folder that holds a machine's named objects, while it has any.
std::string named_object_folder(const std::string& machine);

}  // namespace qv::platform
