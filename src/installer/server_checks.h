// What the servers of the workgroup or department run, as their directory objects say.
#pragma once

#include <cstdint>
#include <string_view>

#include "installer/products/products.h"

namespace qv::installer {

// Counts the servers (of that name, when one is given) that have a bit of the masks; a server that
// has both counts twice. 0, or 1 after a message when the search failed or found none.
int dir_find_servers_with_service(std::string_view name, std::uint32_t word_1_mask,
                                  std::uint32_t word_2_mask, bool& found, int& count);

// 0 when some server has a bit of the mask, 1 when none has or the search failed.
int dir_some_server_has_word1(std::uint32_t mask, int& count);
int dir_some_server_has_word2(std::uint32_t mask, int& count);
// 1 when some server has a bit of the mask, or when the search failed; 0 when none has.
int dir_any_server_runs_word1(std::uint32_t mask);
// 0 when this server has a bit of the mask, 1 when it has not or the search failed.
int dir_this_server_has_word1(std::uint32_t mask);
int dir_this_server_has_word2(std::uint32_t mask);

// Before the Department Option is removed: 0, or 1 when other servers still need the directory.
int dir_check_directory_removal();
// The directory server must run release 3 or later: 0, or 1 after a message.
int dir_check_directory_version();
// Before the X.400 gateway is removed: 0 to go on, 1 to stop.
int dir_warn_x400_removal();
// VexaForum's hook: sets the expiry time on an installation, and warns on a removal.
int dir_hook_forum_removal(inst_product code, int unused, int mode);

}  // namespace qv::installer
