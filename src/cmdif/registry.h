// The lookups of a command's definition, which the executor uses.
#pragma once

#include <cstdint>

#include <quillmarsh/cmdif.h>

namespace qv::cmdif {

// Null when the group has no such command.
const cmdif_cmd_def* definition_of(std::int32_t group, std::int32_t code);
const cmdif_grammar_node* parameter_grammar(std::int32_t group, std::int32_t code);
const cmdif_grammar_node* result_grammar(std::int32_t group, std::int32_t code);

}  // namespace qv::cmdif
