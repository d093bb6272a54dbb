// Commands carried out on the local store: by the example server for a client, from its journal,
// and against what their grammars allow.
#include <gmock/gmock.h>

#include <map>

#include <quillmarsh/cmdif.h>
#include <quillmarsh/commo.h>
#include <quillmarsh/dc_store.h>

#include "base/text.h"
#include "support/commands.h"
#include "support/network.h"
#include "support/objects.h"
#include "support/store_commands.h"

namespace qv {
namespace {

using namespace test::store_commands;

// Makes a pair whose id is type 17 followed by `number`, copied behind the first two bytes. The
// same number gives the same id, which the tests use to provoke a duplicate. The caller owns the
// object until it passes it on.
dc_obj_handle pair_of(std::uint32_t number, const std::string& text) {
    dc_object_id id = dc_type_id(17);
    std::memcpy(id.bytes + 2, &number, sizeof number);
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&pair, &object), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &pair_id, &id, sizeof id), DC_OK);
    EXPECT_EQ(dc_put_attr(object, &pair_text, text.data(), int32_t(text.size())), DC_OK);
    return object;
}

// Makes an object with 4-byte values. An empty list gives one without attributes, which the
// grammar test needs.
dc_obj_handle numbered(const dc_ident& object_class,
                       std::initializer_list<std::pair<const dc_ident*, std::uint32_t>> values) {
    dc_obj_handle object = 0;
    EXPECT_EQ(dc_create(&object_class, &object), DC_OK);
    for (const auto& [attribute, value] : values)
        EXPECT_EQ(dc_put_attr(object, attribute, &value, 4), DC_OK);
    return object;
}

std::string text_of(dc_obj_handle object) {
    // Zeroed and one byte longer than the length offered, so the text is terminated however long
    // it is.
    char text[80] = {};
    int32_t length = sizeof text - 1;
    dc_get_attr(object, &pair_text, text, &length);
    return text;
}

// The ids of a STORE RESULT, in order.
std::vector<dc_object_id> ids_of(dc_obj_handle result) {
    std::uint8_t items[512];
    int32_t length = sizeof items;
    EXPECT_EQ(dc_get_obj_data(result, items, &length), DC_OK);
    std::vector<dc_object_id> listed;
    // Each item starts with two bytes of size and two of code, high byte first, and one more byte
    // before the data. The size counts that header too: 00 0d moves on by 13, of which 5 are
    // header. A tail shorter than a header ends the walk.
    for (int32_t at = 0; at + 5 <= length;) {
        const int32_t size = items[at] << 8 | items[at + 1];
        // Items with other codes are passed over.
        if ((items[at + 2] << 8 | items[at + 3]) == object_id.code) {
            dc_object_id id{};
            dc_id_from_bytes(&id, items + at + 5, DC_ID_SIZE);
            listed.push_back(dc_id_expanded(id));
        }
        at += size;
    }
    return listed;
}

// Sends a command and collects what comes back: the result objects, or the server's abort.
struct answer {
    cmdif_result result = CMDIF_OK;
    qv_rc status = 0;
    // Owned by whoever holds the answer, until drop_all.
    std::vector<dc_obj_handle> objects;
};

// Sends one command of group 3 and reads its whole answer. With `criterion`, the first parameter
// stays outside and the others are wrapped in a structure, as a select needs; there must then be
// at least two.
answer send(dc_conv_handle to, std::int32_t code, const std::vector<dc_obj_handle>& parameters,
            bool criterion = false) {
    EXPECT_EQ(cmdif_start_cmd(to, 3, code), CMDIF_OK);
    for (std::size_t at = 0; at < parameters.size(); ++at) {
        if (criterion && at == 1) {
            EXPECT_EQ(cmdif_start_structure(to, 1), CMDIF_OK);
        }
        EXPECT_EQ(cmdif_put_cmd_parameter(to, parameters[at]), CMDIF_OK);
    }
    if (criterion) {
        EXPECT_EQ(cmdif_end_structure(to), CMDIF_OK);
    }
    EXPECT_EQ(cmdif_commit_cmd(to), CMDIF_OK);
    // The handles are used up here, also when the server refuses the command. A caller that wants
    // to send the same object again has to make a new one.
    for (dc_obj_handle object : parameters)
        dc_drop(&object);
    answer got;
    got.result = cmdif_wait_cmd_result(to);
    // Reads on until something other than CMDIF_OK comes. A complete answer ends with CMDIF_END,
    // so that is success, and one that carries no objects has it too.
    while (got.result == CMDIF_OK) {
        dc_obj_handle object = 0;
        const dc_ident* object_class = nullptr;
        got.result = cmdif_get_result_parameter(to, &object, &object_class);
        if (got.result == CMDIF_OK)
            got.objects.push_back(object);
    }
    // Only these two results bring a status from the server; for all others it stays 0.
    if (got.result == CMDIF_PARTNER_ERROR || got.result == CMDIF_PARTNER_ABORTED)
        cmdif_get_server_error(to, &got.status);
    return got;
}

void drop_all(answer& got) {
    for (dc_obj_handle& object : got.objects)
        dc_drop(&object);
}

// Every pair in the current store, by its id.
std::map<std::string, std::string> pairs_in_store() {
    std::map<std::string, std::string> all;
    dc_obj_handle query = 0;
    dc_set_handle set = 0;
    // The query object gets no attributes, so nothing narrows the selection down.
    EXPECT_EQ(dc_create(&pair, &query), DC_OK);
    EXPECT_EQ(dc_exe_make_cmd(query, DC_MODE_SELECT), DC_OK);
    EXPECT_EQ(dc_set_select_context(nullptr, 0, &set), DC_OK);
    // The query and the fetches that follow share one reading transaction, so they see the same
    // state of the store.
    EXPECT_EQ(dc_start_reading(), DC_OK);
    EXPECT_EQ(dc_execute_cmd(query, nullptr, nullptr), DC_OK);
    dc_object_id id = dc_null_id();
    // The end of the set may show as a null id as well as an error code.
    while (dc_set_get_next(set, &id, nullptr) == DC_OK && id.length != 0) {
        dc_obj_handle object = 0;
        EXPECT_EQ(dc_fetch(&object, id), DC_OK);
        char text[DC_ID_TEXT_SIZE];
        dc_id_to_hex(dc_id_of(object), text, sizeof text);
        all[text] = text_of(object);
        dc_drop(&object);
    }
    dc_end_reading();
    dc_drop(&query);
    // The set takes up a slot until it is deleted; several tests check that no slot is left in
    // use.
    dc_set_delete(&set);
    return all;
}

// Opens a store in C:/db and makes it the current one for as long as the object lives. The number
// tells stores in the same folder apart: 0x41 is the one served, 0x42 the one for the replay.
struct local_store {
    dcst_descriptor descriptor{};
    dcst_handle handle{};
    // With `create` false the store must exist already, as when a test looks at what a server
    // process left there.
    explicit local_store(std::uint32_t number, bool create = true) {
        dc_init();
        OS_create_dir("C:/db");
        dcst_define(&descriptor, number, "C:/db/", nullptr, "C:/db/", 1024, 0);
        if (create) {
            EXPECT_EQ(dcst_create(&handle, &descriptor), 0);
        }
        EXPECT_EQ(dcst_open(&handle, &descriptor), 0);
        dc_use_store(&handle);
        dc_enable_index_entries(&handle);
    }
    ~local_store() { dcst_close_last(&handle); }
};

// The code of the last system error after a journal file operation failed.
constexpr std::int32_t journal_failure = 3;

// The application function that objects to nothing: 0 lets the object through.
int32_t allow(int32_t, dc_obj_handle*, qv_rc*) {
    return 0;
}

TEST(store_server, serves_a_client_and_its_journal_gives_the_same_objects_again) {
    test::put_on_network();
    test::process server({}, test::built("tests/cmdif/store_server"));
    dc_conv_handle to = test::connect_to_server(store_service);

    // Three objects in one command are answered by a single result object that lists three ids.
    // They are in the order of the parameters, so made[1] belongs to "two".
    answer stored = send(to, 1, {pair_of(1, "one"), pair_of(2, "two"), pair_of(3, "three")});
    ASSERT_EQ(stored.result, CMDIF_END);
    ASSERT_EQ(stored.objects.size(), 1u);
    const std::vector<dc_object_id> made = ids_of(stored.objects[0]);
    ASSERT_EQ(made.size(), 3u);
    drop_all(stored);

    dc_obj_handle asked = numbered(fetch_parameter, {{&retrieve_value, 1}});
    ASSERT_EQ(dc_put_attr(asked, &object_id, &made[1], sizeof made[1]), DC_OK);
    answer retrieved = send(to, 4, {asked});
    ASSERT_EQ(retrieved.objects.size(), 1u);
    EXPECT_EQ(text_of(retrieved.objects[0]), "two");
    drop_all(retrieved);

    dc_obj_handle changed = pair_of(2, "deux");
    // The new content carries the id that the store gave to "two", so the command replaces that
    // object instead of adding one.
    ASSERT_EQ(dc_put_id(changed, made[1]), DC_OK);
    EXPECT_EQ(send(to, 2, {changed}).result, CMDIF_END);

    dc_obj_handle criterion = 0;
    ASSERT_EQ(dc_create(&pair, &criterion), DC_OK);
    // Each operator follows the value it applies to, so the order of these four puts matters.
    // Together they read: begins with "d", or equals "one". That fits "deux" and "one" but not
    // "three", and "two" is no longer there.
    ASSERT_EQ(dc_put_attr(criterion, &pair_text, "d", 1), DC_OK);
    const std::uint32_t begins = DC_SELECT_OPERATOR(DC_SELECT_BEGINS_WITH, DC_SELECT_OR);
    const std::uint32_t equal = DC_SELECT_OPERATOR(DC_SELECT_EQUAL, 0);
    ASSERT_EQ(dc_put_attr(criterion, &operator_item, &begins, 4), DC_OK);
    ASSERT_EQ(dc_put_attr(criterion, &pair_text, "one", 3), DC_OK);
    ASSERT_EQ(dc_put_attr(criterion, &operator_item, &equal, 4), DC_OK);
    const dc_obj_handle header =
        numbered(search_header, {{&maximum_hits, 10}, {&time_limit, 0xFFFF}, {&search_flags, 0}});
    answer selected = send(to, 5, {header, criterion}, true);
    EXPECT_EQ(selected.result, CMDIF_END) << std::hex << selected.status;
    std::vector<std::string> texts;
    for (dc_obj_handle object : selected.objects)
        texts.push_back(text_of(object));
    // The order of hits is not part of the promise.
    EXPECT_THAT(texts, testing::UnorderedElementsAre("one", "deux"));
    drop_all(selected);

    dc_obj_handle gone = 0;
    ASSERT_EQ(dc_create(&id_parameter, &gone), DC_OK);
    ASSERT_EQ(dc_put_attr(gone, &object_id, &made[2], sizeof made[2]), DC_OK);
    EXPECT_EQ(send(to, 3, {gone}).result, CMDIF_END);

    // Refusals, which change nothing.
    answer twice = send(to, 1, {pair_of(1, "one")});
    EXPECT_EQ(twice.result, CMDIF_PARTNER_ERROR);
    EXPECT_EQ(twice.status, qv_rc(QV_RC_FROM_PARTNER) | qv_rc(CMDIF_RC_OBJECT_EXISTS));
    // The first delete used up the handle, so the same request is built again. Now the id is no
    // longer in the store.
    ASSERT_EQ(dc_create(&id_parameter, &gone), DC_OK);
    ASSERT_EQ(dc_put_attr(gone, &object_id, &made[2], sizeof made[2]), DC_OK);
    EXPECT_EQ(send(to, 3, {gone}).status, qv_rc(QV_RC_FROM_PARTNER) | qv_rc(CMDIF_RC_NO_OBJECT));
    std::vector<dc_obj_handle> eleven;
    // Numbers 10 to 20 are all new, so it is the count of eleven that the grammar refuses, not a
    // duplicate.
    for (std::uint32_t n = 10; n < 21; ++n)
        eleven.push_back(pair_of(n, "many"));
    EXPECT_EQ(send(to, 1, eleven).status, qv_rc(QV_RC_FROM_PARTNER) | qv_rc(CMDIF_RC_GRAMMAR));

    // The server finishes once its client has left, and only then is its store free to be opened
    // here.
    dc_disconnect(&to);
    ASSERT_EQ(server.wait(), 0);
    EXPECT_EQ(test::objects_in_use(), 0);

    std::map<std::string, std::string> served;
    {
        // The block closes this store before the one for the replay is opened.
        local_store original(0x41, false);
        served = pairs_in_store();
    }
    // Three were stored and one deleted; the refused commands added nothing.
    EXPECT_EQ(served.size(), 2u);
    // Like the store, the journal holds every object.
    EXPECT_EQ(std::filesystem::status(test::this_machine().host("C:/db/journal")).permissions(),
              std::filesystem::perms(0600));

    // The journal, replayed into an empty store.
    local_store replayed(0x42);
    // Until now only the server process had the command table; the replay runs the commands here.
    cmdif_init_cmd_defs(3, commands);
    os_handle journal = 0;
    ASSERT_EQ(OS_open_file("C:/db/journal", &journal, OS_OPEN_READ_ONLY, 0, 0), OS_OK);
    dc_conv_handle from = -1;
    // The journal takes the place of a client: the conversation reads its commands from the file
    // and has nowhere to send answers.
    ASSERT_EQ(dc_conv_with_files(journal, 1, 0, 0, 1, &from), DC_OK);
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    int commands_run = 0;
    while (cmdif_wait_next_cmd(from, &command, &group, &code) == CMDIF_OK) {
        // The command object is not needed for the execution, which reads the parameters from the
        // conversation itself.
        dc_drop(&command);
        // No journal is named, so the replay is not recorded a second time.
        cmdif_execute_cmd(from, 1, 0, 0, nullptr, allow, 0);
        ++commands_run;
    }
    dc_conv_deallocate(&from, 1);
    OS_close_file(journal);
    // The client had five commands carried out: store, retrieve, replace, select and delete. The
    // bound leaves room for refused ones in the journal.
    EXPECT_GE(commands_run, 5);
    // The keys are the ids as text, so the replay must give the objects the same ids as well as
    // the same content.
    EXPECT_EQ(pairs_in_store(), served);
}

// The two example programs, as the documents show them started: each a process on one machine.
TEST(store_server, answers_the_example_client) {
    test::put_on_network();
    test::process server({}, test::built("tests/cmdif/store_server"));
    test::process client({.environment = {"QV_CLOCK_RATE=20"}},
                         test::built("tests/cmdif/store_client"));
    // The client's output follows the same course as the test above, from the three stores to the
    // refused duplicate.
    EXPECT_EQ(client.finish(), "stored one\n"
                               "stored two\n"
                               "stored three\n"
                               "retrieved two\n"
                               "replaced two\n"
                               "selected one\n"
                               "selected deux\n"
                               "deleted three\n"
                               "refused one again: 0x106a\n");
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(server.wait(), 0);
}

// Commands written to a file, for the executor to read as a server reads them from a client.
struct recorded {
    test::open_file file{"C:\\commands"};
    dc_conv_handle writer = -1;

    recorded() { dc_conv_with_files(0, 0, file, 1, 0, &writer); }

    // Lays a command out as `send` does, but reads no answer, as there is no partner. The objects
    // are dropped here too.
    void add(std::int32_t code, const std::vector<dc_obj_handle>& parameters,
             bool criterion = false) {
        cmdif_start_cmd(writer, 3, code);
        for (std::size_t at = 0; at < parameters.size(); ++at) {
            if (criterion && at == 1)
                cmdif_start_structure(writer, 1);
            cmdif_put_cmd_parameter(writer, parameters[at]);
            dc_drop(const_cast<dc_obj_handle*>(&parameters[at]));
        }
        if (criterion)
            cmdif_end_structure(writer);
        cmdif_commit_cmd(writer);
    }

    // Each command's status, and the last system error of each that failed.
    std::vector<std::pair<cmdif_result, qv_rc>>
    execute(int apply, cmdif_application_fn application = allow, const char* journal = nullptr) {
        // The writer is closed before the content is taken, so the copy holds all of its output.
        // Nothing can be added after this, and a recording is executed once.
        dc_conv_deallocate(&writer, 0);
        // The copy is opened anew, so reading starts at its first command.
        const test::open_file copy("C:\\copy", file.content());
        dc_conv_handle from = -1;
        dc_conv_with_files(copy, 1, 0, 0, 1, &from);
        std::vector<std::pair<cmdif_result, qv_rc>> outcomes;
        dc_obj_handle command = 0;
        std::int32_t group = 0, code = 0;
        while (cmdif_wait_next_cmd(from, &command, &group, &code) == CMDIF_OK) {
            dc_drop(&command);
            const cmdif_result result =
                cmdif_execute_cmd(from, apply, 0, journal != nullptr, journal, application, 0);
            // Fetched at once, before the next command can set another error.
            outcomes.emplace_back(result, result == CMDIF_OK ? 0 : cmdif_last_system_error());
        }
        dc_conv_deallocate(&from, 1);
        return outcomes;
    }
};

// Gives each test an empty store of its own and registers the commands again, because the registry
// test puts other tables in their place.
struct executor : testing::Test {
    void SetUp() override { cmdif_init_cmd_defs(3, commands); }
    local_store store{0x41};
};

// A command that fails is left unread, so each has a file of its own.
TEST_F(executor, refuses_what_the_grammar_does_not_allow_and_keeps_nothing_of_it) {
    const auto outcome_of = [](std::int32_t code, std::vector<dc_obj_handle> parameters,
                               const char* journal = nullptr) {
        recorded file;
        file.add(code, parameters);
        return file.execute(1, allow, journal);
    };
    using outcomes = std::vector<std::pair<cmdif_result, qv_rc>>;
    // The pair is valid by itself and only the second parameter breaks the grammar, so the command
    // must also take back what it had already done with the first.
    EXPECT_EQ(outcome_of(1, {pair_of(1, "kept?"), numbered(id_parameter, {})}),
              (outcomes{{CMDIF_SYSTEM_ERROR, CMDIF_RC_GRAMMAR}}));
    EXPECT_EQ(outcome_of(6, {pair_of(2, "unsupported")}), (outcomes{{CMDIF_SYSTEM_ERROR, 16}}));
    const dc_obj_handle header =
        numbered(search_header, {{&maximum_hits, 10}, {&time_limit, 0xFFFF}, {&search_flags, 0}});
    // A select that has a header but no criterion.
    EXPECT_EQ(outcome_of(5, {header}), (outcomes{{CMDIF_SYSTEM_ERROR, CMDIF_RC_GRAMMAR}}));
    dc_obj_handle missing = 0;
    ASSERT_EQ(dc_create(&id_parameter, &missing), DC_OK);
    const dc_object_id none = dc_id_from_hex("0027000000990000");
    ASSERT_EQ(dc_put_attr(missing, &object_id, &none, sizeof none), DC_OK);
    EXPECT_EQ(outcome_of(3, {missing}), (outcomes{{CMDIF_SYSTEM_ERROR, CMDIF_RC_NO_OBJECT}}));
    // A retrieve of an object that is not there, or of a class that no rule knows.
    for (const char* id : {"0027000000990000", "7777000000010000"}) {
        const dc_object_id wanted = dc_id_from_hex(id);
        dc_obj_handle fetch = numbered(fetch_parameter, {{&retrieve_value, 0}});
        ASSERT_EQ(dc_put_attr(fetch, &object_id, &wanted, sizeof wanted), DC_OK);
        EXPECT_EQ(outcome_of(4, {fetch}), (outcomes{{CMDIF_SYSTEM_ERROR, CMDIF_RC_NO_OBJECT}}))
            << id;
    }
    // This id is missing from the store too, yet the error is the grammar's: a request without its
    // value is refused before the object is looked for.
    dc_obj_handle no_value = 0;
    ASSERT_EQ(dc_create(&fetch_parameter, &no_value), DC_OK);
    ASSERT_EQ(dc_put_attr(no_value, &object_id, &none, sizeof none), DC_OK);
    EXPECT_EQ(outcome_of(4, {no_value}), (outcomes{{CMDIF_SYSTEM_ERROR, CMDIF_RC_GRAMMAR}}));
    // A journal that cannot be opened keeps the command from being carried out.
    EXPECT_EQ(outcome_of(1, {pair_of(3, "unjournalled")}, "C:/no/journal"),
              (outcomes{{CMDIF_SYSTEM_ERROR, QV_RC(journal_failure, OS_ERR_PATH_NOT_FOUND)}}));

    // Covers "kept?" and "unjournalled" as well, whose commands failed for reasons outside those
    // objects.
    EXPECT_TRUE(pairs_in_store().empty());
    // No transaction was left open.
    EXPECT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    // Failed commands must give back their sets and objects just as successful ones do.
    EXPECT_EQ(dc_set_used_slots(), 0);
    EXPECT_EQ(test::objects_in_use(), 0);
}

TEST_F(executor, reads_but_applies_nothing_without_the_apply_flag) {
    recorded file;
    file.add(1, {pair_of(1, "one"), pair_of(2, "two")});
    // The command counts as carried out, with one outcome for both of its objects, although
    // neither is stored.
    EXPECT_THAT(file.execute(0), testing::ElementsAre(testing::Pair(CMDIF_OK, 0)));
    EXPECT_TRUE(pairs_in_store().empty());
}

// Refuses every object; one whose text is "expected" without a log entry.
int32_t refuse(int32_t, dc_obj_handle* object, qv_rc* error) {
    // The request to stay silent holds for the current command only, so it is made again for each
    // object that needs it.
    if (text_of(*object) == "expected")
        cmdexe_do_not_log();
    *error = 0x770005;
    return 2;
}

TEST_F(executor, logs_a_refusal_unless_the_application_expected_it_for_that_command) {
    using outcomes = std::vector<std::pair<cmdif_result, qv_rc>>;
    // The expected refusal comes first. If its silence lasted beyond its own command, the entry
    // for the second would be missing below.
    for (const char* text : {"expected", "unexpected"}) {
        recorded file;
        file.add(1, {pair_of(1, text)});
        EXPECT_EQ(file.execute(1, refuse), (outcomes{{CMDIF_SYSTEM_ERROR, 0x770005}})) << text;
    }
    log_write("", 0);
    const std::string log = test::this_machine().read("C:/qv.log");
    std::vector<std::string> tags;
    // Collected tag by tag, not by place in the log. One of each means a single entry; two logged
    // refusals would give four.
    for (const char* tag : {"sobj", "dst"})
        for (std::size_t at = log.find(tag); at != std::string::npos; at = log.find(tag, at + 1))
            tags.emplace_back(tag);
    EXPECT_EQ(tags, (std::vector<std::string>{"sobj", "dst"})) << log;
    // The status of the entry is the last system error, whole.
    EXPECT_THAT(log, testing::HasSubstr("\nsobj, mst=5, dts=0x77/119\n"));
    EXPECT_TRUE(pairs_in_store().empty());
}

TEST_F(executor, refuses_a_select_with_more_hits_than_allowed_before_it_answers) {
    recorded file;
    // The select further down in the same file finds these three, one more than its header allows.
    file.add(1, {pair_of(1, "a1"), pair_of(2, "a2"), pair_of(3, "a3")});
    dc_obj_handle criterion = 0;
    ASSERT_EQ(dc_create(&pair, &criterion), DC_OK);
    ASSERT_EQ(dc_put_attr(criterion, &pair_text, "a", 1), DC_OK);
    const std::uint32_t begins = DC_SELECT_OPERATOR(DC_SELECT_BEGINS_WITH, 0);
    ASSERT_EQ(dc_put_attr(criterion, &operator_item, &begins, 4), DC_OK);
    const dc_obj_handle header =
        numbered(search_header, {{&maximum_hits, 2}, {&time_limit, 0xFFFF}, {&search_flags, 0}});
    file.add(5, {header, criterion}, true);
    EXPECT_THAT(file.execute(1),
                testing::ElementsAre(testing::Pair(CMDIF_OK, 0),
                                     testing::Pair(CMDIF_SYSTEM_ERROR, CMDIF_RC_TOO_MANY_HITS)));
    // The set of hits is released although the select was refused.
    EXPECT_EQ(dc_set_used_slots(), 0);
}

// Sends a hit only for the answer 0: 1 and any answer below it pass over the hit, 2 and above stop.
int32_t by_text(int32_t, dc_obj_handle* object, qv_rc* error) {
    // The error is set for every object, but it only counts when the answer stops the command, as
    // for "b-stop".
    const std::string text = text_of(*object);
    *error = 0x440005;
    return text == "b-one" ? 1 : text == "b-minus" ? -1 : text == "b-stop" ? 2 : 0;
}

TEST_F(executor, sends_a_select_hit_only_when_the_application_answers_0) {
    test::put_on_network();
    // Stores pairs directly in a transaction of its own, without a command. The objects go over to
    // the store, as the count of objects at the end of the test confirms.
    const auto store_pairs =
        [](std::initializer_list<std::pair<std::uint32_t, const char*>> pairs) {
            ASSERT_EQ(dc_start_writing(0), DC_OK);
            for (const auto& [number, text] : pairs) {
                dc_object_id id = dc_null_id();
                ASSERT_EQ(dc_store_obj(pair_of(number, text), 0, &id, nullptr, nullptr), DC_OK);
            }
            ASSERT_EQ(dc_commit(), DC_OK);
        };
    store_pairs({{1, "b-send"}, {2, "b-one"}, {3, "b-minus"}});
    // Runs in the client process. It sends the same select twice over one connection and reports
    // each answer as a line: the result, the status in hexadecimal if there is one, then the texts
    // of the hits.
    const auto select_texts = [] {
        dc_conv_handle to = test::connect_to_server();
        for (int round = 0; round < 2; ++round) {
            dc_obj_handle criterion = 0;
            EXPECT_EQ(dc_create(&pair, &criterion), DC_OK);
            EXPECT_EQ(dc_put_attr(criterion, &pair_text, "b", 1), DC_OK);
            const std::uint32_t begins = DC_SELECT_OPERATOR(DC_SELECT_BEGINS_WITH, 0);
            EXPECT_EQ(dc_put_attr(criterion, &operator_item, &begins, 4), DC_OK);
            const dc_obj_handle header = numbered(
                search_header, {{&maximum_hits, 10}, {&time_limit, 0xFFFF}, {&search_flags, 0}});
            answer got = send(to, 5, {header, criterion}, true);
            std::string line = format("%d", got.result);
            if (got.status != 0)
                line += format(" %x", got.status);
            for (dc_obj_handle object : got.objects)
                line += " " + text_of(object);
            drop_all(got);
            test::tell_parent(line);
        }
        dc_disconnect(&to);
    };
    // The roles are turned round here: the child is the client, and the test itself plays the
    // server, so that it can pass its own application function.
    test::process client(select_texts);
    const dc_conv_handle from = test::accept_client();
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    ASSERT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
    dc_drop(&command);
    // The third argument is 1 here, where a client waits for the answer, and 0 where commands come
    // from a file.
    EXPECT_EQ(cmdif_execute_cmd(from, 1, 1, 0, nullptr, by_text, 0), CMDIF_OK);
    // The client reads past the end of the result once the turn comes back with the next command.
    ASSERT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
    dc_drop(&command);
    // All three pairs begin with "b", but only the one answered with 0 arrives; passing over the
    // other two is no error.
    EXPECT_EQ(client.receive(), format("%d b-send", CMDIF_END));

    // A hit that the application stops ends the select with its error.
    store_pairs({{4, "b-stop"}});
    EXPECT_EQ(cmdif_execute_cmd(from, 1, 1, 0, nullptr, by_text, 0), CMDIF_SYSTEM_ERROR);
    EXPECT_EQ(cmdif_last_system_error(), qv_rc(0x440005));
    // The failed command has not told the client anything final yet. The abort does, and it
    // carries the application's error.
    EXPECT_EQ(cmdif_server_abort_cmd(from, cmdif_last_system_error(), nullptr), CMDIF_OK);
    // The client leaves once it has read the abort.
    EXPECT_NE(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
    // The client sees 0x440005 with the bit 0x1000 added, which marks an error as the partner's.
    // Only the start is compared, since hits sent before the stop may follow it.
    EXPECT_THAT(client.receive(),
                testing::StartsWith(format("%d %x", CMDIF_PARTNER_ABORTED, 0x441005)));
    EXPECT_EQ(client.wait(), 0);
    // Deallocating needs a handle it can change, and `from` is const.
    dc_conv_handle gone = from;
    dc_conv_deallocate(&gone, 1);
    EXPECT_EQ(dc_set_used_slots(), 0);
    EXPECT_EQ(test::objects_in_use(), 0);
}

// The client gets as far as the header and an open structure, and dies before it has sent a
// criterion or the commit.
TEST_F(executor, leaves_nothing_behind_when_the_client_vanishes_in_mid_command) {
    test::put_on_network();
    test::process client([] {
        dc_conv_handle to = test::connect_to_server();
        EXPECT_EQ(cmdif_start_cmd(to, 3, 5), CMDIF_OK);
        const dc_obj_handle header = numbered(
            search_header, {{&maximum_hits, 10}, {&time_limit, 0xFFFF}, {&search_flags, 0}});
        EXPECT_EQ(cmdif_put_cmd_parameter(to, header), CMDIF_OK);
        EXPECT_EQ(cmdif_start_structure(to, 1), CMDIF_OK);
        // Without a commit the output could stay in the client's buffer, so it is pushed out by
        // hand before the parent is told.
        EXPECT_EQ(dc_conv_flush_output(to), DC_OK);
        test::tell_parent("sent");
        test::hear_parent();
    });
    const dc_conv_handle from = test::accept_client();
    // Waiting for this puts the incomplete command on its way before the client is killed.
    ASSERT_EQ(client.receive(), "sent");
    dc_obj_handle command = 0;
    std::int32_t group = 0, code = 0;
    ASSERT_EQ(cmdif_wait_next_cmd(from, &command, &group, &code), CMDIF_OK);
    dc_drop(&command);
    client.kill();
    // The start of the command could still be read above; the execution is what runs into the
    // missing rest.
    EXPECT_EQ(cmdif_execute_cmd(from, 1, 1, 0, nullptr, allow, 0), CMDIF_SYSTEM_ERROR);
    dc_conv_handle gone = from;
    dc_conv_deallocate(&gone, 1);
    EXPECT_EQ(dcst_clean_cache(&store.handle, 1), 0);
    EXPECT_EQ(dc_set_used_slots(), 0);
    EXPECT_EQ(test::objects_in_use(), 0);
    // Passes if the folder was never made, and otherwise only if it is empty.
    EXPECT_TRUE(!test::this_machine().exists("C:\\tq") ||
                test::this_machine().list("C:\\tq").empty());
}

TEST(command_registry, finds_the_class_of_a_registered_command) {
    // An empty row ends the table. Command 9 has class 0, so 0 is a real class and cannot stand
    // for an unknown command.
    const cmdif_cmd_def rows[] = {{5, 4, nullptr, nullptr}, {9, 0, nullptr, nullptr}, {}};
    cmdif_init_cmd_defs(3, rows);
    cmdif_init_cmd_defs(6, commands);
    EXPECT_EQ(cmd_class_of(3, 5), 4);
    EXPECT_EQ(cmd_class_of(3, 9), 0);
    EXPECT_EQ(cmd_class_of(3, 7), CMDIF_CLASS_UNDEFINED);
    EXPECT_EQ(cmd_class_of(1, 5), CMDIF_CLASS_UNDEFINED);
    // Passing a table for group 6 does not make its commands known.
    EXPECT_EQ(cmd_class_of(6, 1), CMDIF_CLASS_UNDEFINED);
    // A new table for a group replaces the earlier one. This also puts the real commands back for
    // whatever runs next in this process.
    cmdif_init_cmd_defs(3, commands);
    EXPECT_EQ(cmd_class_of(3, 5), CMDIF_CLASS_SELECT);
}

TEST(tracked_lists, delete_at_each_place_and_free_every_block) {
    const struct {
        int deleted;  // 0, 1 or 2 of three nodes
        // The state expected afterwards, as indexes into the three nodes. The cursor moves to the
        // node behind the deleted one: deleting node 1 leaves it on 2. Deleting the last node has
        // none behind it, so the cursor falls back to 1.
        int first, last, cursor;
    } cases[] = {{0, 1, 2, 1}, {1, 0, 2, 2}, {2, 0, 1, 1}};
    for (const auto& c : cases) {
        cmdif_list list{};
        std::vector<cmdif_list_node*> nodes;
        for (int n = 0; n < 3; ++n) {
            // Allocating makes the new node the cursor, so its data can be filled in; list_append
            // then links it into the list.
            ASSERT_EQ(list_alloc(&list, 4), 1);
            *static_cast<int*>(list.cursor->data) = n;
            nodes.push_back(list.cursor);
            list_append(&list);
        }
        // Filling the list left the cursor on the last node, so it goes back to the start before
        // it is moved to the node to delete.
        list_first(&list);
        for (int n = 0; n < c.deleted; ++n)
            list_next(&list);
        EXPECT_EQ(list_delete(&list), nodes[std::size_t(c.cursor)]);
        EXPECT_EQ(list.first, nodes[std::size_t(c.first)]);
        EXPECT_EQ(list.last, nodes[std::size_t(c.last)]);
        EXPECT_EQ(list.count, 2);
        list_free(&list);
        EXPECT_EQ(list.first, nullptr);
    }

    cmdif_list single{};
    ASSERT_EQ(list_alloc(&single, 8), 1);
    list_append(&single);
    // Deleting the only node leaves no cursor to return, and moving on in the empty list gives
    // null as well.
    EXPECT_EQ(list_delete(&single), nullptr);
    EXPECT_EQ(single.first, nullptr);
    EXPECT_EQ(single.count, 0);
    EXPECT_EQ(list_next(&single), nullptr);

    void* const blocks[] = {qv_malloc(10), qv_malloc(20), qv_malloc(30)};
    qv_free_block(blocks[1]);
    qv_free_block(blocks[1]);  // no longer in the chain
    // The last byte of the third block is zero without having been written: blocks come zeroed,
    // and freeing the one before it did not touch this one.
    EXPECT_EQ(static_cast<char*>(blocks[2])[29], 0);
    // Frees the first and third blocks, which are still in the chain.
    qv_free_all();
}

}  // namespace
}  // namespace qv
