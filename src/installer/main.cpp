// installer: installs, removes, updates and upgrades the suite's products on this server.
#include "common/console/line_editor.h"
#include "common/toolkit/key_reader.h"
#include "installer/menus.h"

int main() {
    // Every prompt reads its keys through the toolkit, which answers the help keys on the way.
    qv::common::scr_set_key_reader(qv::common::win_read_key);
    return qv::installer::installer_main();
}
