// The product's default settings, install/<package code>.ini, and the server's installed qv.ini:
// the run reads both, merges what the server has into the defaults and writes the product's
// sections back.
#pragma once

#include <string>

#include "common/ini/qvini_records.h"
#include "installer/products/products.h"

namespace qv::installer {

// Today's date, as the installer stamps it into qv.ini and the directory.
os_date today();

// <drive>/qv/qv.ini of the installation drive.
std::string installed_qvini_path();

// 0, or 1 after a message when the file cannot be read.
int read_product_defaults();

// 0; installed_missing when there is no qv.ini (a first installation); installed_unreadable after
// a message when there is one that cannot be read; 1 after a message when it is of a release too
// old to install over.
enum : int { installed_missing = -1, installed_unreadable = 2 };
int read_installed_qvini();

// Whether the installed release suits the product: 0, or 1 after a message.
int check_installed_release(inst_product code);

void merge_installed_values();

// The section that holds a product's settings, or 0 when it has none. Dropping a section finds the
// forum storage's only for exactly its bit.
common::qvini_section_mask product_section(const inst_service_flags& words, bool dropping = false);

// After an installation: [QVSERVER] and the product's section. 0, or 1 after a message.
int update_product_sections();

// After a software update: every section of the mask that the server has. 0, or 1 after a message.
int upgrade_sections(common::qvini_section_mask sections);

// After a removal. With `whole_file`, qv.ini itself goes. 0, or 1 (after a message when the
// section could not be dropped).
int drop_product_section(bool whole_file = false);

// After an X.400 configuration update. 0, or 1 after a message.
int update_x400_section();

}  // namespace qv::installer
