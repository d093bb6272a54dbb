// What a run puts back when it does not succeed: qv.ini as it was when the run began. The journal
// lives on disk beside qv.ini while the run lasts, so that a run killed on the way is put back by
// the next one; its end is the run's commit.
#pragma once

#include <quillmarsh/os_error.h>

namespace qv::installer {

class run_journal {
public:
    // Puts back what a run that did not end left: qv.ini, and the directory's files as that run
    // found them. Nothing when the last run ended. False when that cannot be done yet: the
    // journal then stays.
    static bool recover();

    // Keeps qv.ini's bytes, or that there is none, on disk.
    os_rc begin();

    // The run succeeded: its changes stay.
    void commit();

    // The run failed: qv.ini takes its bytes from the beginning again, durably. 0 or the cause.
    os_rc undo();

private:
    bool begun_ = false;
};

}  // namespace qv::installer
