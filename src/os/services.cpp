#include <quillmarsh/os.h>

#include "base/status.h"
#include "os/program_calls.h"
#include "os/text_list.h"
#include "platform/output.h"
#include "platform/service.h"

using namespace qv;
using platform::service_config;

namespace {

service_config changed(service_config config, const char* program, const char* dependencies,
                       const char* account) {
    config.display_name = "Quillmarsh";
    if (program)
        config.program = program;
    if (dependencies)
        config.dependencies = os::texts_in(dependencies);
    if (account)
        config.account = account;
    return config;
}

// NULL is the system's account; a name given empty names no account, which the service manager
// refuses as it refuses a name that it does not know.
bool names_no_account(const char* account) {
    return account != nullptr && *account == '\0';
}

os_rc wait_for_state(const char* name, uint32_t wanted, std::string_view progress_mark) {
    os_service_status status;
    QV_TRY(platform::query_service(name, status));
    while (status.state != wanted) {
        const uint32_t check_point = status.check_point;
        platform::write_output(progress_mark);
        platform::sleep(platform::milliseconds(status.wait_hint));
        if (platform::query_service(name, status) != OS_OK || status.check_point <= check_point)
            break;
    }
    return OS_OK;
}

}  // namespace

os_rc OS_create_service(const char* name, const char* program, const char* dependencies,
                        const char* account, const char*) {
    if (names_no_account(account))
        return OS_ERR_INVALID_ACCOUNT;
    return platform::create_service(name, changed({}, program, dependencies, account));
}

os_rc OS_change_service_config(const char* name, const char* program, const char* dependencies,
                               const char* account, const char*) {
    if (names_no_account(account))
        return OS_ERR_INVALID_ACCOUNT;
    platform::descriptor lock;
    service_config config;
    QV_TRY(platform::lock_service_database(lock));
    QV_TRY(platform::read_service(name, config));
    return platform::change_service(name, changed(config, program, dependencies, account));
}

os_rc OS_delete_service(const char* name) {
    return platform::delete_service(name);
}

os_rc OS_service_exists(const char* name, int* exists) {
    service_config config;
    const os_rc rc = platform::read_service(name, config);
    if (rc != OS_OK && rc != OS_ERR_NO_SUCH_SERVICE)
        return rc;
    *exists = rc == OS_OK;
    return OS_OK;
}

os_rc OS_start_service(const char* name, const char* const* arguments, uint32_t count) {
    QV_TRY(platform::start_service(name, {arguments, arguments + count}));
    return wait_for_state(name, OS_SERVICE_RUNNING, ".");
}

os_rc OS_stop_service(const char* name) {
    QV_TRY(platform::control_service(name, OS_SERVICE_CONTROL_STOP));
    // A service that was marked for deletion is gone as soon as it has stopped.
    const os_rc rc = wait_for_state(name, OS_SERVICE_STOPPED, "");
    return rc == OS_ERR_NO_SUCH_SERVICE ? OS_OK : rc;
}

os_rc OS_control_service(const char* name, uint32_t control) {
    return platform::control_service(name, control);
}

os_rc OS_query_service_status(const char* name, os_service_status* status) {
    return platform::query_service(name, *status);
}
