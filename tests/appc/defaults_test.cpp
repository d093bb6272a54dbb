/*
 * Checks which transport a request is routed to and what that transport is then asked to do. Each
 * test writes an ini file on the simulated machine, makes a request, and compares the calls and
 * bytes that the scripted transport recorded.
 */
#include <gmock/gmock.h>

#include <quillmarsh/appc.h>

#include "appc/appc.h"
#include "support/hex.h"
#include "support/machine.h"
#include "support/scripted_transport.h"

namespace qv {
namespace {

TEST(appc_defaults, the_kind_picks_the_transport) {
    auto& script = test::scripted_transport();
    test::this_machine().write("C:\\ry.ini", "[TRANSPORT]\n6=TST\n0=TST\n1=TST\n");
    script.type_code = 3;
    std::int32_t id = 0, result = 0, detail = 0;
    // The number in each recorded call is an ini key plus one: kind -1 uses key 0 and gives 1,
    // kind 0 uses key 1 and gives 2, kind 2 uses key 6 and gives 7.
    for (const auto& [kind, call] :
         {std::pair{-1, "listen 1 5 3000"}, {0, "listen 2 5 3000"}, {2, "listen 7 5 3000"}}) {
        test::script_connect_pdu();
        EXPECT_EQ(APPC_wait_attach(kind, 5, 3, &id, &result, &detail), SES_OK);
        EXPECT_EQ(script.calls.back(), call);
    }
    for (const auto& [kind, why] : {std::pair{1, -17}, {3, -17}, {4, -7}}) {
        APPC_wait_attach(kind, 5, 3, &id, &result, &detail);
        EXPECT_EQ(std::pair(result, detail), std::pair(9, why));
    }
    EXPECT_EQ(APPC_deallocate(id, APPC_END_LOCAL, &result, &detail), SES_OK);
    EXPECT_EQ(APPC_get_used_buffers(), 3);
}

TEST(appc_defaults, a_gateway_is_told_the_rest_of_the_name) {
    auto& script = test::scripted_transport();
    test::this_machine().write("C:\\gateway.ini", "[TRANSPORT]\n100=TST\n");
    std::int32_t id = 0, detail = 0;
    ASSERT_EQ(appc::init_transports("gateway.ini", &detail, nullptr), 0);
    appc::set_user_value(42);
    script.incoming = {test::from_hex("03 11 00")};
    EXPECT_EQ(appc::allocate(100, "GATE/a/b", 2, 0, &id, &detail), SES_OK);
    // The partner name is split at its first slash: GATE goes to the connect, and a/b follows in
    // the first message. Entry 100 again appears as 101.
    EXPECT_EQ(script.calls.back(), "connect 101 GATE 2 42");
    EXPECT_EQ(script.sent.at(0), test::from_hex("00 03 01 04 02 0a 03 11 00 04 01 03 'a/b'"));
}

}  // namespace
}  // namespace qv
