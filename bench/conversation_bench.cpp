// The APPC_ calls over the NB plug-in, beside a bare socket.
#include "support/appc_peer.h"
#include "support/bare_socket.h"
#include "support/bench.h"
#include "support/network.h"

// Each APPC entry in work is followed by its socket counterpart, and time keeps that order. Both
// members of a pair move the same amount, so their figures can be divided by the same count.
void qv::bench::run() {
    constexpr int rounds = 15, trips = 5000, batches = 1000;
    constexpr int record = 4096, batch = 12;  // a window of 10 confirms every twelfth record
    test::put_on_network();
    bare_socket small_messages(appc_peer::small, 1, appc_peer::small);
    bare_socket large_messages(record, batch, 2);
    appc_peer ours;

    const std::function<void()> work[] = {
        [&] {
            for (int n = 0; n < trips; ++n) {
                ours.send(appc_peer::small, true);
                ours.await_turn();
            }
        },
        [&] {
            for (int n = 0; n < trips; ++n)
                small_messages.exchange();
        },
        [&] {
            // 1,000 batches of 12 make 12,000 records, against 1,000 socket exchanges that each
            // stand for a whole batch. The turn is awaited only after the last record.
            for (int n = 0; n < batches * batch; ++n)
                ours.send(record, false);
            ours.await_turn();
        },
        [&] {
            for (int n = 0; n < batches; ++n)
                large_messages.exchange();
        },
    };
    const auto time = median_seconds_in_turns(work, rounds);

    // 4,096 bytes x 12 x 1,000 is 49.152 MB.
    constexpr double megabytes = 1e-6 * record * batch * batches;
    ratio_at_most(1.3, "request and reply", "us", {"APPC", time[0] * 1e6 / trips},
                  {"socket", time[1] * 1e6 / trips});
    ratio_at_least(0.7, "4 KB records one way", "MB/s", {"APPC", megabytes / time[2]},
                   {"socket", megabytes / time[3]});
}
