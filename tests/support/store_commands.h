// The commands of group 3 that the example store server serves, on pairs of class 39.
#pragma once

#include <quillmarsh/cmdif.h>

namespace qv::test::store_commands {

// The example server's number on the network.
inline constexpr std::int32_t store_service = 41;

inline constexpr dc_ident pair{0, 39}, id_parameter{0, 53}, fetch_parameter{0, 54},
    search_header{0, 56};
inline constexpr dc_ident pair_id{0, 14}, pair_text{0, 23}, object_id{0, 72}, retrieve_value{0, 76},
    maximum_hits{0, 82}, time_limit{0, 83}, search_flags{0, 85}, operator_item{0, 1};

// The grammars of the example server.
inline constexpr cmdif_grammar_node pairs[] = {{CMDIF_NODE_OBJECT, nullptr, 0, &pair, 0, 1, 10, 1},
                                               {}};
inline constexpr cmdif_grammar_node ids[] = {
    {CMDIF_NODE_OBJECT, nullptr, 0, &id_parameter, 0, 1, 10, 2}, {}};
inline constexpr cmdif_grammar_node store_result[] = {
    {CMDIF_NODE_OBJECT, nullptr, 0, &id_parameter, 0, 1, 1, 3}, {}};
inline constexpr cmdif_grammar_node fetch[] = {
    {CMDIF_NODE_OBJECT, nullptr, 0, &fetch_parameter, 0, 1, 1, 4}, {}};
inline constexpr cmdif_grammar_node found[] = {{CMDIF_NODE_SET, pairs, 1, nullptr, 0, 0, 0, 0}, {}};
inline constexpr cmdif_grammar_node search[] = {
    {CMDIF_NODE_OBJECT, nullptr, 0, &search_header, 0, 1, 1, 5},
    {CMDIF_NODE_CHOICE, pairs, 1, nullptr, 0, 0, 0, 0},
    {}};
inline constexpr cmdif_cmd_def commands[] = {{1, CMDIF_CLASS_STORE, pairs, store_result},
                                             {2, CMDIF_CLASS_REPLACE, pairs, nullptr},
                                             {3, CMDIF_CLASS_DELETE, ids, nullptr},
                                             {4, CMDIF_CLASS_RETRIEVE, fetch, found},
                                             {5, CMDIF_CLASS_SELECT, search, found},
                                             {6, CMDIF_CLASS_NOT_SUPPORTED, nullptr, nullptr},
                                             {}};

}  // namespace qv::test::store_commands
