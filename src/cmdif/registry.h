// The lookups of a command's definition, which the executor uses.
#pragma once

#include <cstdint>

#include <quillmarsh/cmdif.h>

namespace qv::cmdif {

// Null when the group has no such command.
const cmdif_cmd_def* definition_of(std::int32_t group, std::int32_t code);
const cmdif_grammar_node* parameter_grammar(std::int32_t group, std::int32_t code);
const cmdif_grammar_node* result_grammar(std::int32_t group, std::int32_t code);

// The node of the list that an object answers to: a STRUCTURE start the first node of a structure
// kind with its tag, any other object the first object node of its class. Null for none.
const cmdif_grammar_node* node_for(const cmdif_grammar_node* list, bool structure_start,
                                   std::int32_t tag, std::int32_t object_code);
// The same, except that a list whose first node asks for at least one object is answered by that
// node alone.
const cmdif_grammar_node* leading_node_for(const cmdif_grammar_node* list, bool structure_start,
                                           std::int32_t tag, std::int32_t object_code);

}  // namespace qv::cmdif
