/*
 * Holds the table of installable products and answers questions about a product by looking up its
 * code there. A lookup that finds no row gives a neutral answer instead of failing.
 * product_set_flags is the one function here that changes shared state: it copies a row's flag
 * words and package code into the current choice, from which the settings file and its section are
 * later found.
 */
#include "installer/products/products.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "installer/products/state.h"

namespace qv::installer {
namespace {

struct product_row {
    inst_product code;
    std::string_view name;
    std::string_view package_code;
    inst_service_flags words;
};

// Both fax products carry the same flag words, so only the code tells the card from the boxes.
// Rows with {0, 0} have no settings section that the words could lead to.
constexpr product_row products[] = {
    {product::mail, "VexaMail Application Pack", "rymail", {word1::mail, 0}},
    {product::gammafax, "VexaMail Fax Gateway (GammaFax)", "ryfax", {0, word2::fax}},
    {product::dunvik_fax, "VexaMail Fax Gateway (Dunvik 30)", "ryfaxb", {0, word2::fax}},
    {product::x400_netconf,
     "VexaMail X.400 Network Configuration Tool",
     "ryx400nc",
     {word1::x400_netconf, 0}},
    {product::x400, "VexaMail X.400 Gateway", "ryx400", {0, word2::x400}},
    {product::x400_config_update, "VexaMail X.400 Configuration Update", "ryx400cf", {0, 0}},
    {product::memo, "VexaMail Memo Gateway", "rymemo", {0, word2::memo}},
    {product::forum_storage, "VexaForum Storage Server", "rystore", {word1::forum_storage, 0}},
    {product::forum, "VexaForum Application Pack", "ryforum", {word1::forum, 0}},
    {product::flow, "VexaFlow Application Pack", "ryflow", {word1::flow, 0}},
    {product::library, "VexaLibrary Application Pack", "rylib", {word1::library, 0}},
    {product::free_text, "VexaLibrary Free Text Search Option", "ryft", {0, word2::free_text}},
    {product::calendar, "VexaCalendar Application Pack", "rycal", {word1::calendar, 0}},
    {product::department, "Department Option", "rydepdir", {word1::directory, 0}},
    {product::enterprise_directory,
     "Enterprise Directory",
     "ryentdir",
     {0, word2::enterprise_directory}},
    {product::forum_enterprise, "VexaForum Enterprise", "ryentfor", {0, word2::forum_enterprise}},
    {product::remote, "Remote Option", "ryremote", {0, word2::remote}},
    {product::mail_workstation, "VexaMail Remote Workstation", "ryremmai", {0, 0}},
    {product::forum_workstation, "VexaForum Remote Workstation", "ryremfor", {0, 0}},
    {product::upgrade_22, "Quillmarsh Server Upgrade from 2.2", "ryupgrad", {0, 0}},
    {product::software_update, "Quillmarsh Server Software Update", "ryupdate", {0, 0}},
    {product::cleanup, "Quillmarsh Software Cleanup", "ryclean", {0, 0}},
    {product::platform_pack, "Quillmarsh Server Platform Pack", "ryplpack", {0, 0}},
    {product::unknown_22, "Unknown Quillmarsh 2.2 Product", "ry22pkg", {0, 0}},
};

// Returns the first row with the code, or null when there is none, so callers must test the result
// before using it.
const product_row* find(inst_product code) {
    const auto* row = std::ranges::find(products, code, &product_row::code);
    return row == std::end(products) ? nullptr : row;
}

}  // namespace

std::string product_name(inst_product code, bool newline) {
    const product_row* row = find(code);
    std::string name(row ? row->name : "Unknown Quillmarsh package");
    return newline ? name + '\n' : name;
}

// An unknown code gives an empty string, not the "Unknown" text that product_name uses.
std::string product_package_code(inst_product code) {
    const product_row* row = find(code);
    return std::string(row ? row->package_code : "");
}

inst_service_flags product_flags(inst_product code) {
    const product_row* row = find(code);
    return row ? row->words : inst_service_flags{};
}

// The words are cleared before the lookup, so an unknown code does not keep those of the previous
// choice; the package code is then left as it was.
void product_set_flags(inst_product code) {
    inst_choice& chosen = choice();
    chosen.words = {};
    // Every product of the table brings its own package, also those past the menus' range: a run
    // must never install one product's files under another's name.
    const product_row* row = find(code);
    if (!row)
        return;
    chosen.words = row->words;
    chosen.package_code = row->package_code;
}

// Compares the whole word, not single bits: word2::fax alone is a mail gateway, but fax combined
// with remote is not.
bool is_mail_gateway(std::uint32_t word_2) {
    return word_2 == word2::x400 || word_2 == word2::memo || word_2 == word2::fax;
}

}  // namespace qv::installer
