#include <quillmarsh/cmdif.h>

qv_rc cmdif_qv_rc_from_cmd_error(dc_conv_handle conversation, cmdif_result result) {
    constexpr auto get_partner_error =
        CMDIF_PARTNER_IS_SERVER ? cmdif_get_server_error : cmdif_get_client_error;
    qv_rc status = QV_RC_OK;
    if (result == CMDIF_PARTNER_ERROR || result == CMDIF_PARTNER_ABORTED)
        get_partner_error(conversation, &status);
    else if (result == CMDIF_SYSTEM_ERROR)
        status = cmdif_last_system_error();
    return status;
}
