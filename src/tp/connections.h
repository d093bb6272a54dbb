// The table of connections.
#pragma once

namespace qv::tp {

// For the unloading of the plug-ins. The indexes stay in use, but no longer lead to a transport.
void close_all_connections();

}  // namespace qv::tp
