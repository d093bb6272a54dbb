// A stream of commands from a file into the executor, on a store that lasts for the run. Whatever
// the stream holds, no object, set, conversation or file of a set is left behind.
#include <cstdlib>

#include <quillmarsh/cmdif.h>
#include <quillmarsh/dc_store.h>

#include "support/objects.h"
#include "support/store_commands.h"

namespace {

using namespace qv;

constexpr int most_commands = 8;

void open_store() {
    static dcst_handle store;
    dc_init();
    OS_create_dir("C:/db");
    dcst_descriptor descriptor;
    dcst_define(&descriptor, 0x41, "C:/db/", nullptr, "C:/db/", 1024, 0);
    if (dcst_create(&store, &descriptor) != 0 || dcst_open(&store, &descriptor) != 0 ||
        dc_use_store(&store) != DC_OK || dc_enable_index_entries(&store) != DC_OK)
        std::abort();
    cmdif_init_cmd_defs(3, test::store_commands::commands);
}

int32_t allow(int32_t, dc_obj_handle*, qv_rc*) {
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool opened = (open_store(), true);
    (void)opened;
    const test::open_file stream("C:\\stream", {data, size});
    dc_conv_handle from = -1;
    if (dc_conv_with_files(stream, 1, 0, 0, 1, &from) != DC_OK)
        std::abort();
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    for (int n = 0; n < most_commands; ++n) {
        const cmdif_result waited = cmdif_wait_next_cmd(from, &command, &group, &code);
        dc_drop(&command);
        if (waited == CMDIF_OK)
            cmdif_execute_cmd(from, 1, 0, 0, nullptr, allow, n % 2);
        else if (waited != CMDIF_END)
            break;
    }
    dc_conv_deallocate(&from, 1);
    dc_cancel();
    const bool queue_is_empty =
        !test::this_machine().exists("C:\\tq") || test::this_machine().list("C:\\tq").empty();
    if (test::objects_in_use() + dc_conv_count() + dc_set_used_slots() != 0 || !queue_is_empty)
        std::abort();
    return 0;
}
