#include "platform/service.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>

#include "base/status.h"
#include "base/text.h"
#include "platform/machine.h"
#include "platform/process.h"

namespace qv::platform {

struct service_channel::block {
    process_id process;
    std::uint32_t control;  // 0 when none waits
    std::uint32_t reports;
    os_service_status status;
};

namespace {

constexpr std::string_view database_file = "services";
constexpr milliseconds answer_limit{30'000};
constexpr milliseconds liveness_interval{200};
constexpr std::uint32_t first_wait_hint = 2000;

std::string channel_name(std::string_view service, std::string_view part) {
    return "service " + to_upper(service) + ' ' + std::string(part);
}

bool is_valid_account(std::string_view account) {
    // "DOMAIN\name" and ".\name" stand for the name.
    const std::string name(account.substr(account.rfind('\\') + 1));
    return account.empty() || equals_ignoring_case(account, "LocalSystem") ||
           ::getpwnam(name.c_str()) || ::getpwnam(to_lower(name).c_str());
}

// One service's entry in the database, which is locked as long as this lives.
class service_entry {
public:
    explicit service_entry(std::string_view name) : name_(name) {}

    os_rc load() {
        QV_TRY(load_settings(database_file, database_));
        if (is_marked() && !is_running())
            database_.erase(name_);
        return database_.find(name_) ? OS_OK : OS_ERR_NO_SUCH_SERVICE;
    }

    os_rc load_unmarked() {
        QV_TRY(load());
        return is_marked() ? OS_ERR_SERVICE_MARKED_FOR_DELETE : OS_OK;
    }

    bool is_running() {
        return channel.open(name_) == OS_OK && check_process(channel.shared().process) == OS_OK &&
               channel.shared().status.state != OS_SERVICE_STOPPED;
    }

    service_config config() const {
        service_config stored{get("display_name"), get("program"), {}, get("account")};
        const std::string dependencies = get("dependencies");
        for (const std::string_view name : split(dependencies, "/"))
            stored.dependencies.emplace_back(name);
        return stored;
    }

    os_rc save_config(const service_config& config) {
        if (!is_valid_account(config.account))
            return OS_ERR_INVALID_ACCOUNT;
        std::string dependencies;
        for (const std::string& name : config.dependencies)
            dependencies += (dependencies.empty() ? "" : "/") + name;
        set("display_name", config.display_name);
        set("program", config.program);
        set("dependencies", dependencies);
        set("account", config.account);
        return save();
    }

    os_service_status stopped_status() const {
        const auto number = [this](std::string_view key) {
            return std::uint32_t(leading_number(get(key)).value_or(0));
        };
        return {OS_SERVICE_OWN_PROCESS, OS_SERVICE_STOPPED, 0, number("exit_code"),
                number("specific_exit_code")};
    }

    os_rc save_exit_codes(std::uint32_t general, std::uint32_t specific) {
        set("exit_code", std::to_string(general));
        set("specific_exit_code", std::to_string(specific));
        return save();
    }

    os_rc remove() {
        if (is_running())
            set("deleted", "yes");
        else
            database_.erase(name_);
        return save();
    }

    service_channel channel;

private:
    bool is_marked() const { return !get("deleted").empty(); }
    std::string get(std::string_view key) const { return database_.get(name_, key).value_or(""); }
    void set(std::string_view key, std::string_view value) { database_.set(name_, key, value); }
    os_rc save() const { return save_settings(database_file, database_); }

    const descriptor lock_ = lock_machine();
    std::string name_;
    settings database_;
};

os_rc await_report(service_channel& channel, std::uint32_t reports_before) {
    for (const deadline end(answer_limit); !end.passed();) {
        channel.answered.take(liveness_interval);
        const descriptor lock = lock_machine();
        if (channel.shared().reports != reports_before)
            return OS_OK;
        if (check_process(channel.shared().process) != OS_OK)
            return OS_ERR_SERVICE_ABORTED;
    }
    return OS_ERR_SERVICE_TIMEOUT;
}

os_rc check_control(const os_service_status& status, std::uint32_t control) {
    if (status.state == OS_SERVICE_START_PENDING || status.state == OS_SERVICE_STOP_PENDING)
        return OS_ERR_SERVICE_BUSY;
    const auto if_accepts = [&](std::uint32_t kind) -> os_rc {
        return status.controls_accepted & kind ? OS_OK : OS_ERR_INVALID_SERVICE_CONTROL;
    };
    switch (control) {
    case OS_SERVICE_CONTROL_STOP: return if_accepts(OS_SERVICE_ACCEPTS_STOP);
    case OS_SERVICE_CONTROL_PAUSE:
    case OS_SERVICE_CONTROL_CONTINUE: return if_accepts(OS_SERVICE_ACCEPTS_PAUSE);
    case OS_SERVICE_CONTROL_INTERROGATE: return OS_OK;
    default:
        return control >= OS_SERVICE_CONTROL_FIRST_OWN && control <= OS_SERVICE_CONTROL_LAST_OWN
                   ? OS_OK
                   : OS_ERR_INVALID_PARAMETER;
    }
}

os_rc launch_service(std::string_view name, const std::vector<std::string>& arguments,
                     service_channel& channel) {
    service_entry entry(name);
    QV_TRY(entry.load_unmarked());
    if (entry.is_running())
        return OS_ERR_SERVICE_RUNNING;
    QV_TRY(channel.create(name));
    process_id id;
    QV_TRY(start_process({entry.config().program, arguments, true, true}, id));
    channel.shared() = {.process = id,
                        .status = {.type = OS_SERVICE_OWN_PROCESS,
                                   .state = OS_SERVICE_START_PENDING,
                                   .wait_hint = first_wait_hint}};
    // This stands unless the service reports that it has stopped.
    return entry.save_exit_codes(OS_ERR_SERVICE_ABORTED, 0);
}

}  // namespace

os_rc create_service(std::string_view name, const service_config& config) {
    if (name.empty() || name.find_first_of("/\\") != name.npos)
        return OS_ERR_INVALID_NAME;
    service_entry entry(name);
    const os_rc rc = entry.load_unmarked();
    if (rc == OS_ERR_NO_SUCH_SERVICE)
        return entry.save_config(config);
    return rc == OS_OK ? OS_ERR_SERVICE_EXISTS : rc;
}

os_rc read_service(std::string_view name, service_config& config) {
    service_entry entry(name);
    QV_TRY(entry.load());
    config = entry.config();
    return OS_OK;
}

os_rc change_service(std::string_view name, const service_config& config) {
    service_entry entry(name);
    QV_TRY(entry.load_unmarked());
    return entry.save_config(config);
}

os_rc delete_service(std::string_view name) {
    service_entry entry(name);
    QV_TRY(entry.load_unmarked());
    return entry.remove();
}

os_rc lock_service_database(descriptor& lock) {
    const std::string path = machine_folder() + "/services.lock";
    lock = descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!lock)
        return last_host_error();
    return lock_whole(lock, LOCK_EX | LOCK_NB) ? OS_OK : OS_ERR_SERVICE_DATABASE_LOCKED;
}

os_rc start_service(std::string_view name, const std::vector<std::string>& arguments) {
    descriptor database_lock;
    service_channel channel;
    QV_TRY(lock_service_database(database_lock));
    QV_TRY(launch_service(name, arguments, channel));
    const os_rc rc = await_report(channel, 0);
    if (rc == OS_ERR_SERVICE_TIMEOUT)
        kill_process(channel.shared().process);
    return rc;
}

os_rc control_service(std::string_view name, std::uint32_t control) {
    service_channel channel;
    std::uint32_t reports;
    {
        service_entry entry(name);
        QV_TRY(entry.load());
        if (!entry.is_running())
            return OS_ERR_SERVICE_NOT_ACTIVE;
        channel = std::move(entry.channel);
        QV_TRY(check_control(channel.shared().status, control));
        if (channel.shared().control != 0)
            return OS_ERR_SERVICE_BUSY;
        channel.shared().control = control;
        reports = channel.shared().reports;
        channel.requested.signal();
    }
    return await_report(channel, reports);
}

os_rc query_service(std::string_view name, os_service_status& status) {
    service_entry entry(name);
    QV_TRY(entry.load());
    status = entry.is_running() ? entry.channel.shared().status : entry.stopped_status();
    return OS_OK;
}

os_rc service_channel::create(std::string_view name) {
    QV_TRY(memory_.open_or_create(channel_name(name, "block"), sizeof(block)));
    return open_events(name);
}

os_rc service_channel::open(std::string_view name) {
    QV_TRY(memory_.open(channel_name(name, "block")));
    return open_events(name);
}

os_rc service_channel::open_events(std::string_view name) {
    QV_TRY(requested.open_or_create(channel_name(name, "requested"), false));
    return answered.open_or_create(channel_name(name, "answered"), false);
}

service_channel::block& service_channel::shared() const {
    return *reinterpret_cast<block*>(memory_.bytes().data());
}

os_rc running_service::connect(std::string_view name, const os_service_status& first) {
    name_ = name;
    {
        const descriptor lock = lock_machine();
        if (channel_.open(name) != OS_OK || channel_.shared().process != this_process())
            return OS_ERR_NOT_A_SERVICE;
    }
    return report(first);
}

std::optional<std::uint32_t> running_service::next_control(milliseconds limit) {
    while (channel_.requested.take(limit) != event::taking::timed_out) {
        const descriptor lock = lock_machine();
        if (const std::uint32_t control = std::exchange(channel_.shared().control, 0))
            return control;
    }
    return std::nullopt;
}

os_rc running_service::report(const os_service_status& status) {
    service_entry entry(name_);
    QV_TRY(entry.load());
    channel_.shared().status = status;
    ++channel_.shared().reports;
    channel_.answered.signal();
    if (status.state != OS_SERVICE_STOPPED)
        return OS_OK;
    return entry.save_exit_codes(status.exit_code, status.specific_exit_code);
}

}  // namespace qv::platform
