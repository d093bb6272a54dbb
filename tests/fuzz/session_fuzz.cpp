// A session's receiving side, from the connect onward. The first byte chooses the side, and when
// errors are sent; the rest is the partner's messages.
#include <cstdlib>

#include <quillmarsh/appc.h>
#include <quillmarsh/tp.h>

#include "support/scripted_transport.h"

// Opens one session over the scripted messages, by allocating or by waiting for an attach, and
// receives until no buffer is in use. When a receive succeeds and brings the turn, three small
// sends answer it. By then no connection may be left either.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qv;
    byte_reader in({data, size});
    const auto choices = in.read<std::uint8_t>();
    test::scripted_transport() = {};
    test::script_messages(in.rest());

    std::int32_t id = 0, result = 0, detail = 0;
    if (choices & 1)
        APPC_allocate(0, "A", 2, 0, &id, &result, &detail);
    else
        APPC_wait_attach(0, 1, 0, &id, &result, &detail);

    for (unsigned step = 0; APPC_get_used_buffers() > 0; ++step) {
        byte_vector buffer(SES_MAX_RECORD_LENGTH);
        std::int32_t length = SES_MAX_RECORD_LENGTH, what = 0;
        // Bits 1 to 7 take turns: choices of 04 send an error before the receives of steps 1, 8
        // and 15.
        if (choices >> (1 + step % 7) & 1)
            APPC_send_error(id, &result, &detail);
        if (APPC_receive_and_wait(id, buffer.data(), &length, &what, &result, &detail) == SES_OK &&
            what == SES_RECEIVED_TURN)
            for (int n = 0; n < 3; ++n)
                APPC_send_data(id, "\0\2", 2, false, &result, &detail);
        // Holds after a failed receive too.
        if (length < 0 || length > SES_MAX_RECORD_LENGTH)
            std::abort();
    }
    if (TP_get_used_connections() != 0)
        std::abort();
    return 0;
}
