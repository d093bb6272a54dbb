#include "cmdif/state.h"

namespace qv::cmdif {

interface_state& state() {
    static constinit interface_state only;
    return only;
}

cmdif_result system_error(qv_rc status) {
    state().system_error = status;
    return CMDIF_SYSTEM_ERROR;
}

cmdif_result dc_failure(dc_error error) {
    return system_error(qv_rc_from_dc_rc(error));
}

}  // namespace qv::cmdif

using namespace qv::cmdif;

qv_rc cmdif_last_system_error() {
    return state().system_error;
}

cmdif_result cmdif_get_server_error(dc_conv_handle, qv_rc* status) {
    *status = state().server_error | QV_RC_FROM_PARTNER;
    return CMDIF_OK;
}

cmdif_result cmdif_get_client_error(dc_conv_handle, qv_rc* status) {
    *status = state().client_error | QV_RC_FROM_PARTNER;
    return CMDIF_OK;
}

const char* cmdif_last_log_stamp(dc_conv_handle) {
    return state().log_stamp;
}
