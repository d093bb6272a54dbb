/*
 * Reads a product's package settings and the server's installed qv.ini into the shared run state,
 * merges the two and writes the result back by section. The package's values land in run.records
 * and the server's in run.installed, with a mask for each telling which sections were read. Both
 * reads have to come before the merge, and the merge before the update functions, because those
 * save run.records into the server's file. The flag words of the chosen product decide which
 * section is its own. The package's [QVSERVER] version and comment outlive the merge, so that
 * stamping can copy them into other sections.
 */
#include "installer/products/defaults.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "common/console/messages.h"
#include "common/ini/qvini.h"
#include "installer/products/state.h"
#include "platform/file.h"

namespace qv::installer {
namespace {

using namespace common;

// Every section there is.
constexpr qvini_section_mask all_sections = qvini_section::all;

// The oldest release that may be installed over, as major and hundredths.
constexpr qvini_version oldest_release{2, 2};
// Minor numbers are hundredths: 2.2 is minor 20 here, while minor 2 in oldest_release means 2.02.
constexpr qvini_version release_22{2, 20};

// Still the package's release after the merge, which puts this version back over the installed
// one.
const qvini_version& release_version() {
    return current_run().records.qvserver.version;
}

// The package's comment, kept aside before the merge takes the installed one.
qvini_comment& release_comment() {
    return current_run().records.qvserver.comment;
}

// Copies up to four characters, and fills the rest of those four with NULs.
void copy_four(char* to, const char* from) {
    // Exactly four characters of the target are written: "AB" becomes A, B, NUL, NUL, while
    // "ABCDE" becomes ABCD without a terminator.
    constexpr std::size_t count = 4;
    std::size_t at = 0;
    for (; at < count && from[at] != '\0'; ++at)
        to[at] = from[at];
    std::fill(to + at, to + count, '\0');
}

void report_write_failure(const char* form, int status) {
    msg_print(format(form, installed_qvini_path().c_str(), status));
}

// Stamps the release into one section of the new set.
void stamp(qvini_section_mask section, bool installed_before) {
    // A section new to the server gets today as its installed date; one it already had gets today
    // as its updated date, and the installed date is left alone.
    run_state& run = current_run();
    const qvini_section_view view = qvini_view(run.records, section);
    if (view.version)
        *view.version = release_version();
    if (view.installed)
        *(installed_before ? view.updated : view.installed) = today();
    // [QVSERVER] is itself the source of the comment, and memcpy of a field onto itself is
    // undefined.
    if (view.comment && section != qvini_section::qvserver)
        std::memcpy(*view.comment, release_comment(), sizeof(qvini_comment));
}

// Saves what run.records holds at the time of the call, so dates, versions and other changes have
// to be set there first. 0, or the status for the caller's message.
int write_sections(qvini_section_mask sections) {
    run_state& run = current_run();
    return qvini_write(installed_qvini_path(), sections, qvini_select(run.records, sections));
}

}  // namespace

os_date today() {
    os_date date;
    OS_get_date(&date);
    return date;
}

std::string installed_qvini_path() {
    return installer().drive + "/qv/qv.ini";
}

// The package code of the choice must be set before this, since it names the file: "rymail" gives
// install/rymail.ini, relative to the current directory.
int read_product_defaults() {
    run_state& run = current_run();
    const std::string path = "install/" + choice().package_code + ".ini";
    // Goes in as the sections wanted; after the read it is tested for those found.
    run.new_sections = all_sections;
    if (qvini_read(path, run.new_sections, qvini_select(run.records, all_sections)) != 0) {
        msg_error(format("File %s not found, unable to install.", path.c_str()));
        msg_print("Please add the Quillmarsh Server Platform Pack to install Quillmarsh.\n");
        return 1;
    }
    // Without its release the package would stamp version 0.00 into the server's qv.ini.
    if (!(run.new_sections & qvini_section::qvserver) || run.records.qvserver.version.major <= 0) {
        msg_error(format("File %s is damaged, unable to install.", path.c_str()));
        msg_print("Please add the Quillmarsh Server Platform Pack to install Quillmarsh.\n");
        return 1;
    }
    return 0;
}

// A failed read empties run.installed and its mask, so later steps that go by the mask see a
// server without sections.
int read_installed_qvini() {
    run_state& run = current_run();
    run.installed_sections = all_sections;
    os_rc cause = OS_OK;
    if (qvini_read(installed_qvini_path(), run.installed_sections,
                   qvini_select(run.installed, all_sections), &cause) != 0) {
        run.installed = {};
        run.installed_sections = 0;
        if (platform::is_missing_file(cause))
            return installed_missing;
        // Taking this for a first installation would make the databases anew over the server's.
        return msg_error_answer(
            format("Unable to read %s, osrc = %d.", installed_qvini_path().c_str(), int(cause)),
            installed_unreadable);
    }
    // 1.50 and 2.01 are refused; 2.02 and 2.20 pass.
    const qvini_version& version = run.installed.qvserver.version;
    if (version.major == 1 ||
        (version.major == oldest_release.major && version.minor < oldest_release.minor)) {
        return msg_error_answer(
            format("Unable to install to a server that is older than %d.%2.2d.\n",
                   int(version.major), int(version.minor)));
    }
    return 0;
}

// Needs run.installed as read_installed_qvini fills it. The upgrade takes exactly 2.20; for other
// products the major must be above 2, so 2.20 is refused and 3.00 passes.
int check_installed_release(inst_product code) {
    const qvini_version& version = current_run().installed.qvserver.version;
    if (code == product::upgrade_22) {
        if (version.major == release_22.major && version.minor == release_22.minor)
            return 0;
        return msg_error_answer("Upgrade can be done only on Quillmarsh server version 2.2");
    }
    if (version.major > release_22.major)
        return 0;
    msg_error("This installation program can be used only in ");
    return msg_error_answer("Quillmarsh server version 3.0 or later.");
}

// A section the server has replaces the package's defaults, and one it lacks keeps them. This must
// precede the stamping: a merge afterwards would bring the old dates back.
void merge_installed_values() {
    run_state& run = current_run();
    const inst_product code = choice().product;
    // Walks the sections one bit at a time and ends at storage, so a section with a higher bit
    // would not be merged.
    for (qvini_section_mask bit = 1; bit <= qvini_section::storage; bit <<= 1) {
        if (!(run.installed_sections & bit & all_sections))
            continue;
        if (bit == qvini_section::qvserver) {
            qvini_qvserver& target = run.records.qvserver;
            // The whole record is replaced below, so the package's version has to be saved first.
            // With package 3.10 over server 3.00, 3.10 stays in place for stamp to write.
            const qvini_version version = target.version;
            qvini_comment comment;
            std::memcpy(comment, target.comment, sizeof comment);
            target = run.installed.qvserver;
            target.version = version;
            std::memcpy(target.comment, comment, sizeof comment);
        } else if (bit == qvini_section::x400 &&
                   (code == product::x400 || code == product::x400_config_update)) {
            // For these two products the rest of the record stays the package's; for any other
            // product the branch below takes the installed record whole.
            qvini_x400& target = run.records.x400;
            const qvini_x400& from = run.installed.x400;
            copy_four(target.options, from.options);
            target.gw_timeout = from.gw_timeout;
            copy_four(target.comment, from.comment);
        } else {
            const byte_span to = qvini_view(run.records, bit).record;
            const byte_span from = qvini_view(run.installed, bit).record;
            std::memcpy(to.data(), from.data(), to.size());
        }
    }
}

// The bits of word_1 are tested in order and the first match wins, so mail together with calendar
// gives mail. word_2 is compared as a whole, and a value that is not exactly one of the cases
// gives 0.
qvini_section_mask product_section(const inst_service_flags& words, bool dropping) {
    const std::uint32_t w1 = words.word_1;
    if (w1 & word1::library)
        return qvini_section::library;
    if (w1 & word1::forum)
        return qvini_section::forum;
    // With forum_storage and mail both set, an installation gets storage, while a removal goes on
    // to the next test and gets mail.
    if (dropping ? w1 == word1::forum_storage : (w1 & word1::forum_storage) != 0)
        return qvini_section::storage;
    if (w1 & word1::mail)
        return qvini_section::mail;
    if (w1 & word1::calendar)
        return qvini_section::calendar;
    if (w1 & word1::x400_netconf)
        return qvini_section::netconf;
    switch (words.word_2) {
    case word2::x400: return qvini_section::x400;
    case word2::memo: return qvini_section::memo;
    case word2::fax: return qvini_section::fax;
    case word2::enterprise_directory: return qvini_section::directory;
    case word2::forum_enterprise: return qvini_section::forum_replicator;
    case word2::free_text: return qvini_section::freetext;
    case word2::remote: return qvini_section::remote;
    default: return 0;
    }
}

int update_product_sections() {
    run_state& run = current_run();
    qvini_qvserver& server = run.records.qvserver;
    server.updated = today();
    // On a server that already has [QVSERVER], the installed date brought in by the merge stays.
    if (!(run.installed_sections & qvini_section::qvserver))
        server.installed = today();

    qvini_section_mask sections = qvini_section::qvserver;
    const inst_service_flags& words = choice().words;
    // A product without a section, such as flow, updates [QVSERVER] alone.
    if (const qvini_section_mask section = product_section(words);
        section != 0 && words.word_1 != word1::directory) {
        stamp(section, (run.installed_sections & section) != 0);
        if (section == qvini_section::memo)
            set_field(run.records.memo.memo_base, run.memo_gateway_name);
        // Over an installed directory of 2.00 to 2.03 the merged flag is cleared; from 2.04 on the
        // server's value is kept.
        const qvini_version& directory = run.installed.directory.version;
        if (section == qvini_section::directory && directory.major == 2 && directory.minor < 4)
            run.records.directory.joined_to_enterprise = 0;
        sections |= section;
    }
    if (const int status = write_sections(sections); status != 0) {
        report_write_failure("Failed to update %s, status = %d.\n", status);
        return 1;
    }
    return 0;
}

// Each section is written by itself, and the first failure ends the loop with the earlier sections
// already changed in the file.
int upgrade_sections(qvini_section_mask sections) {
    constexpr qvini_section_mask order[] = {
        qvini_section::qvserver,
        qvini_section::mail,
        qvini_section::library,
        qvini_section::forum,
        qvini_section::forum_replicator,
        qvini_section::storage,
        qvini_section::calendar,
        qvini_section::directory,
        qvini_section::fax,
        qvini_section::freetext,
        qvini_section::x400,
        qvini_section::memo,
        qvini_section::netconf,
        qvini_section::remote,
    };
    const run_state& run = current_run();
    for (const qvini_section_mask section : order) {
        if (!(run.installed_sections & sections & section))
            continue;
        stamp(section, true);
        if (const int status = write_sections(section); status != 0) {
            report_write_failure("Failed to upgrade %s, status = %d.\n", status);
            return 1;
        }
    }
    return 0;
}

int drop_product_section(bool whole_file) {
    if (whole_file)
        return OS_delete_file(installed_qvini_path().c_str()) == OS_OK ? 0 : 1;
    // 0 means the product keeps no settings of its own in qv.ini, which counts as success.
    const qvini_section_mask section = product_section(choice().words, true);
    if (section == 0)
        return 0;
    // A section left behind would have the next run find the product installed.
    if (const int status = qvini_write(installed_qvini_path(), section, {qvini_remove});
        status != 0) {
        report_write_failure("Failed to update %s, status = %d.\n", status);
        return 1;
    }
    return 0;
}

// The configuration update has empty flag words, so product_section finds nothing for it and
// [X400] has to be written here.
int update_x400_section() {
    run_state& run = current_run();
    qvini_x400& x400 = run.records.x400;
    x400.updated = today();
    // The merge does not carry the installed date and version over for this product; without these
    // two lines the package's values would replace the server's.
    x400.installed = run.installed.x400.installed;
    x400.version = run.installed.x400.version;
    if (const int status = write_sections(qvini_section::x400); status != 0) {
        report_write_failure("Failed to update %s, status = %d.\n", status);
        return 1;
    }
    return 0;
}

}  // namespace qv::installer
