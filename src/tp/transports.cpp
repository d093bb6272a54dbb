#include "tp/transports.h"

#include <algorithm>
#include <array>
#include <new>
#include <optional>

#include "base/scope_exit.h"
#include "base/status.h"
#include "base/text.h"
#include "platform/event.h"
#include "platform/file.h"
#include "tp/connections.h"
#include "tp/ry_ini.h"

namespace qv::tp {
namespace {

constexpr std::string_view semaphore_name = "/sem/rytp.exl";
constexpr std::string_view default_file = "ry.ini";
constexpr std::int32_t no_failing_number = -1;

struct loader_state {
    std::array<tp_transport, TP_MAX_TRANSPORTS> table;
    bool loaded = false;

    // Open while the layer is initialised.
    std::optional<platform::event> semaphore;

    // While more loads than unloads were asked for, a new load does without the file.
    int use_count = 0;
    std::optional<std::vector<tp_config_item>> items;
};

loader_state state;

// Keeps other processes from loading and unloading until the result goes.
auto hold_semaphore() {
    state.semaphore->take(platform::forever);
    return scope_exit([] { state.semaphore->signal(); });
}

template <typename Function>
Function plug_in_entry(ry_library library, const std::string& name) {
    ry_function function = nullptr;
    RyLoadDLLFunction(library, name.c_str(), &function);
    return reinterpret_cast<Function>(function);
}

std::int32_t load_library(const std::string& name, tp_transport& entry, std::int32_t* detail) {
    if (const os_rc rc = RyLoadDLL(("RYT" + name).c_str(), &entry.library))
        return fail(TP_SETUP_FAILED, rc, detail);
    entry.register_entry = plug_in_entry<tp_register_fn>(entry.library, name + "_REGISTER");
    entry.get_address = plug_in_entry<tp_get_address_fn>(entry.library, name + "_GET_ADDRESS");
    return entry.register_entry ? TP_OK : fail(TP_SETUP_FAILED, TP_DETAIL_NOT_REGISTERED, detail);
}

std::int32_t register_transport(std::size_t index, const tp_config_item& item,
                                std::int32_t* detail) {
    if (item.options && item.options->size() > TP_MAX_OPTIONS_LENGTH)
        return fail(TP_SETUP_FAILED, TP_DETAIL_BAD_LINE, detail);

    tp_transport entry{.number = item.number, .in_use = true};
    set_field(entry.name, item.name);
    scope_exit unload([&] {
        if (entry.library)
            RyFreeDLL(entry.library);
    });

    const auto owner = std::ranges::find_if(state.table, [&](const tp_transport& other) {
        return other.library && equals_ignoring_case(other.name, item.name);
    });
    const bool is_first = owner == state.table.end();
    if (is_first)
        QV_TRY(load_library(item.name, entry, detail));

    const tp_register_fn enrol = (is_first ? entry : *owner).register_entry;
    QV_TRY(enrol(std::int32_t(std::uint32_t(item.number) + 1), &entry.handle,
                 item.options ? item.options->c_str() : nullptr, &entry.listen, &entry.connect,
                 &entry.receive, &entry.send, &entry.close, &entry.terminate, &entry.context_size,
                 &entry.type_code, &entry.flags, detail));
    unload.dismiss();
    state.table[index] = entry;
    return TP_OK;
}

// The detail that speaks against a line, or 0.
std::int32_t objection_to(const tp_config_item& line, const std::vector<tp_config_item>& earlier) {
    if (!line.well_formed)
        return TP_DETAIL_BAD_LINE;
    if (line.number < 0)
        return TP_DETAIL_BAD_NUMBER;
    if (earlier.size() == TP_MAX_TRANSPORTS)
        return TP_DETAIL_TOO_MANY_TRANSPORTS;
    if (line.name.size() > TP_MAX_NAME_LENGTH)
        return TP_DETAIL_NAME_TOO_LONG;
    if (std::ranges::count(earlier, line.number, &tp_config_item::number) > 0)
        return TP_DETAIL_BAD_NUMBER;
    return 0;
}

std::int32_t register_lines(const std::vector<tp_config_item>& lines,
                            std::vector<tp_config_item>& registered, std::int32_t* detail,
                            std::int32_t* failing_number) {
    for (const tp_config_item& line : lines) {
        const std::int32_t objection = objection_to(line, registered);
        const std::int32_t result = objection ? fail(TP_SETUP_FAILED, objection, detail)
                                              : register_transport(registered.size(), line, detail);
        if (result == TP_OK) {
            registered.push_back(line);
        } else if (failing_number) {
            *failing_number = line.number;
            return result;
        }
    }
    return TP_OK;
}

// Without a path the file may be missing.
std::int32_t fill_table(std::optional<std::string_view> path, std::int32_t* detail,
                        std::int32_t* failing_number) {
    const auto held = hold_semaphore();
    std::vector<tp_config_item> registered;
    if (state.items)
        return register_lines(*state.items, registered, detail, failing_number);

    std::string text;
    if (platform::read_whole_file(path && !path->empty() ? *path : default_file, text) && path)
        return fail(TP_SETUP_FAILED, TP_DETAIL_NO_FILE, detail);

    const auto lines = parse_transport_section(text);
    if (!lines)
        return register_lines({{.number = 1, .name = "NB"}}, registered, detail, failing_number);
    QV_TRY(register_lines(*lines, registered, detail, failing_number));
    state.items = std::move(registered);
    return TP_OK;
}

std::int32_t load(std::optional<std::string_view> path, std::int32_t* detail,
                  std::int32_t* failing_number) {
    std::int32_t result = TP_OK;
    try {
        if (!state.semaphore) {
            if (const os_rc rc = state.semaphore.emplace().open_or_create(semaphore_name, true)) {
                state.semaphore.reset();
                return fail(TP_SETUP_FAILED, rc, detail);
            }
        }
        ++state.use_count;
        if (!state.loaded)
            result = fill_table(path, detail, failing_number);
    } catch (const std::bad_alloc&) {
        result = fail(TP_SETUP_FAILED, TP_DETAIL_NO_MEMORY, detail);
    }
    if (result != TP_OK) {
        TP_term();
        return result;
    }
    state.loaded = true;
    *detail = 0;
    if (failing_number)
        *failing_number = no_failing_number;
    return TP_OK;
}

std::int32_t load_on_first_use(std::int32_t* detail) {
    *detail = 0;
    return state.loaded ? TP_OK : load(std::nullopt, detail, nullptr);
}

void empty_table() {
    const auto held = hold_semaphore();
    for (const tp_transport& entry : state.table)
        if (entry.in_use && entry.terminate)
            entry.terminate(entry.handle);
    for (tp_transport& entry : state.table) {
        if (entry.library)
            RyFreeDLL(entry.library);
        entry = {};
    }
}

}  // namespace

std::int32_t find_transport(std::int32_t number, const tp_transport*& found, std::int32_t* detail) {
    if (number < 0)
        return fail(TP_BAD_ARGUMENT, TP_DETAIL_BAD_NUMBER, detail);
    QV_TRY(load_on_first_use(detail));

    // An unused entry has the number 0.
    const auto entry = std::ranges::find(state.table, number, &tp_transport::number);
    if (entry == state.table.end())
        return fail(TP_BAD_ARGUMENT, TP_DETAIL_BAD_NUMBER, detail);
    if (!entry->in_use)
        return fail(TP_NOT_REGISTERED, TP_DETAIL_NOT_REGISTERED, detail);
    found = &*entry;
    return TP_OK;
}

}  // namespace qv::tp

using namespace qv;
using namespace qv::tp;

int32_t TP_init(const char* path, int32_t* detail, int32_t* failing_number) {
    return load(text_or_empty(path), detail, failing_number);
}

int32_t TP_term() {
    if (!state.semaphore)
        return TP_OK;
    close_all_connections();
    empty_table();
    state.loaded = false;
    state.use_count = std::max(state.use_count - 1, 0);
    if (state.use_count == 0)
        state.items.reset();
    state.semaphore.reset();
    return TP_OK;
}

int32_t TP_term_if_init() {
    return TP_term();
}

int32_t TP_enum_transports(tp_transport_fn visit, int32_t* detail) {
    QV_TRY(load_on_first_use(detail));
    for (const tp_transport& entry : state.table)
        if (entry.in_use)
            visit(entry.number, entry.name, entry.type_code, entry.flags);
    return TP_OK;
}

int32_t TP_get_address(int32_t transport, char* text, int32_t size, int32_t* detail) {
    const tp_transport* entry = nullptr;
    QV_TRY(find_transport(transport, entry, detail));
    if (entry->get_address)
        return entry->get_address(entry->handle, text, size, detail);
    if (size > 0)
        *text = '\0';
    return TP_OK;
}
