/* A server as the suite's own are built: in C, on the shared libraries alone. It prints how its
 * first command ends. */
#include <stdio.h>

#include <quillmarsh/appc.h>
#include <quillmarsh/cmdif.h>
#include <quillmarsh/dc_appc.h>

static int32_t accept_client(int32_t* binding) {
    int32_t id = 0, result = 0, detail = 0;
    APPC_wait_attach(APPC_KIND_TRANSPORT_1, 2, 0, &id, &result, &detail);
    return result == SES_OK ? dc_appc_register(DC_APPC_RECEIVE, id, binding) : result;
}

int main(void) {
    dc_conv_handle client = 0;
    dc_obj_handle command = 0;
    int32_t group = 0, code = 0;
    if (dc_init() != DC_OK || dc_conv_accept(accept_client, &client) != DC_OK)
        return 1;
    const cmdif_result result = cmdif_wait_next_cmd(client, &command, &group, &code);
    printf("%d %x\n", result, cmdif_qv_rc_from_cmd_error(client, result));
    return 0;
}
