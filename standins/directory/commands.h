// The directory commands, as this server answers them on one conversation.
#pragma once

#include <atomic>

#include <quillmarsh/dc.h>

#include "database.h"

namespace qv::directory {

struct server_context {
    directory::database& database;
    dc_object_id cluster_id;  // from the options; null to take the stored one
    dc_object_id server_id;   // likewise
};

// Set while a command is under way, so that a shutdown waits for its end.
extern std::atomic<bool> command_busy;
extern std::atomic<bool> stopping;

// Answers commands until the client ends the conversation or a shutdown is asked for.
void serve(dc_conv_handle conversation, server_context& context);

}  // namespace qv::directory
