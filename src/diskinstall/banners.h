// What diskinstall tells the administrator, between rows of stars.
#pragma once

#include <initializer_list>
#include <string>

namespace qv::diskinstall {

void show_opening_banner();
void ask_for_diskette(int number, bool asked_before);
void show_failure_banner(std::initializer_list<std::string> reasons);
void show_success_banner(const std::string& drive, bool needs_reboot);

}  // namespace qv::diskinstall
