/*
 * Hands text to the redirection sink if one is set, and otherwise writes it straight to standard
 * output.
 */
#include "platform/output.h"

#include <atomic>
#include <cerrno>
#include <unistd.h>

namespace qv::platform {
namespace {

std::atomic<void (*)(std::string_view)> redirection;

}  // namespace

void write_output(std::string_view text) {
    if (const auto sink = redirection.load())
        return sink(text);
    while (!text.empty()) {
        const ssize_t done = TEMP_FAILURE_RETRY(::write(STDOUT_FILENO, text.data(), text.size()));
        if (done <= 0)
            return;
        // write() may take only part of the text, so the loop goes on with the rest.
        text.remove_prefix(done);
    }
}

void redirect_output(void (*sink)(std::string_view)) {
    redirection = sink;
}

}  // namespace qv::platform
