// diskinstall: copies the suite from the installation diskettes to the server.
#include "common/console/screen.h"
#include "diskinstall/run.h"

int main(int argc, char** argv) {
    qv::common::scr_init();
    const bool copied = qv::diskinstall::run(argc > 0 ? argv[0] : "");
    qv::common::scr_restore();
    return copied ? 0 : 1;
}
