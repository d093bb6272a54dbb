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

// Waits until a program of the machine named `computer_name` (in capitals) listens on the network
// of this test's machines, so that a caller does not spend its connect retries on a partner that is
// still starting; gives up after a minute.
void wait_for_listener(std::string_view computer_name, const machine& on = this_machine());

}  // namespace qv::test
