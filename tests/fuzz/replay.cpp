// Runs a fuzz target over its saved corpus, in the builds without libFuzzer.
#include <gtest/gtest.h>

#include "base/bytes.h"
#include "support/machine.h"

// Passes each file in the QV_CORPUS directory to the target's entry point, in one process. An
// unset variable or an empty directory fails the test, so it cannot pass without an input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

TEST(corpus, every_saved_input_is_survived) {
    const char* corpus = std::getenv("QV_CORPUS");
    ASSERT_NE(corpus, nullptr);
    ASSERT_FALSE(std::filesystem::is_empty(corpus));
    for (const auto& saved : std::filesystem::directory_iterator(corpus)) {
        // Printed before the call, since a target that aborts never returns here.
        std::printf("%s\n", saved.path().filename().c_str());
        const std::string content = qv::test::read_host_file(saved);
        const qv::byte_vector input(content.begin(), content.end());
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
}
