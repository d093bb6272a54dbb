// The program's front: its start checks, the main menu and the services' sub-menus, the result
// banner and its orderly end.
#pragma once

#include <string>

namespace qv::installer {

// 0 when a product and a mode were chosen, -1 after escape, 1 when the administrator quits.
int menu_main();

void show_result(int result);

// 0 with the suite directory current, its drive the installation drive, and the directory that was
// current in `saved`; otherwise the program's exit code, after the message.
int enter_install_directory(std::string& saved);

// The whole program: start, the loop of runs, and the end. Its exit code.
int installer_main();

}  // namespace qv::installer
