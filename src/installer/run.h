// One pass of the installer: the installation or removal of the product that the menus chose.
#pragma once

#include "installer/products/state.h"

namespace qv::installer {

// 0 done, -1 not done (refused or escaped), a positive value when it failed.
int install_run();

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
