/*
 * Times OS_ calls against limits: a free semaphore beside a pthread mutex, a seek and read beside
 * pread() on the same file, and an open by name in a large folder beside one in a small folder.
 * Each case prepares its own objects and passes a single step to nanoseconds_each(), which returns
 * the time per step. The ratio of two such times is then held against a limit.
 */
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <quillmarsh/os.h>

#include "base/text.h"
#include "platform/host.h"
#include "support/bench.h"
#include "support/machine.h"

namespace qv::bench {
namespace {

// Times count steps as one block, so that reading the clock hardly weighs, and takes the best of
// 15 blocks. A step gets its number, from 0 to count - 1.
template <typename Step>
double nanoseconds_each(int count, Step step) {
    const auto all = [&] {
        for (int n = 0; n < count; ++n)
            step(n);
    };
    return best_seconds(all, 15) / count * 1e9;
}

void semaphore() {
    os_handle handle;
    OS_open_semaphore("bench", &handle);
    auto* const mutex =
        static_cast<pthread_mutex_t*>(OS_create_segment("mutex", sizeof(pthread_mutex_t)));
    // A mutex is private to its process by default; the shared kind is the fair peer for a
    // semaphore that is opened by name.
    pthread_mutexattr_t shared;
    ::pthread_mutexattr_init(&shared);
    ::pthread_mutexattr_setpshared(&shared, PTHREAD_PROCESS_SHARED);
    ::pthread_mutex_init(mutex, &shared);

    // Nothing else holds the semaphore or the mutex, so neither loop ever waits.
    const double ours = nanoseconds_each(1'000'000, [&](int) {
        OS_request_semaphore(handle, 100);
        OS_clear_semaphore(handle);
    });
    const double peer = nanoseconds_each(1'000'000, [&](int) {
        ::pthread_mutex_lock(mutex);
        ::pthread_mutex_unlock(mutex);
    });
    ratio_at_most(3, "free semaphore: request + clear", "ns", {"qv_os", ours},
                  {"shared mutex", peer});
}

void seek_and_read() {
    constexpr int block = 8192, blocks = 2048;
    test::this_machine().write(R"(C:\data)", std::string(block * blocks, 'x'));
    const platform::descriptor host(
        ::open(test::this_machine().host(R"(C:\data)").c_str(), O_RDONLY));
    os_handle handle;
    OS_open_file("data", &handle, OS_OPEN_READ_ONLY | OS_OPEN_RANDOM_ACCESS, 0, false);

    static char buffer[block];
    // 769 is odd, so 2,048 steps in a row touch each of the 2,048 blocks once. Step 3 gives block
    // 2,307 % 2,048 = 259 and offset 2,121,728. The offset always leaves a full block to read, so
    // a shorter read is a failure.
    const auto offset = [](int n) { return n * 769 % blocks * block; };
    const double ours = nanoseconds_each(20'000, [&](int n) {
        uint32_t done;
        OS_seek_file(handle, offset(n), OS_SEEK_START, &done);
        if (OS_read_file(handle, buffer, block, &done) != OS_OK || done != block)
            std::abort();
    });
    const double peer = nanoseconds_each(20'000, [&](int n) {
        if (::pread(host.get(), buffer, block, offset(n)) != block)
            std::abort();
    });
    ratio_at_most(1.3, "seek + read of 8 KB", "ns", {"qv_os", ours}, {"pread", peer});
}

// Fills a folder named after the number of files, so the two calls don't mix. files must be at
// least 8, because the file opened is f7.
double open_among(int files) {
    for (int n = 0; n < files; ++n)
        test::write_host_file(
            test::this_machine().host(format(R"(C:\d%d)", files)) / format("f%d", n), "");
    const std::string path = format(R"(C:\d%d\f7)", files);
    return nanoseconds_each(2000, [&](int) {
        os_handle handle;
        if (OS_open_file(path.c_str(), &handle, OS_OPEN_READ_ONLY, 0, false) != OS_OK)
            std::abort();
        // Closing belongs to the step: 15 blocks of 2,000 opens would otherwise leave 30,000
        // handles open.
        OS_close_file(handle);
    });
}

}  // namespace

void run() {
    semaphore();
    seek_and_read();
    ratio_at_most(1.2, "open by exact name", "ns", {"among 10,000", open_among(10'000)},
                  {"among 10", open_among(10)});
}

}  // namespace qv::bench
