/* Writes its directory, the variable NOTE and its arguments to report.txt, and exits with 3. In
 * kermit's place it also writes a byte to the port that "-u" names. */
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <quillmarsh/os.h>

static void put(os_handle report, const char* text) {
    uint32_t done;
    OS_write_file(report, text, (uint32_t)strlen(text), &done);
    OS_write_file(report, "|", 1, &done);
}

int main(int argc, char** argv) {
    char directory[OS_PATH_SIZE];
    const char* const note = getenv("NOTE");
    os_handle report;
    if (!OS_get_program_dir(directory, sizeof directory) ||
        OS_create_file("report.txt", &report, 0, OS_OPEN_WRITE_ONLY) != OS_OK)
        return 1;
    put(report, directory);
    put(report, note ? note : "");
    for (int n = 1; n < argc; ++n) {
        if (strcmp(argv[n - 1], "-u") != 0)
            put(report, argv[n]);
        else if (write(atoi(argv[n]), "K", 1) != 1)
            return 2;
    }
    OS_close_file(report);
    return 3;
}
