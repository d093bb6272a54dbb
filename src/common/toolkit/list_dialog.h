// List dialogs: a form with list boxes over temporary record files, which Tab and Shift+Tab move
// between.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "common/toolkit/forms.h"
#include "common/toolkit/list_box.h"

namespace qv::common {

inline constexpr std::size_t most_dialog_lists = 10;

// Told the key that ended a list and its current record. -1 fills every list again and goes on, 0
// stays in the list, and any other answer ends the dialog.
using list_action = std::function<int(int key, std::span<const std::uint8_t> record)>;

struct dialog_list {
    list_box box;
    record_filler filler;  // fills the list's file at every pass
    list_action action;    // none: inside a form the list keeps all but Esc; alone it ends
};

// How a dialog ended: the key, the list it ended in (-1 the form) and the record there.
struct dialog_end {
    int key = 0;
    int list = -1;
    int record = -1;
};

// Runs the form (none: only the lists) from its first field, with up to 10 lists. Tab, Right or
// Down at the form's end go to the first list, Shift+Tab, Up or Left at its start to the last. A
// filler that fails, or a list without room for its rows, ends the dialog with Esc. Every file is
// closed and removed at the end.
dialog_end list_dialog(form* shown, std::span<std::uint8_t> record, std::span<dialog_list> lists);

}  // namespace qv::common
