// A storage server that a test scripts, in a process of its own over the NB plug-in.
//
// Each time a member gives it the turn it tells the parent what it heard, one line of words:
//   R<code>,<parameter>,<id>   a request or reply object ("-" for the null id)
//   E                          an end object
//   O<code>:<size>             another object, and the size of its items
//   A<number>:<hex>            an attachment's data
//   P                          an error indication
//   gone                       the member ended or lost the conversation
// and answers as the next line from the parent says, word by word:
//   R<code>,<parameter>,<id>   E   O<code>:<hex of items>
//   S<piece>:<hex>             attachment 1 sent in pieces of that many bytes
//   N<reason>                  a NAck after an error indication, which gives the turn
//   P                          an error indication
//   X                          the process ends at once
//   T                          nothing
// After the words, unless they gave it already, the turn goes back to the member.
#pragma once

#include <string>

#include <quillmarsh/dc_ss.h>

#include "base/bytes.h"

#include "support/network.h"
#include "support/process.h"

namespace qv::test {

void serve_scripted();

std::string hex_of_id(dc_object_id id);
std::string hex_of(byte_view bytes);
std::string items_hex(dc_obj_handle object);

// The handle that the next file opened gets: the lowest free one, so a handle left open shows.
os_handle next_free_handle();

// The member's temporary files.
std::size_t temporary_files();

// The server's exit code when a script ends it.
inline constexpr int ended_by_script = 3;

class storage_server {
public:
    // Returns once the server has started on the machine, by default this process's, whose
    // computer name is given.
    explicit storage_server(const machine* on = nullptr, std::string computer_name = "SERVER1")
        : name_(std::move(computer_name)),
          process_(process_options{.on = on}, [] { serve_scripted(); }) {
        process_.receive();
    }

    // Returns once it listens, so that a member's connect retries are not spent on its start.
    void wait_until_listening() { wait_for_listener(name_); }

    // Queues the answer to a turn that is still to come.
    void will(const std::string& words) { process_.send(words); }

    // What the next turn brought.
    std::string heard() { return process_.receive(); }

    process& running() { return process_; }

private:
    std::string name_;
    process process_;
};

}  // namespace qv::test
