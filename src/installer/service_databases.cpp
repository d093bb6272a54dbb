#include "installer/service_databases.h"

#include <array>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_ss.h>
#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "common/console/messages.h"
#include "installer/products/state.h"

namespace qv::installer {
namespace {

using common::msg_error;
using common::msg_print;

constexpr int word_bits = 32;
constexpr std::int32_t store_size_kb = 1024;

// The stores of the run, one a bit of word 1.
struct service_stores {
    std::array<dcst_descriptor, word_bits> descriptors{};
    std::array<dcst_handle, word_bits> handles{};
};

service_stores& stores() {
    static service_stores state;
    return state;
}

// The services that say what they do, in the order that they say it.
struct named_database {
    std::uint32_t bit;
    const char* name;
};
constexpr named_database named_databases[] = {
    {word1::directory, "Quillmarsh Directory"},
    {word1::library, "VexaLibrary"},
    {word1::forum, "VexaForum"},
    {word1::forum_storage, "VexaForum Storage"},
    {word1::mail, "VexaMail"},
    {word1::calendar, "VexaCalendar"},
};

void announce(std::string_view verb) {
    for (const named_database& database : named_databases)
        if (choice().words.word_1 & database.bit)
            msg_print(format("%s %s...\n", std::string(verb).c_str(), database.name));
}

// <database drive>/qv/database/, on the installation drive when the server names none.
std::string database_directory() {
    std::string_view drive = field_text(server_settings().database_disk);
    if (drive.empty())
        drive = installer().drive;
    return format("%s/qv/database/", std::string(drive).c_str());
}

// Defines the store of each bit of word 1 and hands it to `act`; the first failure stops.
template <typename Act>
std::int32_t for_each_store(Act act) {
    const std::string directory = database_directory();
    service_stores& state = stores();
    const std::uint32_t word_1 = choice().words.word_1;
    for (int bit = 0; bit < word_bits; ++bit) {
        const std::uint32_t number = 1U << bit;
        if (!(word_1 & number))
            continue;
        dcst_descriptor& descriptor = state.descriptors[std::size_t(bit)];
        // The index files lie in the suite directory's database/, where the servers look for them.
        dcst_define(&descriptor, number, directory.c_str(), "", "database/", store_size_kb, 0);
        if (const std::int32_t rc = act(descriptor, state.handles[std::size_t(bit)]); rc != 0)
            return rc;
    }
    return 0;
}

void report(const char* form, std::int32_t code) {
    msg_error(format(form, error_text(ERROR_SOURCE_DATABASE, code, 0)));
}

}  // namespace

int dir_create_service_databases() {
    announce("Creating database for");
    const std::int32_t rc = for_each_store([](const dcst_descriptor& descriptor, dcst_handle& h) {
        return dcst_create(&h, &descriptor);
    });
    if (rc == 0)
        return 0;
    report("Database creation failed, %s.", rc);
    return 1;
}

int dir_delete_service_databases() {
    announce("Deleting database of");
    const std::int32_t rc = for_each_store([](const dcst_descriptor& descriptor, dcst_handle&) {
        return dcst_delete_files(&descriptor, 0);
    });
    if (rc == 0)
        return 0;
    report("Database deletion failed, %s.", rc);
    return 1;
}

int dir_create_storage_queues() {
    msg_print("Creating queues for VexaForum Storage...\n");
    if (const objix_error rc = ss_queue_create(database_directory().c_str()); rc != 0) {
        report("Queues creation failed, %s.", rc);
        return 1;
    }
    return 0;
}

}  // namespace qv::installer
