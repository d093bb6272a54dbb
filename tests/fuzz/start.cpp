// Puts a libFuzzer run on a throwaway machine.
#include <unistd.h>

#include "support/machine.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int exit_code;
    if (qv::test::fork_on_fresh_machine(exit_code) == qv::test::side::parent)
        ::_exit(exit_code);
    return 0;
}
