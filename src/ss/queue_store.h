// The database in which the forum storage server keeps its queues: a main pair of files and a
// backup pair. A directory text ends with its separator. Every status is OBJIX's.
#pragma once

#include <string>

#include <quillmarsh/objix.h>

namespace qv::ss {

// Makes an empty queue store and its backup, in place of any that is there.
objix_error ss_queue_create(const std::string& directory);

// Makes one empty pair.
objix_error ss_queue_files_create(const std::string& directory, bool backup);

// Opens a pair as its first opener and checks it. `handle` must be null, and stays so on failure.
objix_error ss_queue_open(objix_handle& handle, const std::string& directory, bool backup);

// Saves the open pair and copies it to the backup pair, or to the main pair.
objix_error ss_queue_copy(objix_handle handle, const std::string& directory, bool to_main);

}  // namespace qv::ss
