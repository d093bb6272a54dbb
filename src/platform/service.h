// The service database, and both sides of running a service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <quillmarsh/os.h>

#include "platform/event.h"
#include "platform/host.h"

namespace qv::platform {

// Every service has a process of its own and starts on demand.
struct service_config {
    std::string display_name;
    std::string program;
    std::vector<std::string> dependencies;
    std::string account;  // empty for the system's; otherwise the host must know the name
};

os_rc create_service(std::string_view name, const service_config& config);
os_rc read_service(std::string_view name, service_config& config);
os_rc change_service(std::string_view name, const service_config& config);

// A running service is marked, and goes when it has stopped.
os_rc delete_service(std::string_view name);

// No service starts until `lock` is closed; OS_ERR_SERVICE_DATABASE_LOCKED when another holds it.
os_rc lock_service_database(descriptor& lock);

// Runs the service's program and returns when that has connected.
os_rc start_service(std::string_view name, const std::vector<std::string>& arguments);

// Returns when the service has answered the control with a report.
os_rc control_service(std::string_view name, std::uint32_t control);

os_rc query_service(std::string_view name, os_service_status& status);

// What a running service and its controllers share.
class service_channel {
public:
    struct block;

    os_rc create(std::string_view name);
    os_rc open(std::string_view name);

    // Read and written under lock_machine().
    block& shared() const;

    event requested;  // a control waits in the block
    event answered;   // the service has reported since

private:
    os_rc open_events(std::string_view name);

    segment memory_;
};

// The service program's side.
class running_service {
public:
    // Gives the first status; OS_ERR_NOT_A_SERVICE unless start_service ran this program.
    os_rc connect(std::string_view name, const os_service_status& first);

    // Every control is answered with a report.
    std::optional<std::uint32_t> next_control(milliseconds limit);
    os_rc report(const os_service_status& status);

private:
    std::string name_;
    service_channel channel_;
};

}  // namespace qv::platform
