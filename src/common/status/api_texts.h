// The texts of the suite's application interfaces.
#pragma once

#include "common/status/code_text.h"

namespace qv::common {

// What follows a general text, made from the detail.
enum class api_detail { none, datacomm, os, transport, number, parameter };

struct general_api_text {
    const char* text;
    api_detail detail;
};

// By code, from 0.
inline constexpr general_api_text general_api_texts[] = {
    {"OK", api_detail::none},
    {"Internal server error", api_detail::datacomm},
    {"Internal error in Directory server", api_detail::datacomm},
    {"OS error", api_detail::os},
    {"OS error in Directory server", api_detail::os},
    {"Communication error", api_detail::transport},
    {"Communication error with Directory server", api_detail::transport},
    {"Application error", api_detail::number},
    {"Invalid handle", api_detail::none},
    {"No memory in API", api_detail::none},
    {"Invalid parameter", api_detail::parameter},
    {"Function not supported - requested service not installed", api_detail::none},
    {"Undefined error", api_detail::number},
    {"No memory in server", api_detail::none},
    {"No memory in Directory server", api_detail::none},
    {"Local API error", api_detail::datacomm},
    {"Not enough user/admin rights", api_detail::none},
    {"Service access denied", api_detail::none},
    {"Server busy", api_detail::none},
    {"Internal error in Storage server", api_detail::datacomm},
    {"OS error in Storage server", api_detail::os},
    {"Communication error with Storage server", api_detail::transport},
    {"No memory in Storage server", api_detail::none},
};

inline constexpr code_text directory_api_texts[] = {
    {100, "No search data given"},
    {101, "Directory entry not found"},
    {102, "Max hits exceeded"},
    {103, "Max time exceeded"},
    {104, "No entries found in search"},
    {105, "Not unique data (Directory name or Username)Too big group"},
};

inline constexpr code_text system_api_texts[] = {
    {100, "FAX queue failure"},
    {101, "Fax entry not found"},
    {102, "PALUNDO execution error"},
    {103, "X.400 node not found"},
    {104, "OSI configuration error"},
    {105, "PALUNDO usage error"},
    {106, "OSI not running"},
    {107, "OSI software error"},
    {108, "File handling error (disk full?)"},
    {109, "Freetext failure"},
    {110, "Forum not ready"},
};

inline constexpr code_text mail_api_texts[] = {
    {100, "No recipients given"},  {101, "Invalid folder name"},
    {102, "Folder not found"},     {103, "Folder exists already"},
    {104, "Folder not empty"},     {105, "Mail not found"},
    {106, "Not reply to mail"},    {107, "Attachment not found"},
    {108, "Address not found"},    {109, "Entry not found"},
    {110, "Entry exists already"}, {111, "Not own entry"},
    {112, "Function not allowed"}, {113, "Status not found, mail not yet prepared"},
    {114, "Too many attachments"}, {115, "Attachments not allowed"},
    {116, "Too many entries"},     {117, "Entry not found from directory"},
};

}  // namespace qv::common
