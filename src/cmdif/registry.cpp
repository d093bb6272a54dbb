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
