// A text table, as the first two bytes split it into its index (their little-endian count of bytes)
// and its text, through the toolkit's readers: every entry, each form's layout over a small record
// with a field of every kind, the menus and the help index.
#include <cstdlib>

#include "base/bytes.h"
#include "common/console/screen.h"
#include "common/toolkit/forms.h"
#include "common/toolkit/menus.h"
#include "common/toolkit/text_table.h"
#include "support/machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv;
    using namespace qv::common;
    if (size < 2)
        return 0;
    const std::string input(bytes_text({data, size}));
    const std::size_t index_size = std::min<std::size_t>(data[0] | data[1] << 8, size - 2);
    const test::machine& disk = test::this_machine();
    disk.write("C:\\t.idx", input.substr(2, index_size));
    disk.write("C:\\t.txt", input.substr(2 + index_size));

    scr_init();
    win_menu_clear();
    if (tt_load_index("C:\\t.idx") != index_loaded || tt_open_text("C:\\t.txt", size % 2 == 0))
        return 0;
    for (const int set : {text_set_help, text_set_forms, text_set_messages, text_set_menus})
        for (const text_key& key : tt_keys(set))
            tt_entry_lines(key.set, key.group, key.item, 40);

    for (const text_key& key : tt_keys(text_set_forms)) {
        form_field fields[10];
        for (int number = 1; number <= 9; ++number)
            fields[number - 1] = {.number = number, .type = number - 1, .width = number % 3};
        form shown{.number = key.group,
                   .top = 2,
                   .left = 2,
                   .bottom = 20,
                   .right = 70,
                   .frame = frame_double,
                   .fields = fields};
        scr_restore_area(form_open(shown, true));
        form_open(shown, false);
        std::vector<std::uint8_t> record(std::size_t(form_layout(shown)) / 2);
        form_show_fields(shown, record);
        for (const form_field& field : fields)
            if (field.number != 0 && form_field_fits(field, record))
                text_to_field(field, field_to_text(field, record), record);
    }
    for (const text_key& key : tt_keys(text_set_menus))
        win_menu_load(key.group);
    win_menu_draw_bar();
    if (tt_write_help_index("C:\\h.idx") < 0)
        std::abort();
    return 0;
}
