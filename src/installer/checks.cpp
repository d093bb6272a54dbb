/*
 * Decides whether a product may be installed or removed, and tells the administrator why when it
 * may not. do_product_checkings walks one table of rules in order; refuses runs a rule's test,
 * mostly a mask looked up for this server or for the whole cluster, and tell prints the reason.
 * Checks that do not fit a single mask are functions named in the row, and tell stays silent for
 * them. Order counts, as the first rule that refuses ends the walk and a test may rely on the rows
 * before it.
 */
#include <algorithm>

#include "base/text.h"
#include "common/console/messages.h"
#include "installer/directory/records.h"
#include "installer/operations.h"
#include "installer/server_checks.h"

namespace qv::installer {
namespace {

using common::msg_error;
using common::msg_error_answer;
using common::msg_print;

// Prints one sentence in two pieces, so `where` must read on from the product's name and bring its
// own newline.
void install_first(inst_product named, std::string_view where) {
    msg_print("\n");
    msg_error(format("Please install first %s ", product_name(named).c_str()));
    msg_print(where);
    msg_print("\n");
}

// The tests of the rules. Each answers whether the rule refuses.
enum class test : std::uint8_t {
    // The word tests look up the row's mask. The two words are separate, so a mask from word1 must
    // go with a word1 test and one from word2 with a word2 test.
    none_has_word1,
    none_has_word2,
    some_has_word1,
    this_lacks_word1,
    this_lacks_word2,
    department_first,
    own,  // the row's own function
};

enum class message : std::uint8_t {
    install_first,       // of the named product, in the workgroup or department
    install_first_here,  // of the named product, on this server
    already,             // the named product
    texts,               // the row's own error and line
    none,                // the test said it
};

// Rows are filled by position, so one with its own function must spell out named, error and line
// to reach it. What else a row needs depends on its choices: test::own needs the function, the
// install_first messages and `already` need named, and `texts` needs both error and line.
struct check_rule {
    inst_product code;
    inst_mode mode;
    test refuses_when;
    std::uint32_t mask;
    message say;
    inst_product named = 0;
    const char* error = nullptr;
    const char* line = nullptr;
    int (*own)() = nullptr;
};

bool directory_is_department() {
    return current_run().directory.level > directory_level::workgroup;
}

// A level that could not be read (0) lets the product go on, as the cluster read that failed does.
int department_first() {
    // Only a directory at workgroup level whose computer is named leads to a refusal; with an
    // empty name, or once the level is a department's, the product passes.
    if (field_text(server_settings().directory_computer_name).empty() ||
        current_run().directory.level != directory_level::workgroup)
        return 0;
    msg_error("You must first install Quillmarsh Department Option");
    return msg_error_answer("to the directory server.");
}

int last_mail() {
    int mail_servers = 0;
    // Only an answer of 1 goes on to count the mail servers; any other lets the removal pass.
    if (dir_any_server_runs_word1(word1::flow) != 1)
        return 0;
    // With flow running, a count of 2 lets one mail server go, while a count of 1, or any answer
    // but 0, refuses.
    if (dir_some_server_has_word1(word1::mail, mail_servers) == 0 && mail_servers > 1)
        return 0;
    msg_print(format("Not able to remove the last %s from your workgroup or\n",
                     product_name(product::mail).c_str()));
    msg_print(
        format("department because you have %s installed.\n", product_name(product::flow).c_str()));
    return 1;
}

int forum_placement() {
    // Refuses only when this server holds the directory (answer 0) and lacks forum storage (answer
    // 1). The row before this one has already refused where no server has forum storage, so by now
    // it must be on another server, as the message says.
    if (current_run().first_installation || dir_this_server_has_word1(word1::directory) != 0 ||
        dir_this_server_has_word1(word1::forum_storage) != 1)
        return 0;
    msg_print("\n");
    msg_error(format("%s cannot be installed into a server", product_name(product::forum).c_str()));
    msg_print(format("where Quillmarsh directory is when %s\n",
                     product_name(product::forum_storage).c_str()));
    msg_print("is installed into another server in department.\n");
    msg_print("\n");
    return 1;
}

int department_already_installed() {
    if (current_run().first_installation || !directory_is_department())
        return 0;
    return msg_error_answer("Quillmarsh Department Option already installed.");
}

int should_never_be_here() {
    return msg_error_answer("Should never be here !!!", 0);
}

int check_version_and_pass() {
    // The answer is dropped, so what the version check finds does not refuse the upgrade.
    dir_check_directory_version();
    return 0;
}

constexpr std::string_view in_cluster = "to your Quillmarsh workgroup or department.\n";
constexpr std::string_view on_this_server = "to this Quillmarsh server.\n";

// The rules of each product and mode, in the order that they are tried. A product without a row
// for a mode passes; a code that no row names is refused.
const check_rule check_rules[] = {
    {product::mail, mode_install, test::own, 0, message::none, 0, nullptr, nullptr,
     department_first},
    {product::mail, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr, last_mail},
    {product::gammafax, mode_install, test::none_has_word1, word1::mail, message::install_first,
     product::mail},
    {product::dunvik_fax, mode_install, test::none_has_word1, word1::mail, message::install_first,
     product::mail},
    {product::x400_netconf, mode_install, test::some_has_word1, word1::x400_netconf,
     message::already, product::x400_netconf},
    {product::x400, mode_install, test::none_has_word1, word1::mail, message::install_first,
     product::mail},
    {product::x400, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     dir_warn_x400_removal},
    {product::x400_config_update, mode_install, test::this_lacks_word2, word2::x400,
     message::install_first_here, product::x400},
    {product::x400_config_update, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     should_never_be_here},
    {product::memo, mode_install, test::none_has_word1, word1::mail, message::install_first,
     product::mail},
    {product::forum_storage, mode_install, test::some_has_word1, word1::forum_storage,
     message::already, product::forum_storage},
    {product::forum_storage, mode_remove, test::some_has_word1, word1::forum, message::texts, 0,
     "You have VexaForum installed in your workgroup or department.",
     "Unable to remove VexaForum Storage Server.\n"},
    {product::forum, mode_install, test::department_first, 0, message::none},
    {product::forum, mode_install, test::none_has_word1, word1::forum_storage,
     message::install_first, product::forum_storage},
    {product::forum, mode_install, test::own, 0, message::none, 0, nullptr, nullptr,
     forum_placement},
    {product::flow, mode_install, test::department_first, 0, message::none},
    {product::flow, mode_install, test::none_has_word1, word1::mail, message::install_first,
     product::mail},
    {product::library, mode_install, test::department_first, 0, message::none},
    {product::free_text, mode_install, test::this_lacks_word1, word1::library,
     message::install_first_here, product::library},
    {product::calendar, mode_install, test::department_first, 0, message::none},
    {product::department, mode_install, test::this_lacks_word1, word1::directory, message::texts, 0,
     "Quillmarsh Directory must exist in the server",
     "where Quillmarsh Department Option is installed.\n"},
    {product::department, mode_install, test::own, 0, message::none, 0, nullptr, nullptr,
     department_already_installed},
    {product::department, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     dir_check_directory_removal},
    {product::enterprise_directory, mode_install, test::this_lacks_word1, word1::directory,
     message::texts, 0, "Quillmarsh Directory must exist in the server",
     "where Quillmarsh Enterprise Directory is installed.\n"},
    {product::enterprise_directory, mode_install, test::none_has_word2, word2::x400, message::texts,
     0, "Please install VexaMail X.400 Gateway first to your",
     "Quillmarsh workgroup or department.\n"},
    {product::forum_enterprise, mode_install, test::none_has_word1, word1::forum_storage,
     message::install_first, product::forum_storage},
    {product::forum_enterprise, mode_install, test::none_has_word1, word1::forum,
     message::install_first, product::forum},
    {product::forum_enterprise, mode_install, test::none_has_word2, word2::enterprise_directory,
     message::install_first, product::enterprise_directory},
    {product::mail_workstation, mode_install, test::this_lacks_word2, word2::remote,
     message::install_first_here, product::remote},
    {product::mail_workstation, mode_install, test::none_has_word1, word1::mail,
     message::install_first, product::mail},
    {product::forum_workstation, mode_install, test::this_lacks_word2, word2::remote,
     message::install_first_here, product::remote},
    {product::forum_workstation, mode_install, test::none_has_word1, word1::forum,
     message::install_first, product::forum},
    {product::upgrade_22, mode_install, test::own, 0, message::none, 0, nullptr, nullptr,
     check_version_and_pass},
    {product::upgrade_22, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     should_never_be_here},
    {product::software_update, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     should_never_be_here},
    {product::cleanup, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     should_never_be_here},
    {product::platform_pack, mode_install, test::own, 0, message::none, 0, nullptr, nullptr,
     should_never_be_here},
    {product::platform_pack, mode_remove, test::own, 0, message::none, 0, nullptr, nullptr,
     should_never_be_here},
};

// The products that pass where no rule refuses.
constexpr inst_product checked_products[] = {
    product::gammafax, product::dunvik_fax, product::x400_netconf,    product::memo,
    product::forum,    product::flow,       product::library,         product::free_text,
    product::calendar, product::remote,     product::software_update, product::cleanup,
};

bool refuses(const check_rule& rule) {
    // Filled only because two of the calls need a place for it; the answer alone decides here,
    // unlike in last_mail.
    int count = 0;
    switch (rule.refuses_when) {
    // The "has" calls answer 0 for yes, so != 0 refuses when the bit is lacking.
    // dir_any_server_runs_word1 answers the other way round, so there the same != 0 refuses when
    // the bit is present. An answer that is neither 0 nor 1 refuses in both cases.
    case test::none_has_word1: return dir_some_server_has_word1(rule.mask, count) != 0;
    case test::none_has_word2: return dir_some_server_has_word2(rule.mask, count) != 0;
    case test::some_has_word1: return dir_any_server_runs_word1(rule.mask) != 0;
    case test::this_lacks_word1: return dir_this_server_has_word1(rule.mask) != 0;
    case test::this_lacks_word2: return dir_this_server_has_word2(rule.mask) != 0;
    case test::department_first: return department_first() != 0;
    case test::own: return rule.own() != 0;
    }
    return true;
}

// Meant for a rule that has just refused. The two strings of a `texts` row are printed as they
// stand, so both must be set.
void tell(const check_rule& rule) {
    switch (rule.say) {
    case message::install_first: install_first(rule.named, in_cluster); break;
    case message::install_first_here: install_first(rule.named, on_this_server); break;
    case message::already:
        msg_error(format("%s already installed", product_name(rule.named).c_str()));
        msg_print("in your Quillmarsh workgroup or department.\n");
        break;
    case message::texts:
        msg_error(rule.error);
        msg_print(rule.line);
        break;
    case message::none: break;
    }
}

}  // namespace

// Answers 0 to let the product go on and 1 when a rule refuses. Installing forum tries three rows:
// the directory's level, then forum storage somewhere in the cluster, then which server has it.
// The first refusal gives its reason and the later rows are not tried.
int do_product_checkings(inst_product code, inst_mode mode) {
    // Products without a row, such as remote, are known only through this list.
    bool known = std::ranges::find(checked_products, code) != std::end(checked_products);
    for (const check_rule& rule : check_rules) {
        if (rule.code != code)
            continue;
        // Set before the mode is compared, so a row for the other mode is enough. Removing
        // mail_workstation, which has install rows alone and is not in the list, therefore passes
        // with 0.
        known = true;
        // The mode is compared first, because a test may print its own message and so must not run
        // for a rule that does not apply.
        if (rule.mode != mode || !refuses(rule))
            continue;
        tell(rule);
        return 1;
    }
    if (known)
        return 0;
    return msg_error_answer("Unknown product in do_product_checkings");
}

}  // namespace qv::installer
