// Commands between two processes, with a scripted partner, and through a file.
#include <gmock/gmock.h>

#include <quillmarsh/cmdif.h>

#include "base/text.h"
#include "cmdif/client.h"
#include "support/commands.h"
#include "support/hex.h"
#include "support/network.h"
#include "support/objects.h"
#include "support/scripted_transport.h"

namespace qv {
namespace {

using test::from_hex;

constexpr int blob = 55;
constexpr qv_rc client_status = QV_RC(105, 3), server_status = QV_RC(106, -4);

int in_use() {
    return test::objects_in_use() + dc_conv_count() + dc_appc_count() + APPC_get_used_buffers();
}

// The attachment that is being provided or consumed.
byte_vector stream;
std::size_t provided = 0;

std::int32_t provide(void* to, std::int32_t room) {
    const std::size_t count = std::min(std::size_t(room), stream.size() - provided);
    copy_bytes(to, byte_view(stream).subspan(provided, count));
    provided = count > 0 ? provided + count : 0;
    return std::int32_t(count);
}

std::int32_t consume(const void* data, std::int32_t length) {
    append(stream, bytes_at(data, length));
    return 0;
}

// A parameter or result: an object, or an attachment with its header.
struct part {
    int object_code;
    byte_vector items;
    std::optional<byte_vector> data;

    bool operator==(const part&) const = default;
};

struct side {
    decltype(&cmdif_put_cmd_parameter) put;
    decltype(&cmdif_put_parameter_attachment) put_attachment;
    decltype(&cmdif_get_result_parameter) get;
    decltype(&cmdif_get_result_atmt_header) get_header;
    decltype(&cmdif_get_result_atmt_body) get_body;

    cmdif_result put_all(dc_conv_handle to, const std::vector<part>& parts) const {
        cmdif_result result = CMDIF_OK;
        for (auto next = parts.begin(); result == CMDIF_OK && next != parts.end(); ++next) {
            dc_obj_handle object = test::object_of(next->object_code, next->items);
            stream = next->data.value_or(byte_vector()), provided = 0;
            result = next->data ? put_attachment(to, 3, object, provide) : put(to, object);
            dc_drop(&object);
        }
        return result;
    }

    cmdif_result get_one(dc_conv_handle from, std::vector<part>& parts) const {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        std::optional<byte_vector> data;
        cmdif_result result = get(from, &object, &object_class);
        if (result == CMDIF_ATTACHMENT_NEXT &&
            (result = get_header(from, 3, &object)) == CMDIF_OK) {
            stream.clear();
            result = get_body(from, 3, consume);
            data = stream;
        }
        if (result == CMDIF_OK)
            parts.push_back({dc_obj_type_of_h(object)->code, test::items_of(object), data});
        dc_drop(&object);
        return result;
    }

    cmdif_result get_all(dc_conv_handle from, std::vector<part>& parts) const {
        cmdif_result result = CMDIF_OK;
        while (result == CMDIF_OK)
            result = get_one(from, parts);
        return result;
    }
};

const side client{cmdif_put_cmd_parameter, cmdif_put_parameter_attachment,
                  cmdif_get_result_parameter, cmdif_get_result_atmt_header,
                  cmdif_get_result_atmt_body};
const side server{cmdif_put_result_parameter,
                  [](auto to, auto number, auto header, auto provider) {
                      return cmdif_put_result_attachment(to, number, header, provider,
                                                         OS_NO_HANDLE);
                  },
                  cmdif_get_next_cmd_parameter, cmdif_get_cmd_attachment_header,
                  [](auto from, auto number, auto consumer) {
                      return cmdif_get_cmd_attachment_body(from, number, consumer, OS_NO_HANDLE);
                  }};

part object(std::size_t body_size) {
    return {blob, test::items_for_body(body_size)};
}

part attachment(std::size_t size) {
    return {1, from_hex("00 06 00 0a 01 'h'"), test::patterned(size)};
}

// Enough to need a confirmation, at which a sender hears of an abort.
const std::vector<part> many(30, object(4104));

// What the server does with a command.
enum command : int { echo = 1, abort_at_once, abort_after_reading, abort_in_results, hang };

cmdif_result answer(dc_conv_handle from, int code, cmdif_result result) {
    std::vector<part> parts;
    if (code == abort_at_once)
        return cmdif_server_abort_cmd(from, server_status, "at once");
    if (result == CMDIF_OK && (result = server.get_all(from, parts)) != CMDIF_END)
        return result;
    if (code == abort_after_reading)
        return cmdif_server_abort_cmd(from, server_status, std::string(200, 't').c_str());
    if (parts.empty())
        return cmdif_send_ack_result(from);
    if ((result = cmdif_start_result(from)) || (result = cmdif_put_alive_message(from)) ||
        (result = server.put_all(from, parts)))
        return result;
    if (code == hang)
        test::hear_parent();
    if (code == abort_in_results)
        return cmdif_server_abort_cmd(from, server_status, nullptr);
    return cmdif_commit_result(from);
}

// Serves one client, and tells the parent of each of its aborts.
void serve() {
    dc_conv_handle from = test::accept_client();
    for (cmdif_result result = CMDIF_OK; result < CMDIF_SYSTEM_ERROR;) {
        dc_obj_handle command = 0;
        std::int32_t group = 0, code = 0;
        result = cmdif_wait_next_cmd(from, &command, &group, &code);
        dc_drop(&command);
        if (result == CMDIF_OK || result == CMDIF_END)
            result = answer(from, code, result);
        qv_rc status = 0;
        cmdif_get_client_error(from, &status);
        if (result == CMDIF_PARTNER_ERROR || result == CMDIF_PARTNER_ABORTED)
            test::tell_parent(format("%d %x", result, status));
    }
    dc_conv_deallocate(&from, true);
    EXPECT_EQ(in_use(), 0);
}

class commands : public testing::Test {
protected:
    commands() {
        test::put_on_network();
        partner.emplace([] { serve(); });
        to = test::connect_to_server();
    }

    ~commands() override {
        dc_disconnect(&to);
        EXPECT_EQ(in_use(), 0);
        EXPECT_EQ(partner->wait(), exit_code);
    }

    cmdif_result send(int code, const std::vector<part>& parts) {
        cmdif_result result = CMDIF_OK;
        if ((result = cmdif_start_cmd(to, 0, code)) || (result = client.put_all(to, parts)))
            return result;
        return cmdif_commit_cmd(to);
    }

    cmdif_result run(int code, const std::vector<part>& parts) {
        results.clear();
        cmdif_result result = CMDIF_OK;
        if ((result = send(code, parts)) || (result = cmdif_wait_cmd_result(to)))
            return result;
        return client.get_all(to, results);
    }

    void expect_echo(const std::vector<part>& parts) {
        EXPECT_EQ(run(echo, parts), CMDIF_END);
        EXPECT_TRUE(results == parts);
    }

    std::optional<test::process> partner;
    int exit_code = 0;
    dc_conv_handle to = -1;
    std::vector<part> results;
};

TEST_F(commands, carry_objects_and_attachments_unchanged) {
    expect_echo({object(13), attachment(0), object(32512), attachment(4096), object(4105),
                 attachment(3'000'001)});
    expect_echo({});

    // Nested structures, and an attachment from one file to another.
    const test::open_file data("C:\\data", test::patterned(9000)), copy("C:\\copy");
    dc_obj_handle header = test::object_of(1, {});
    cmdif_start_cmd(to, 0, echo);
    cmdif_put_par_att_by_hand(to, 0, header, data);
    cmdif_start_structure(to, 7), cmdif_start_structure(to, 8);
    cmdif_end_structure(to), cmdif_end_structure(to);
    cmdif_commit_cmd(to);
    dc_drop(&header);
    ASSERT_EQ(cmdif_wait_cmd_result(to), CMDIF_OK);
    EXPECT_EQ(cmdif_get_result_atmt_header(to, 0, &header), CMDIF_OK);
    dc_drop(&header);
    EXPECT_EQ(cmdif::get_result_attachment_to_file(to, 0, copy), CMDIF_OK);
    EXPECT_EQ(copy.content(), data.content());
    EXPECT_EQ(cmdif_get_result_atmt_header(to, 0, &header), CMDIF_OBJECT_NEXT);
    EXPECT_EQ(client.get_all(to, results), CMDIF_END);
    const part end{57, from_hex("00 07 00 50 09 00 00")};
    const auto start = [](const std::string& tag) {
        return part{57, from_hex("00 07 00 50 09 00 01 00 07 00 51 09 00 " + tag)};
    };
    EXPECT_TRUE(results == std::vector({start("07"), start("08"), end, end}));
}

TEST_F(commands, leave_nothing_in_use_after_thousands) {
    for (int n = 0; n < 3000 && !HasFailure(); ++n) {
        if (n % 7 == 0)
            EXPECT_EQ(run(abort_in_results, {object(20)}), CMDIF_PARTNER_ABORTED);
        else
            expect_echo(std::vector<part>(n % 3, n % 2 ? object(20) : attachment(10)));
    }
}

TEST_F(commands, go_on_after_the_server_aborts_at_any_stage) {
    const struct {
        command code;
        std::vector<part> parts;
        cmdif_result result;
        std::string text;
    } cases[] = {
        {abort_at_once, many, 4, "at once"},
        {abort_at_once, {attachment(100'000)}, 4, "at once"},
        {abort_at_once, {object(20)}, 4, "at once"},
        {abort_at_once, {}, 5, "at once"},
        {abort_after_reading, many, 5, std::string(80, 't')},
        {abort_in_results, {object(20)}, 5, ""},
        {abort_in_results, many, 5, ""},
    };
    for (const auto& stage : cases) {
        SCOPED_TRACE(&stage - cases);
        const cmdif_result result = run(stage.code, stage.parts);
        EXPECT_EQ(result, stage.result);
        EXPECT_EQ(cmdif_qv_rc_from_cmd_error(to, result), server_status | 0x1000);
        EXPECT_EQ(cmdif_last_log_stamp(to), stage.text);
        expect_echo({object(5000)});
    }
}

TEST_F(commands, go_on_after_the_client_aborts_at_any_stage) {
    const auto fail_midway = [](void*, std::int32_t room) { return ++provided < 5 ? room : -1; };
    const std::pair<std::function<void()>, cmdif_result> stages[] = {
        {[&] { cmdif_start_cmd(to, 0, echo); }, 5},
        {[&] { cmdif_start_cmd(to, 0, echo), client.put_all(to, many); }, 5},
        {[&] {
             dc_obj_handle header = test::object_of(1, {});
             cmdif_start_cmd(to, 0, echo);
             provided = 0;
             EXPECT_EQ(cmdif_put_parameter_attachment(to, 0, header, fail_midway), 6);
             EXPECT_EQ(cmdif_last_system_error(), QV_RC(7, -1));
             dc_drop(&header);
         },
         5},
        {[&] { send(echo, {}); }, 5},
        {[&] { send(echo, {object(20)}); }, 5},
        {[&] { send(echo, {object(20)}), cmdif_wait_cmd_result(to); }, 4},
        {[&] { send(echo, many), cmdif_wait_cmd_result(to), client.get_one(to, results); }, 4},
        {[&] { send(echo, {attachment(100'000)}), cmdif_wait_cmd_result(to); }, 4},
    };
    qv_rc status = client_status;
    for (const auto& stage : stages) {
        SCOPED_TRACE(&stage - stages);
        stage.first();
        ASSERT_EQ(cmdif_client_abort_cmd(to, ++status), CMDIF_OK);
        expect_echo({object(5000)});
        ASSERT_EQ(partner->receive(), format("%d %x", stage.second, status | 0x1000));
    }
}

TEST_F(commands, fail_when_the_server_is_killed) {
    send(hang, {attachment(10)});
    ASSERT_EQ(cmdif_wait_cmd_result(to), CMDIF_OK);
    partner->kill();
    exit_code = test::killed;
    EXPECT_EQ(client.get_all(to, results), CMDIF_SYSTEM_ERROR);
    EXPECT_EQ(cmdif_qv_rc_from_cmd_error(to, 6), QV_RC(5, SES_DETAIL_CONNECTION_GONE));
    EXPECT_EQ(run(echo, {}), CMDIF_SYSTEM_ERROR);
}

TEST(served_commands, fail_when_the_client_is_killed) {
    test::put_on_network();
    test::process partner([] {
        const dc_conv_handle to = test::connect_to_server();
        dc_obj_handle object = test::object_of(blob, test::items_for_body(20));
        cmdif_start_cmd(to, 0, echo);
        cmdif_put_cmd_parameter(to, object);
        dc_conv_flush_output(to);
        test::hear_parent();
    });
    dc_conv_handle from = test::accept_client();
    dc_obj_handle command = 0, object = 0;
    std::int32_t group = 0, code = 0;
    const dc_ident* object_class = nullptr;
    ASSERT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
    EXPECT_EQ(cmdif_get_next_cmd_parameter(from, &object, &object_class), CMDIF_OK);
    dc_drop(&object);
    partner.kill();
    EXPECT_EQ(partner.wait(), test::killed);
    EXPECT_EQ(cmdif_get_next_cmd_parameter(from, &object, &object_class), CMDIF_SYSTEM_ERROR);
    EXPECT_EQ(cmdif_qv_rc_from_cmd_error(from, 6), QV_RC(5, SES_DETAIL_CONNECTION_GONE));
    EXPECT_EQ(cmdif_start_result(from), CMDIF_SYSTEM_ERROR);
    dc_drop(&command);
    dc_conv_deallocate(&from, true);
    EXPECT_EQ(in_use(), 0);
}

TEST(shared_libraries, serve_a_client_and_tell_its_error) {
    test::put_on_network();
    test::process partner({}, test::built("tests/cmdif/library_server"));
    EXPECT_EQ(cmdif_client_abort_cmd(test::connect_to_server(), client_status), CMDIF_OK);
    EXPECT_EQ(partner.finish(), "5 31069\n");
}

const std::string command_5 = " 00 16 00 31 81 00 00 00 00 07 00 41 09 00 02 00 07 00 42 09 00 05 ";
const std::string end_of_command = " 00 11 00 32 81 00 00 00 00 09 00 46 09 00 00 00 00 ";
const std::string result_5 =
    " 00 18 00 33 81 00 00 00 00 07 00 42 09 00 05 00 09 00 45 09 00 00 00 00 ";
const std::string end_of_result =
    " 00 17 00 34 81 00 00 00 00 09 00 46 09 00 00 00 00 00 06 00 47 03 00 ";
const std::string alive = " 00 08 00 3a 81 00 00 00 ";
const std::string empty_blob = " 00 08 00 37 81 00 00 00 ";

TEST(scripted_server, sees_the_command_and_is_heard_through_alive_messages) {
    auto& script = test::scripted_transport();
    test::script_connect_pdu();
    const dc_conv_handle to = test::connect_to_server();
    const std::string bare_attachment = "00 08 00 fd 80 20 00 00 00 08 00 fd 80 00 00 00";
    script.incoming = {from_hex(alive + alive + alive + result_5 + alive + empty_blob + alive +
                                alive + bare_attachment + alive + end_of_result + "80 00"),
                       from_hex(result_5 + end_of_result), from_hex("a0 00")};
    ASSERT_EQ(cmdif_send_pure_cmd(to, 2, 5), CMDIF_OK);
    EXPECT_EQ(script.sent.back(), from_hex(command_5 + end_of_command));

    std::vector<part> results;
    dc_obj_handle header = 0;
    EXPECT_EQ(cmdif_wait_cmd_result(to), CMDIF_OK);
    EXPECT_EQ(client.get_one(to, results), CMDIF_OK);
    EXPECT_EQ(cmdif_get_result_atmt_header(to, 0, &header), CMDIF_OK);
    EXPECT_EQ(cmdif_get_result_atmt_body(to, 0, consume), CMDIF_OK);
    EXPECT_EQ(client.get_one(to, results), CMDIF_END);

    cmdif_send_pure_cmd(to, 2, 6);
    EXPECT_EQ(cmdif_wait_cmd_result(to), CMDIF_SYSTEM_ERROR);
    EXPECT_EQ(cmdif_last_system_error(), 1);

    // A server may leave as soon as it has answered.
    EXPECT_EQ(client.get_one(to, results), CMDIF_END);
}

TEST(scripted_client, sees_the_result_and_few_alive_messages) {
    auto& script = test::scripted_transport();
    test::script_connect_pdu();
    const dc_conv_handle from = test::accept_client();
    script.incoming = {from_hex(empty_blob + command_5 + end_of_command + "80 00"),
                       from_hex("80 00")};
    script.sent.clear();
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    EXPECT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_SYSTEM_ERROR);
    ASSERT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_END);
    EXPECT_THAT(std::pair(group, code), testing::Pair(2, 5));
    cmdif_put_alive_message(from);
    cmdif_put_alive_message(from);
    cmdif_send_ack_result(from);
    EXPECT_THAT(script.sent,
                testing::ElementsAre(from_hex(alive), from_hex(result_5 + end_of_result)));
    EXPECT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_CONVERSATION_ENDED);
}

TEST(scripted_client, that_aborts_at_the_same_time_does_not_upset_the_next_command) {
    auto& script = test::scripted_transport();
    test::script_connect_pdu();
    const dc_conv_handle from = test::accept_client();
    script.incoming = {from_hex(command_5 + empty_blob), from_hex("90 08"),
                       from_hex(end_of_command), from_hex(command_5 + empty_blob)};
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    EXPECT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
    EXPECT_EQ(cmdif_server_abort_cmd(from, server_status, ""), CMDIF_SYSTEM_ERROR);
    EXPECT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
}

TEST(recorded_commands, are_replayed_from_the_file) {
    const std::vector<part> parts = {object(32512), attachment(10'000), object(13)};
    const test::open_file journal("C:\\journal");
    dc_conv_handle conversation = -1;
    dc_conv_with_files(0, false, journal, true, false, &conversation);
    cmdif_start_cmd(conversation, 1, 7);
    client.put_all(conversation, parts);
    cmdif_commit_cmd(conversation);
    cmdif_send_pure_cmd(conversation, 1, 8);
    dc_conv_deallocate(&conversation, false);

    const test::open_file copy("C:\\copy", journal.content());
    dc_conv_with_files(copy, true, 0, false, true, &conversation);
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    std::vector<part> replayed;
    EXPECT_EQ(cmdif_wait_next_cmd(conversation, &command, &group, &code), CMDIF_OK);
    EXPECT_EQ(server.get_all(conversation, replayed), CMDIF_END);
    EXPECT_TRUE(code == 7 && replayed == parts);
    EXPECT_EQ(cmdif_wait_next_cmd(conversation, &command, &group, &code), CMDIF_END);
    EXPECT_EQ(code, 8);
    EXPECT_EQ(cmdif_wait_next_cmd(conversation, &command, &group, &code), 7);
}

}  // namespace
}  // namespace qv
