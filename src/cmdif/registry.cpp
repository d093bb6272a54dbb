// The command definitions that a server registers, by group.
#include <array>

#include "cmdif/registry.h"

namespace qv::cmdif {
namespace {

// A group's definitions stand at its id, none until they are registered.
using cmdif_cmd_registry = std::array<const cmdif_cmd_def*, CMDIF_GROUPS>;

cmdif_cmd_registry groups{};

}  // namespace

const cmdif_cmd_def* definition_of(std::int32_t group, std::int32_t code) {
    if (group < 0 || group >= CMDIF_GROUPS)
        return nullptr;
    for (const cmdif_cmd_def* d = groups[std::size_t(group)]; d && d->code != 0; ++d)
        if (d->code == code)
            return d;
    return nullptr;
}

const cmdif_grammar_node* parameter_grammar(std::int32_t group, std::int32_t code) {
    const cmdif_cmd_def* const d = definition_of(group, code);
    return d ? d->parameters : nullptr;
}

const cmdif_grammar_node* result_grammar(std::int32_t group, std::int32_t code) {
    const cmdif_cmd_def* const d = definition_of(group, code);
    return d ? d->results : nullptr;
}

const cmdif_grammar_node* node_for(const cmdif_grammar_node* list, bool structure_start,
                                   std::int32_t tag, std::int32_t object_code) {
    for (const cmdif_grammar_node* node = list; node && node->kind != CMDIF_NODE_END; ++node) {
        if (structure_start && node->kind >= CMDIF_NODE_CHOICE && node->structure_tag == tag)
            return node;
        if (!structure_start && node->kind == CMDIF_NODE_OBJECT && node->object_class &&
            node->object_class->code == object_code)
            return node;
    }
    return nullptr;
}

const cmdif_grammar_node* leading_node_for(const cmdif_grammar_node* list, bool structure_start,
                                           std::int32_t tag, std::int32_t object_code) {
    if (!list || list->kind == CMDIF_NODE_END || list->min_count == 0)
        return node_for(list, structure_start, tag, object_code);
    const cmdif_grammar_node only[] = {*list, {}};
    return node_for(only, structure_start, tag, object_code) ? list : nullptr;
}

}  // namespace qv::cmdif

using namespace qv::cmdif;

void cmdif_init_cmd_defs(int32_t group, const cmdif_cmd_def* definitions) {
    if (group >= 0 && group < CMDIF_GROUPS)
        groups[std::size_t(group)] = definitions;
}

cmdif_cmd_class cmd_class_of(int32_t group, int32_t code) {
    const cmdif_cmd_def* const d = definition_of(group, code);
    return d ? d->cmd_class : CMDIF_CLASS_UNDEFINED;
}
