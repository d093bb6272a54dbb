/* Makes a call of each installed library that only it can answer, and says which one failed. */
#include <stdio.h>
#include <string.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/cmdif.h>
#include <quillmarsh/commo.h>
#include <quillmarsh/dc_id.h>
#include <quillmarsh/obj.h>
#include <quillmarsh/os.h>

/* Tries six libraries in turn and stops at the first that does not answer as expected, which is
   named on stderr and makes the exit status 1. The order matters at the start, since the log is
   written into the directory that the first call makes. */
static int refused(const char* library) {
    fprintf(stderr, "%s refused\n", library);
    return 1;
}

int main(void) {
    const char* digits = "0102410100000007";
    char text[40];
    os_handle log;
    uint32_t size = 0;

    if (OS_create_dir("C:\\consumer") != OS_OK)
        return refused("qv_os");
    if (log_entry("C:\\consumer\\qv.log", LOG_CLASS_INFO, "consumer started", NULL) != 0 ||
        OS_open_file("C:\\consumer\\qv.log", &log, OS_OPEN_READ_ONLY, 0, 0) != OS_OK ||
        OS_get_file_size(log, &size) != OS_OK || size == 0)
        return refused("qv_commo");
    OS_close_file(log);
    if (def_init() != DEF_OK || def_rule_of_objcode(DEF_MAX_OBJECT_CODE + 1) != NULL)
        return refused("qv_obj");
    /* The id must survive the way from text and back with the same 16 digits. */
    if (dc_id_to_hex(dc_id_from_hex(digits), text, sizeof text) != 0 || strcmp(text, digits) != 0)
        return refused("qv_dc");
    APPC_init_module();
    if (APPC_get_version() == 0)
        return refused("qv_appc");
    /* An error is the right answer here, as no conversation has been opened. */
    if (cmdif_send_pure_cmd(0, 1, 1) != CMDIF_SYSTEM_ERROR)
        return refused("qv_cmdif");
    puts("every library answered");
    return 0;
}
