// The fax gateway in its two forms: the GammaFax card (product 2) and the Dunvik boxes on serial
// ports (product 3). The dialogs fill [FAX] of the new settings; the files configure the devices.
#pragma once

#include <string>
#include <string_view>

#include "installer/products/products.h"

namespace qv::installer {

// 0, -1 on escape, or 1 when a printer name was refused and not changed.
int fax_gateway_dialogs(inst_product code);

// fax/gfax.$dc, or fax/dunvik<n>.com for each box. A file that cannot be made is told and passed
// over, so the answer is always 0.
int fax_write_files(inst_product code);

// The international form: "+", then digits with one or two single "-" between them.
bool is_valid_telephone(std::string_view number);

// Why a name cannot be printed to, or empty when it can. Nothing is created or emptied.
std::string printer_problem(const std::string& name);

}  // namespace qv::installer
