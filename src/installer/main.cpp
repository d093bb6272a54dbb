// installer: installs, removes, updates and upgrades the suite's products on this server.
#include "installer/menus.h"

int main() {
    return qv::installer::installer_main();
}
