// The menu bar and its pull-down menus, loaded from the text table: one group of the menu set per
// menu, item 0 its title and items 1 on its entries ("" a separator). A title or an entry may begin
// with a number and a blank: the position (from 1) of its hot-key letter; 0 shows the entry
// disabled. Menu number 99 is the help menu.
#pragma once

namespace qv::common {

inline constexpr int help_menu_number = 99;
inline constexpr int most_menu_text = 910;  // bytes of entry texts in a menu, with their NULs

// 0, or 1 when the menu has no title in the table or cannot be kept. A menu loaded again is
// replaced.
int win_menu_load(int number);

// Forgets every menu of the bar.
void win_menu_clear();

// Where the bar lies: row 0, columns 0 to 79 at first.
void win_menu_set_bar(int row, int column, int right);
void win_menu_draw_bar();

// Entries count from 0, separators included.
void win_menu_enable(int menu, int entry, bool enabled);
void win_menu_check(int menu, int entry, bool checked);
bool win_menu_is_checked(int menu, int entry);

// Opens the bar on the menu whose hot key is `letter` (any case), or on the first menu for 0, and
// returns the chosen entry as (menu number + 1) * 256 + entry + 1; 0 when nothing was chosen, no
// menu is loaded, none has that letter, or menus are not enabled now.
int win_menu_bar(char letter);

// Saves the menus and the bar's place, leaving no menus, and brings them back. Up to 30 are kept;
// a further push is ignored, and so is its pop, and a pop of none.
void win_menu_push();
void win_menu_pop();

// Whether the bar may open now: the top of a stack on a base that allows it. Windows push false
// while they run. Up to 29 pushes are kept; the pops of those beyond take nothing off.
void win_menu_enable_push(bool enabled);
void win_menu_enable_pop();
bool win_menus_enabled();

}  // namespace qv::common
