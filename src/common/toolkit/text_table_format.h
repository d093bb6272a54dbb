// The files of the text table, from which windows, help pages, menus and forms take their texts.
#pragma once

#include "base/bytes.h"

namespace qv::common {

// One entry of the index file: where a text begins in the text file.
struct text_index_record {
    le32s set;
    le32s group;
    le32s item;
    le32s offset;  // bytes from the start of the text file
};
static_assert(sizeof(text_index_record) == 16);

// One help page of the help index file, which the help viewer makes for its index list.
struct help_index_record {
    le32s set;
    le32s group;
    le32s item;
    char title[40];  // NUL-padded
};
static_assert(sizeof(help_index_record) == 52);

}  // namespace qv::common
