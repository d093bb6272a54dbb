/* A server process: "idle" waits to be stopped, "busy" keeps reporting, "fail" gives up. */
#include <string.h>

#include <quillmarsh/commo.h>

static void on_shutdown(void) {
    log_entry(NULL, LOG_CLASS_INFO, "shutting down", NULL);
}

static void on_progress(int32_t value) {
    log_write("progress", LOG_STATUS_CODE(0, value));
}

int main(int argc, char** argv) {
    if (argc != 2 || process_attach(on_shutdown) != OS_OK)
        return 2;
    /* With a fast clock the starter may not have entered this process yet. */
    while (!process_set_progress_callback(0, on_progress))
        process_attach(on_shutdown);
    if (strcmp(argv[1], "fail") == 0)
        process_report_state(PROCESS_FAILURE, "gave up");
    process_report_state(PROCESS_IDLE, "waiting");
    for (;; OS_sleep(1))
        if (strcmp(argv[1], "busy") == 0)
            process_report_state(PROCESS_ACTIVE, "a text beyond twenty characters");
}
