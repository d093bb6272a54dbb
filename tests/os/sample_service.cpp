// With the argument "ready" it runs at once; without, it is stuck in start pending. Its own
// controls show in the check point.
#include "platform/service.h"

using namespace qv::platform;

int main(int argc, char** argv) {
    os_service_status status{.type = OS_SERVICE_OWN_PROCESS,
                             .state = OS_SERVICE_START_PENDING,
                             .controls_accepted = OS_SERVICE_ACCEPTS_STOP,
                             .wait_hint = 10};
    if (argc > 1 && std::string_view(argv[1]) == "ready")
        status.state = OS_SERVICE_RUNNING;
    running_service service;
    if (service.connect("Quillmarsh", status) != OS_OK)
        return 1;
    while (status.state != OS_SERVICE_STOPPED) {
        const std::uint32_t control = *service.next_control(forever);
        if (control == OS_SERVICE_CONTROL_STOP)
            status = {.state = OS_SERVICE_STOPPED, .specific_exit_code = 7};
        else
            status.check_point = control;
        service.report(status);
    }
}
