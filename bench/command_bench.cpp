// Commands over the NB plug-in, beside a bare socket and the APPC layer.
#include <cstring>

#include <quillmarsh/cmdif.h>

#include "dc/object/objects.h"
#include "obj/names.h"
#include "support/appc_peer.h"
#include "support/bare_socket.h"
#include "support/bench.h"
#include "support/commands.h"
#include "support/network.h"

namespace qv::bench {
namespace {

// One attachment is 12,000 chunks of 4,096 bytes, or 49,152,000 bytes, on both sides of the
// comparison.
constexpr int chunk = 4096, chunks = 12'000;

// Ends the process with exit code 2 on a result other than the expected one, so a failed call
// can't pass for a fast one.
void expect(cmdif_result result, cmdif_result expected = CMDIF_OK) {
    if (result != expected)
        std::exit(2);
}

// Answers a parameter with itself, and an attachment with its header.
void serve() {
    // The client is accepted once, in the loop's initializer. The loop has no exit of its own, so
    // serve() lasts until its process ends or expect() gives up.
    for (const dc_conv_handle client = test::accept_client();;) {
        dc::owned_object command, object, none;
        std::int32_t group = 0, code = 0;
        const dc_ident* object_class = nullptr;
        expect(cmdif_wait_next_cmd(client, command.out(), &group, &code));
        // An attachment shows itself by this call not answering CMDIF_OK. Its header then takes
        // the place of the parameter in object, so the reply below is the same for both kinds of
        // command.
        if (cmdif_get_next_cmd_parameter(client, object.out(), &object_class) != CMDIF_OK) {
            expect(cmdif_get_cmd_attachment_header(client, 0, object.out()));
            expect(cmdif_get_cmd_attachment_body(
                client, 0, [](const void*, std::int32_t) { return 0; }, OS_NO_HANDLE));
        }
        // A command holds exactly one parameter here: a second one would not answer CMDIF_END and
        // would stop the process.
        expect(cmdif_get_next_cmd_parameter(client, none.out(), &object_class), CMDIF_END);
        expect(cmdif_start_result(client));
        expect(cmdif_put_result_parameter(client, object));
        expect(cmdif_commit_result(client));
    }
}

// Runs one command from start to end of its result. With a null attachment the object travels as a
// plain parameter, otherwise as the header of the data that the callback supplies.
void run_command(dc_conv_handle server, dc_provider_fn attachment) {
    dc::owned_object object;
    const dc_ident* object_class = &cls::attachment_header;
    const dc_ident title{0, 10};
    expect(dc_create(object_class, object.out()));
    expect(dc_put_attr(object, &title, "Minutes of the meeting", 22));
    expect(cmdif_start_cmd(server, 0, 1));
    expect(attachment ? cmdif_put_parameter_attachment(server, 0, object, attachment)
                      : cmdif_put_cmd_parameter(server, object));
    expect(cmdif_commit_cmd(server));
    expect(cmdif_wait_cmd_result(server));
    expect(cmdif_get_result_parameter(server, object.out(), &object_class));
    // Reading on to CMDIF_END proves that the result held one parameter, and finishes it before
    // the next command starts on the same conversation.
    expect(cmdif_get_result_parameter(server, object.out(), &object_class), CMDIF_END);
}

// Supplies 12,000 chunks and then 0. The counter goes from 11,999 to 12,000 on the last chunk and
// wraps to 0 on the call after it, which ends the data and leaves the counter ready for the next
// round. The buffer must hold at least 4,096 bytes.
std::int32_t provide(void* to, std::int32_t) {
    static int provided = 0;
    std::memset(to, provided, chunk);
    provided = (provided + 1) % (chunks + 1);
    return provided > 0 ? chunk : 0;
}

}  // namespace

void run() {
    constexpr int rounds = 15, trips = 5000;
    test::put_on_network();
    bare_socket socket(appc_peer::small, 1, appc_peer::small);
    appc_peer appc;
    const test::process partner([] { serve(); });
    const dc_conv_handle server = test::connect_to_server();

    // The order of these entries fixes the indexes into time below.
    const std::function<void()> work[] = {
        [&] {
            for (int n = 0; n < trips; ++n)
                run_command(server, nullptr);
        },
        [&] {
            for (int n = 0; n < trips; ++n)
                socket.exchange();
        },
        [&] { run_command(server, provide); },
        [&] {
            // The turn is awaited once, after the last chunk, so the sends are not slowed by a
            // reply to each.
            for (int n = 0; n < chunks; ++n)
                appc.send(chunk, false);
            appc.await_turn();
        },
    };
    const auto time = median_seconds_in_turns(work, rounds);

    constexpr double megabytes = 1e-6 * chunk * chunks;
    // Seconds for 5,000 trips become microseconds for one: 1 s gives 200 us.
    ratio_at_most(3, "command with a parameter and a result", "us",
                  {"cmdif", time[0] * 1e6 / trips}, {"socket", time[1] * 1e6 / trips});
    ratio_at_least(0.8, "large attachment", "MB/s", {"cmdif", megabytes / time[2]},
                   {"APPC", megabytes / time[3]});
}

}  // namespace qv::bench
