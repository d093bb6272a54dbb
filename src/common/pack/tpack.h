// ".t" files, which keep a text from the casual eye. They are no protection for a secret.
#pragma once

#include <string>

#include "platform/replace.h"

namespace qv::common {

// The calls answer 0, or 1 after a message: through msg_print with `console`, else on standard
// output. A failure leaves the target as it was.

// An empty target is the source with ".t" added.
int tcrypt(const std::string& source, std::string target, bool verbose, bool console);

// An empty target is the source up to its first ".t". With `delete_source`, a missing source beside
// an existing target is taken as restored before.
int tdecrypt(const std::string& source, std::string target, bool verbose, bool delete_source,
             bool console);

// Packs or restores, which is the same; it has no message.
int tpack_transform(const std::string& input, const std::string& output,
                    platform::durability level = platform::durability::cached);

int tpack_check_readable(const std::string& path, const char* program, bool report, bool console);

}  // namespace qv::common
