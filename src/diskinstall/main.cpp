// diskinstall: copies the suite from the installation diskettes to the server.
#include "common/console/line_editor.h"
#include "common/console/screen.h"
#include "common/toolkit/key_reader.h"
#include "diskinstall/run.h"

int main(int argc, char** argv) {
    qv::common::scr_init();
    qv::common::scr_set_key_reader(qv::common::win_read_key);
    const bool copied = qv::diskinstall::run(argc > 0 ? argv[0] : "");
    qv::common::scr_restore();
    return copied ? 0 : 1;
}
