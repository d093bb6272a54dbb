#include "tp/connections.h"

#include <limits>
#include <string_view>

#include "base/bytes.h"
#include "base/status.h"
#include "platform/clock.h"
#include "tp/slot_table.h"
#include "tp/transports.h"

namespace qv::tp {
namespace {

constexpr std::int32_t default_timeout_seconds = 240;
constexpr std::int32_t ms_per_second = 1000;
constexpr platform::milliseconds retry_pause{ms_per_second};

struct tp_conn {
    const tp_transport* transport = nullptr;  // null once its plug-in is unloaded
    std::uint32_t timeout_seconds = 0;        // 0: none
    byte_vector context;
    std::int32_t user_value = 0;
    bool is_duplicate = false;

    void* context_block() { return context.empty() ? nullptr : context.data(); }

    std::int32_t close(std::int32_t* detail) {
        return transport ? transport->close(transport->handle, context_block(), detail) : TP_OK;
    }
};

slot_table<tp_conn> connections;

std::int32_t no_memory(std::int32_t* detail) {
    return fail(TP_NO_MEMORY, TP_DETAIL_NO_MEMORY, detail);
}

std::int32_t bad_connection(std::int32_t* detail) {
    return fail(TP_BAD_ARGUMENT, TP_DETAIL_BAD_CONNECTION, detail);
}

tp_conn* add_connection(const tp_transport* transport, std::int32_t timeout_seconds,
                        std::int32_t user_value, std::size_t context_size, std::int32_t& index) {
    tp_conn* const added = connections.add(index);
    if (!added)
        return nullptr;
    try {
        *added = {transport, std::uint32_t(timeout_seconds), byte_vector(context_size), user_value};
    } catch (const std::bad_alloc&) {
        connections.remove(index);
        return nullptr;
    }
    return added;
}

// Makes a connection that `establish` opens through the plug-in.
template <typename Establish>
std::int32_t open_connection(const tp_transport& transport, std::int32_t timeout_seconds,
                             std::int32_t user_value, std::int32_t* connection,
                             std::int32_t* detail, Establish establish) {
    std::int32_t index = 0;
    tp_conn* const added = add_connection(&transport, timeout_seconds, user_value,
                                          std::size_t(std::max(transport.context_size, 0)), index);
    if (!added)
        return no_memory(detail);
    const std::int32_t result = establish(added->context_block());
    if (result == TP_OK)
        *connection = index;
    else
        connections.remove(index);
    return result;
}

bool is_network_path(std::string_view partner) {
    return partner.starts_with("//") || partner.starts_with("\\\\");
}

std::int32_t receive_in_time(tp_conn& open, void* buffer, std::int32_t size, std::int32_t* received,
                             std::int32_t* detail) {
    if (!open.transport)
        return TP_CONNECTION_GONE;
    const tp_transport& transport = *open.transport;
    const bool waits = open.timeout_seconds > 0 || (transport.flags & TP_FLAG_WAITS_FOR_DATA);
    const std::uint32_t start = rytime();
    do {
        QV_TRY(transport.receive(transport.handle, open.context_block(), buffer, size, received,
                                 open.user_value, detail));
        if (*received != 0 || !waits)
            return TP_OK;
    } while (open.timeout_seconds == 0 || rytime() - start <= open.timeout_seconds);

    if (!open.is_duplicate)
        open.close(detail);
    return fail(TP_TIMED_OUT, TP_DETAIL_TIMED_OUT, detail);
}

std::int32_t free_if_failed(std::int32_t index, std::int32_t result) {
    if (result != TP_OK && result != TP_BAD_ARGUMENT && !connections.find(index)->is_duplicate)
        connections.remove(index);
    return result;
}

}  // namespace

void close_all_connections() {
    connections.for_each([](tp_conn& open) {
        std::int32_t ignored = 0;
        if (!open.is_duplicate)
            open.close(&ignored);
        open.transport = nullptr;
    });
}

}  // namespace qv::tp

using namespace qv;
using namespace qv::tp;

int32_t TP_connect(int32_t transport, const char* partner, int32_t connect_value,
                   int32_t connect_argument, int32_t retry_seconds, int32_t timeout_seconds,
                   int32_t user_value, int32_t* unit_size_hint, int32_t* connection,
                   int32_t* detail) {
    if (transport == 0 && partner)
        return fail(TP_BAD_ARGUMENT, TP_DETAIL_NAMED_PARTNER, detail);
    const std::uint32_t start = rytime();
    const tp_transport* entry = nullptr;
    QV_TRY(find_transport(transport, entry, detail));
    if (partner && is_network_path(partner) && !(entry->flags & TP_FLAG_NETWORK_PATHS))
        return fail(TP_UNREACHABLE, TP_DETAIL_NETWORK_PATH, detail);

    if (timeout_seconds < 0)
        timeout_seconds = default_timeout_seconds;
    return open_connection(
        *entry, timeout_seconds, user_value, connection, detail, [&](void* context) {
            for (;; platform::sleep(retry_pause)) {
                *detail = 0;
                const std::int32_t result =
                    entry->connect(entry->handle, context, partner, connect_value, connect_argument,
                                   user_value, unit_size_hint, detail);
                const bool may_repeat = result == TP_UNREACHABLE || result == TP_PARTNER_BUSY;
                if (!may_repeat || std::int64_t(rytime() - start) >= retry_seconds)
                    return result;
            }
        });
}

int32_t TP_listen(int32_t transport, int32_t listen_argument, int32_t wait_seconds,
                  int32_t timeout_seconds, int32_t user_value, int32_t* unit_size_hint,
                  int32_t* connection, int32_t* detail) {
    const tp_transport* entry = nullptr;
    QV_TRY(find_transport(transport, entry, detail));
    constexpr std::int32_t longest_wait = std::numeric_limits<std::int32_t>::max() / ms_per_second;
    const std::int32_t wait_ms = std::clamp(wait_seconds, 0, longest_wait) * ms_per_second;
    return open_connection(*entry, std::max(timeout_seconds, 0), user_value, connection, detail,
                           [&](void* context) {
                               return entry->listen(entry->handle, context, listen_argument,
                                                    wait_ms, user_value, unit_size_hint, detail);
                           });
}

int32_t TP_receive(int32_t connection, void* buffer, int32_t size, int32_t* received,
                   int32_t* detail) {
    *received = *detail = 0;
    tp_conn* const open = connections.find(connection);
    if (!open)
        return bad_connection(detail);
    const std::int32_t result = receive_in_time(*open, buffer, size, received, detail);
    return result == TP_CONNECTION_GONE ? result : free_if_failed(connection, result);
}

int32_t TP_send(int32_t connection, const void* data, int32_t length, int32_t* count,
                int32_t* detail) {
    *count = *detail = 0;
    tp_conn* const open = connections.find(connection);
    if (!open)
        return bad_connection(detail);
    if (!open->transport)
        return free_if_failed(connection, TP_CONNECTION_GONE);
    return free_if_failed(connection,
                          open->transport->send(open->transport->handle, open->context_block(),
                                                data, length, count, open->user_value, detail));
}

int32_t TP_close(int32_t connection, int32_t* detail) {
    *detail = 0;
    tp_conn* const open = connections.find(connection);
    if (!open || open->is_duplicate)
        return bad_connection(detail);
    const std::int32_t result = open->close(detail);
    if (result != TP_BAD_ARGUMENT)
        connections.remove(connection);
    return result;
}

int32_t TP_dup_connection(int32_t connection, int32_t* duplicate, int32_t* detail) {
    *detail = 0;
    const tp_conn* const original = connections.find(connection);
    if (!original)
        return bad_connection(detail);
    tp_conn* const copy =
        add_connection(original->transport, std::int32_t(original->timeout_seconds),
                       original->user_value, original->context.size(), *duplicate);
    if (!copy)
        return no_memory(detail);
    copy_bytes(copy->context.data(), original->context);
    copy->is_duplicate = true;
    return TP_OK;
}

int32_t TP_release_connection(int32_t connection, int force, int32_t* detail) {
    *detail = 0;
    const tp_conn* const open = connections.find(connection);
    if (!open || !(open->is_duplicate || force))
        return bad_connection(detail);
    connections.remove(connection);
    return TP_OK;
}

int32_t TP_get_used_connections() {
    return connections.count();
}
