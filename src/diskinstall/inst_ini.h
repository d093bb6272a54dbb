// inst.ini in the suite directory, which records the server's two start-up files.
#pragma once

#include <string>

namespace qv::diskinstall {

struct inst_ini_data {
    char config[129];
    char startup[129];
};

// The drive is "C:" or the like. A field whose key the file lacks is left alone. 0 or ini_not_read.
int inst_ini_read(const std::string& drive, inst_ini_data& data);

// The result of ini_rewrite_file.
int inst_ini_write(const std::string& drive, const inst_ini_data& data);

}  // namespace qv::diskinstall
