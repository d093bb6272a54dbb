// What a machine needs to hold conversations. Link test_network to have it built.
#pragma once

#include <string_view>

#include "support/machine.h"

namespace qv::test {

// Puts the NB plug-in and a ry.ini that names it into `directory`. Call it before the machine's
// programs first look at PATH.
void put_on_network(const machine& on = this_machine(), std::string_view directory = "C:\\QV");

// Copies a built plug-in into `directory`, which becomes the PATH of a machine without a registry.
void put_plug_in(const machine& on, std::string_view path_in_build_folder,
                 std::string_view directory = "C:\\QV");

}  // namespace qv::test
