// The directory's commands. Each answers 0 or a qv_rc; after a communication error the conversation
// is over.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "installer/directory/records.h"

namespace qv::installer {

using dir_conversation = int;
using dir_status = std::uint32_t;

inline constexpr dir_status dir_class_mask = 0xFFF;
inline constexpr dir_status dir_no_entries_found = 105;
inline constexpr dir_status dir_exists_already = 106;
inline constexpr std::int32_t dir_no_limit = -1;

void dir_set_locals_id(dir_object_id& id);

struct dir_search_entry {
    dir_object_id id;
    inst_dir_kind kind;
    char name[65];
    dir_object_id owner;
    std::int32_t value;
};

// A negative answer ends the command.
using dir_hit_sink = std::function<int(const dir_search_entry&)>;

dir_status dir_create_with_header(dir_conversation conversation, const inst_dirrec_header& header,
                                  const inst_dirrec& record, dir_object_id& new_id);
dir_status dir_modify_with_header(dir_conversation conversation, dir_object_id id,
                                  const inst_dirrec_header& header, const inst_dirrec& record);
dir_status dir_fetch_with_header(dir_conversation conversation, dir_object_id id,
                                 inst_dirrec_header& header, inst_dirrec& record);
dir_status dir_delete_object(dir_conversation conversation, dir_object_id id);
dir_status dir_search_objects(dir_conversation conversation, std::int32_t first_limit,
                              std::int32_t second_limit,
                              std::span<const inst_dirrec_search> criteria,
                              const dir_hit_sink& sink);
dir_status dir_fetch_cluster(dir_conversation conversation, inst_dirrec& cluster,
                             dir_object_id& cluster_id);

}  // namespace qv::installer
