#include "installer/products/state.h"

namespace qv::installer {

installer_state& installer() {
    static installer_state state;
    return state;
}

void reset_run() {
    installer().run = run_state{};
}

}  // namespace qv::installer
