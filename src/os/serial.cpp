#include <quillmarsh/os.h>

#include "base/status.h"
#include "base/text.h"
#include "os/handles.h"
#include "platform/process.h"

using namespace qv;
using platform::serial_port;

namespace {

constexpr std::size_t longest_transfer_text = 40;

char parity_letter(const platform::line_settings& line) {
    constexpr std::string_view letters = "noems";
    const auto parity = static_cast<std::size_t>(line.check);
    return parity < letters.size() ? letters[parity] : line.byte_size == 7 ? 'e' : 'n';
}

os_rc run_kermit(os_handle handle, std::string_view direction, std::string_view file,
                 const char* directory) {
    if (file.empty())
        return OS_ERR_FILE_NOT_FOUND;
    if (direction.size() + file.size() > longest_transfer_text)
        return OS_ERR_PATH_TOO_LONG;
    if (file.starts_with('-'))
        return OS_ERR_INVALID_NAME;  // kermit would take it for an option

    const serial_port* const port = os::behind<serial_port>(handle);
    platform::line_settings line;
    if (const os_rc rc = port ? port->read_settings(line) : OS_ERR_INVALID_HANDLE) {
        os::close_handle<serial_port>(handle);
        return rc;
    }

    platform::launch kermit{.program = std::string(text_or_empty(directory)) + "KERMIT.EXE",
                            .arguments = platform::split_command_line(format(
                                "-e 1000 -u %d -b %d -p %c -q -i %s", handle, int(line.baud_rate),
                                parity_letter(line), std::string(direction).c_str())),
                            .own_group = true,
                            .descriptors = {{port->host_descriptor(), handle}}};
    kermit.arguments.emplace_back(file);  // one word, whatever it holds

    platform::process_id id;
    std::uint32_t exit_code;
    QV_TRY(platform::start_process(kermit, id));
    QV_TRY(platform::wait_for_process(id, exit_code));
    return os_rc(exit_code);
}

}  // namespace

os_rc COM_open(const char* port, uint32_t baud_rate, uint8_t byte_size, uint8_t parity,
               uint8_t stop_bits, uint32_t handshake, os_handle* handle) {
    using platform::flow_control;
    *handle = OS_NO_HANDLE;
    serial_port opened;
    QV_TRY(opened.open(
        port, {baud_rate, byte_size, platform::parity{parity}, stop_bits > 1,
               handshake == COM_HANDSHAKE_XON_XOFF ? flow_control::xon_xoff : flow_control::cts}));
    return os::add_handle(std::move(opened), *handle);
}

os_rc COM_close(os_handle handle) {
    return os::close_handle<serial_port>(handle);
}

os_rc COM_write(os_handle handle, const void* data, int32_t count, uint32_t* done) {
    *done = 0;
    return os::with<serial_port>(handle, [&](serial_port& port) -> os_rc {
        while (std::int64_t{*done} < count) {
            std::size_t taken;
            QV_TRY(port.write(bytes_at(data, count).subspan(*done), taken));
            if (taken == 0 && !port.line_is_up())
                return OS_FAILED;
            if (taken == 0) {
                COM_flush_inqueue(handle);
                break;
            }
            *done += uint32_t(taken);
        }
        return OS_OK;
    });
}

os_rc COM_read(os_handle handle, void* buffer, int32_t count, uint32_t* done) {
    *done = 0;
    return os::with<serial_port>(handle, [&](serial_port& port) -> os_rc {
        if (count <= 0)
            return OS_ERR_INVALID_PARAMETER;
        do {
            std::size_t got;
            QV_TRY(port.read(writable_bytes_at(buffer, count), got));
            *done = uint32_t(got);
        } while (*done == 0 && port.line_is_up());
        return *done > 0 ? OS_OK : OS_FAILED;
    });
}

int COM_check_line(os_handle handle) {
    const serial_port* const port = os::behind<serial_port>(handle);
    return port && port->line_is_up();
}

int COM_check_inqueue(os_handle handle) {
    const serial_port* const port = os::behind<serial_port>(handle);
    return port && port->has_input();
}

os_rc COM_flush_inqueue(os_handle handle) {
    while (COM_check_inqueue(handle)) {
        char byte;
        uint32_t done;
        QV_TRY(COM_read(handle, &byte, 1, &done));
    }
    return OS_OK;
}

int COM_gets(os_handle handle, char* buffer, int32_t size, int echo) {
    constexpr char delete_key = 0x7F;
    if (size < 1)
        return -1;
    for (int length = 0;;) {
        buffer[length] = '\0';
        char key[2] = {};
        uint32_t done;
        if (COM_read(handle, key, 1, &done) != OS_OK)
            return -1;
        if (key[0] == '\r')
            return length;

        const char* answer = "\a";
        if (key[0] == '\b' || key[0] == delete_key) {
            if (length > 0) {
                --length;
                answer = echo ? "\b \b" : "";
            }
        } else if (length < size - 1 && static_cast<unsigned char>(key[0]) >= ' ') {
            buffer[length++] = key[0];
            answer = echo ? key : "";
        }
        if (COM_puts(handle, answer) < 0) {
            buffer[length] = '\0';
            return -1;
        }
    }
}

int COM_puts(os_handle handle, const char* text) {
    uint32_t done;
    const auto length = int32_t(std::string_view(text).size());
    return COM_write(handle, text, length, &done) == OS_OK ? int(done) : -1;
}

os_rc COM_send_file(os_handle handle, const char* file, const char* kermit_directory) {
    return run_kermit(handle, "-s ", file, kermit_directory);
}

os_rc COM_receive_file(os_handle handle, const char* file, const char* kermit_directory) {
    return run_kermit(handle, "-ra ", file, kermit_directory);
}
