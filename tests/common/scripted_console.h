// A console without a terminal for the test's own process.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include "common/console/screen.h"
#include "support/machine.h"

namespace qv::test {

class scripted_console : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::pipe2(keys_, O_CLOEXEC), 0);
        ::dup2(keys_[0], STDIN_FILENO);
        // GoogleTest writes through stdout, which keeps the test's own output.
        std::fflush(stdout);
        stdout = ::fdopen(::dup(STDOUT_FILENO), "w");
        ::dup2(::open(output_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600), STDOUT_FILENO);
        common::scr_init();
    }

    void type(std::string_view keys) {
        ASSERT_EQ(::write(keys_[1], keys.data(), keys.size()), std::ssize(keys));
    }

    // What was written since the last call.
    std::string shown() {
        const std::string all = read_host_file(output_);
        return all.substr(std::exchange(seen_, all.size()));
    }

private:
    int keys_[2];
    std::filesystem::path output_ = scratch_folder() / "console";
    std::size_t seen_ = 0;
};

}  // namespace qv::test
