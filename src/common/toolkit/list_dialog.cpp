#include "common/toolkit/list_dialog.h"

#include <vector>

#include "base/scope_exit.h"
#include "common/toolkit/key_reader.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/record_files.h"

namespace qv::common {
namespace {

// The lists' files of the current pass.
struct dialog_files {
    std::vector<int> files;

    ~dialog_files() { close(); }

    void close() {
        for (const int file : files)
            rf_close(file);
        files.clear();
    }

    bool fill(std::span<dialog_list> lists) {
        close();
        for (dialog_list& list : lists) {
            os_handle created = OS_NO_HANDLE;
            const std::string path = rf_make_temp_file(".tmp", true, created);
            int count = 0;
            const int file = path.empty() ? -1
                                          : rf_open(created, path,
                                                    std::max(list.box.record_size, 1), count, true);
            if (file < 0) {
                if (!path.empty())
                    OS_delete_file(path.c_str());
                return false;
            }
            files.push_back(file);
            if ((list.filler && list.filler(file) != 0) || list_box_attach(list.box, file) != 0)
                return false;
            list_box_draw(list.box, file);
        }
        return true;
    }
};

bool into_lists(int code) {
    return code == key::tab || code == key::right || code == key::down;
}

bool back_into_lists(int code) {
    return code == key::shift_tab || code == key::up || code == key::left;
}

std::vector<std::uint8_t> current_record(const dialog_list& list, int file) {
    std::vector<std::uint8_t> record(std::size_t(std::max(rf_record_length(file), 0)));
    if (rf_read(file, list_box_current(list.box), 0, record) != 0)
        record.clear();
    return record;
}

}  // namespace

dialog_end list_dialog(form* shown, std::span<std::uint8_t> record, std::span<dialog_list> lists) {
    lists = lists.first(std::min(lists.size(), most_dialog_lists));
    win_menu_enable_push(false);
    const scope_exit enable([] { win_menu_enable_pop(); });
    std::unique_ptr<screen_area> saved = shown ? form_open(*shown, true) : nullptr;
    const scope_exit restore([&] { scr_restore_area(std::move(saved)); });
    dialog_files files;
    if (!files.fill(lists))
        return {key::escape};

    const int last = int(lists.size()) - 1;
    int in = shown ? -1 : 0, field = shown && !shown->fields.empty() ? shown->fields[0].number : 0;
    for (;;) {
        if (in < 0) {
            const form_end ended = form_run(*shown, field, record);
            field = ended.field;
            if (lists.empty() || !(into_lists(ended.key) || back_into_lists(ended.key)))
                return {ended.key};
            in = into_lists(ended.key) ? 0 : last;
            continue;
        }
        if (lists.empty())
            return {key::escape};
        dialog_list& list = lists[std::size_t(in)];
        const int file = files.files[std::size_t(in)];
        const int code = list_box_run(list.box, file);
        if (code == key::tab || code == key::shift_tab) {
            in += code == key::tab ? 1 : -1;
            if (in > last || in < 0)
                in = shown ? -1 : in > last ? 0 : last;
            continue;
        }
        if (list.action) {
            const int answer = list.action(code, current_record(list, file));
            if (answer == -1 && !files.fill(lists))
                return {key::escape};
            if (answer == -1 || answer == 0)
                continue;
        } else if (shown && code != key::escape) {
            continue;
        }
        return {code, in, list_box_current(list.box)};
    }
}

}  // namespace qv::common
