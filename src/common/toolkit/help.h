// Help: a stack of help contexts, and the help viewer, which shows help pages of the text table in
// a window on the right of the screen, and their index.
#pragma once

namespace qv::common {

// Help pages of the text table's help set.
inline constexpr int help_group_basic = 1;
inline constexpr int help_item_on_help = 1, help_item_keys = 2, help_item_general = 3;
inline constexpr int help_first_page_group = 10;  // the index lists the groups from here on

// The form that lays the help window out.
inline constexpr int help_form_number = 1;

// The contexts, which list boxes and dialogs push while they run. Up to 63 are kept; a further push
// is ignored, and so is its pop, and a pop of none.
void win_help_push(int kind, int group, int item);
void win_help_pop();
int win_help_depth();

enum class help_page { context, general, keys, index, on_help };

// Opens the viewer on the page and returns after it closes: true, or false (doing nothing) while
// the viewer is open already. The context page is the top context, or the general help.
bool win_help_key(help_page page);

// The same for a page of the text table.
bool win_help_show(int set, int group, int item);

bool win_help_open();

}  // namespace qv::common
