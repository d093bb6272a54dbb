/*
 * Counts the nested uses of the directory connection in one shared number, so the last open use
 * releases it.
 */
#include "installer/directory_use.h"

#include "installer/directory/connection.h"

namespace qv::installer {
namespace {

int depth = 0;

}  // namespace

directory_use::directory_use() {
    open_ = dir_connection(conversation_) == 0;
    if (open_)
        ++depth;
}

directory_use::~directory_use() {
    if (open_ && --depth == 0)
        dir_release_connection();
}

}  // namespace qv::installer
