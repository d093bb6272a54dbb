// One pass of the installer: the installation or removal of the product that the menus chose.
#pragma once

#include "installer/products/state.h"

namespace qv::installer {

// 0 done, -1 not done (refused or escaped), a positive value when it failed.
int install_run();

// A run as the main loop makes it: install_run, the directory connection closed after it, and, when
// the run did not succeed, or its directory could not be closed whole, everything that it changed
// and that a next run would trip over put back: the directory, qv.ini, the service that it
// registered and the fax environment that it wanted. The result is install_run's, or 1.
int install_run_whole();

// Two steps of an installation, on the menus' choice and the run's state. The network step: 0, -1
// on escape, or 1 when the NetWare command files cannot be written. The advice that the
// administrator follows by hand once the product is installed.
int install_network_step();
void install_print_advice();

// Whether the product's own section is in the installed qv.ini; products without one answer the
// mode itself.
bool product_present(inst_mode mode);

// An INFO entry "<verb> <product's name>" in qv.log.
void install_log_result(const char* verb);

}  // namespace qv::installer
