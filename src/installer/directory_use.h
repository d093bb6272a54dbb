// A use of the directory connection by one step. Uses nest: the outermost opens the connection
// unless it is open, and closes it again when it ends, so a step may call others that use it too.
#pragma once

#include "installer/directory/client.h"

namespace qv::installer {

class directory_use {
public:
    directory_use();
    directory_use(const directory_use&) = delete;
    directory_use& operator=(const directory_use&) = delete;
    ~directory_use();

    // False when the connection could not be opened; its messages have been shown.
    bool is_open() const { return open_; }
    dir_conversation conversation() const { return conversation_; }

private:
    dir_conversation conversation_ = 0;
    bool open_ = false;
};

}  // namespace qv::installer
