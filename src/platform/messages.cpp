/*
 * Maps each error number that it knows to a fixed English sentence through one switch. The views
 * point at string literals, so they stay valid for the whole run and need no copy. A sentence
 * carries no line end, name or path; whoever prints it adds those, as run_command_line() does with
 * the command's name.
 */
#include "platform/messages.h"

namespace qv::platform {

std::string_view error_message(os_rc error) {
    switch (error) {
    case OS_ERR_INVALID_FUNCTION: return "The operation does not apply here.";
    // Besides the host's ENOENT, this is what the interpreter tells when a pattern matches no
    // files, as in "del *.tmp" in a directory without any.
    case OS_ERR_FILE_NOT_FOUND: return "The file was not found.";
    // Told for ENOTDIR and ELOOP; a missing directory within a path gives ENOENT and so the
    // sentence above, when the number comes from last_host_error().
    case OS_ERR_PATH_NOT_FOUND: return "The path was not found.";
    case OS_ERR_TOO_MANY_FILES: return "Too many files are open.";
    case OS_ERR_ACCESS_DENIED: return "Access was denied.";
    case OS_ERR_INVALID_HANDLE: return "The handle is not open.";
    case OS_ERR_NO_MEMORY: return "There is not enough memory.";
    case OS_ERR_INVALID_DATA: return "The data is damaged.";
    case OS_ERR_INVALID_DRIVE: return "There is no such drive.";
    case OS_ERR_OTHER_DRIVE: return "That cannot be moved to another drive.";
    case OS_ERR_NO_MORE_FILES: return "No more files were found.";
    case OS_ERR_WRITE_PROTECTED: return "The disk is write-protected.";
    case OS_ERR_NOT_READY: return "The drive or device is not ready.";
    // The sentence for each errno that last_host_error() has no case for, so the original cause
    // cannot be read from it.
    case OS_ERR_GENERAL_FAILURE: return "The system could not carry out the request.";
    case OS_ERR_SHARING_VIOLATION: return "The file is in use.";
    case OS_ERR_END_OF_FILE: return "The file ends too early.";
    case OS_ERR_DUPLICATE_NAME: return "Another computer on the network has the same name.";
    case OS_ERR_NETWORK_PATH: return "There is no such network path.";
    case OS_ERR_FILE_EXISTS: return "The file is already there.";
    // The interpreter's answer to a wrong count of operands, such as "ren a.txt" without a new
    // name.
    case OS_ERR_INVALID_PARAMETER: return "A parameter is wrong.";
    case OS_ERR_BROKEN_PIPE: return "The other end of the pipe is closed.";
    case OS_ERR_DISK_FULL: return "The disk is full.";
    case OS_ERR_TIMEOUT: return "The wait timed out.";
    case OS_ERR_INVALID_NAME: return "The name is not a valid one.";
    case OS_ERR_NO_VOLUME_LABEL: return "The disk is not labelled.";
    case OS_ERR_LIBRARY_NOT_FOUND: return "The library was not found.";
    case OS_ERR_FUNCTION_NOT_FOUND: return "The library has no such function.";
    case OS_ERR_NEGATIVE_SEEK: return "The position lies before the start of the file.";
    case OS_ERR_DIRECTORY_NOT_EMPTY: return "The directory still holds files.";
    case OS_ERR_PATH_TOO_LONG: return "The path is too long.";
    // last_host_error() turns EEXIST into this number, not into OS_ERR_FILE_EXISTS.
    case OS_ERR_ALREADY_EXISTS: return "The name is already taken.";
    case OS_ERR_NOT_A_PROGRAM: return "The file is not a program.";
    case OS_ERR_NOT_A_DIRECTORY: return "The path does not name a directory.";
    case OS_ERR_INVALID_SERVICE_CONTROL: return "The service does not accept that control.";
    case OS_ERR_SERVICE_TIMEOUT: return "The service did not answer in time.";
    case OS_ERR_SERVICE_DATABASE_LOCKED: return "Another program has locked the service database.";
    case OS_ERR_SERVICE_RUNNING: return "The service is running already.";
    case OS_ERR_INVALID_ACCOUNT: return "There is no such account.";
    case OS_ERR_NO_SUCH_SERVICE: return "There is no such service.";
    case OS_ERR_SERVICE_BUSY: return "The service is starting or stopping.";
    case OS_ERR_SERVICE_NOT_ACTIVE: return "The service is not running.";
    case OS_ERR_NOT_A_SERVICE: return "The program was not started as a service.";
    case OS_ERR_SERVICE_ABORTED: return "The service ended without stopping.";
    case OS_ERR_SERVICE_MARKED_FOR_DELETE: return "The service is being deleted.";
    case OS_ERR_SERVICE_EXISTS: return "The service is registered already.";
    case OS_ERR_DEVICE_IO: return "The device failed to read or write.";
    // OS_OK has no case and ends here too. The view is empty with a null data(), so test empty()
    // before handing the pointer to a C function.
    default: return {};
    }
}

}  // namespace qv::platform
