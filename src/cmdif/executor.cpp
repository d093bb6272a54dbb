// Commands of the generic store classes, carried out on the local store by their grammars.
#include <ctime>
#include <utility>

#include <quillmarsh/commo.h>
#include <quillmarsh/dc_store.h>

#include "base/status.h"
#include "cmdif/protocol_objects.h"
#include "cmdif/registry.h"
#include "dc/object/objects.h"
#include "obj/names.h"
#include "objid/id_format.h"
#include "platform/file.h"

namespace qv::cmdif {
namespace {

// Negative, because too_many_hits takes any value below zero as no limit.
constexpr std::int32_t no_limit = -1;
// How a select's header spells "no limit"; limit_of turns it into no_limit.
constexpr std::int32_t unsigned_no_limit = 0xFFFF;
constexpr std::int32_t out_of_memory = 13;
constexpr std::int32_t not_supported = 16;
constexpr std::int32_t file_failure_module = 3;

// What a select keeps across its steps. It sits in run because send_hit gets no context of its own
// from dc_set_inspect, and because cmdif_execute_cmd must find the criteria and the set after a
// failure.
struct select_fields {
    std::int32_t maximum_hits = 0, time_limit = 0;
    std::time_t started = 0;
    const cmdif_grammar_node* result_nodes = nullptr;
    cmdif_list criteria{};
    dc_set_handle result = 0;
    // Set by send_hit when it stops with run.status filled in, so that run_select returns that
    // status and not the outcome of dc_set_inspect.
    bool hit_failed = false;
};

// One command at a time.
struct executor_state {
    dc_conv_handle conversation = 0;
    // Without apply, parameters are read and checked against the grammar, but store, replace and
    // delete change nothing. With per_object, each object that is stored, replaced or deleted gets
    // its own transaction; otherwise one spans the command.
    bool apply = false, send_results = false, journal = false, per_object = false;
    cmdif_application_fn application = nullptr;
    // The parameter last read, owned here: read_next drops it before fetching another, and
    // cmdif_execute_cmd drops what is left.
    dc_obj_handle current = 0;
    // Also marks the end of the command, which brings no object.
    std::int32_t current_type = 0;
    cmdif_result status = CMDIF_OK;
    bool log = true;
    // Held here, not in execute_store, so that cmdif_execute_cmd can drop it when a step fails.
    dc_obj_handle store_result = 0;
    select_fields select;
    os_handle journal_file = 0;
    // -1 while no journal is open.
    dc_conv_handle journal_conversation = -1;
};

executor_state run;

// ---- Failures ----

// Records the failure as the status, and the cause as the last system error.
cmdif_result fail(qv_rc cause) {
    run.status = system_error(cause);
    return run.status;
}

// For refusals that belong to normal work, such as a duplicate key or too many hits. The cause
// still reaches the caller, but log stays off until the next command, so the outer levels that
// pass the result on write nothing either.
cmdif_result fail_quietly(qv_rc cause) {
    run.log = false;
    return fail(cause);
}

cmdif_result fail_dc(dc_error error) {
    run.status = dc_failure(error);
    return run.status;
}

// The status of a call that answered the client.
cmdif_result fail_with(cmdif_result answer) {
    run.status = answer;
    return answer;
}

// Passes the result through, so it can wrap any step. As each level wraps the one below with its
// own tag, a failure leaves a trail: an object that the application refuses in store_one is logged
// under sobj, then pset, then dst. A status other than a system error is not logged.
cmdif_result logged(cmdif_result result, const char* tag) {
    if (result != CMDIF_OK && run.log && run.status == CMDIF_SYSTEM_ERROR)
        // A qv_rc has the shape of a status code already: its class low, its detail high.
        log_write(tag, log_status_code(state().system_error));
    return result;
}

// Asks the application about an object: 0 goes on, 1 skips it, and a refusal fails.
cmdif_result ask(std::int32_t value, dc_obj_handle& object, bool& skip) {
    skip = false;
    if (!run.application)
        return CMDIF_OK;
    qv_rc error = QV_RC_OK;
    // The application gets the address of the handle, so it can put another object in place of the
    // one it was shown; the handlers go on with whatever the handle then holds.
    const std::int32_t answer = run.application(value, &object, &error);
    skip = answer == 1;
    return answer == 0 || answer == 1 ? CMDIF_OK : fail(error);
}

// ---- Reading the parameters ----

cmdif_result journal_write(dc_obj_handle object) {
    if (!run.journal)
        return CMDIF_OK;
    const dc_error rc = dc_send_obj_simple(run.journal_conversation, object);
    return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
}

// The end of a command reaches read_next as an answer, not as an object, so the journal gets one
// made here with status 0.
cmdif_result journal_end() {
    dc::owned_object end;
    std::int32_t status = 0;
    if (const dc_error rc = dc_create(&cls::end_of_command, end.out()); rc != DC_OK)
        return fail_dc(rc);
    if (const dc_error rc = dc_put_attr(end, &attr::status, &status, sizeof status); rc != DC_OK)
        return fail_dc(rc);
    return journal_write(end);
}

// Moves on to the next parameter: drops the old one, fetches the new one, notes its class and
// copies it to the journal. The end of the command returns CMDIF_OK as well, so callers have to
// look at current_type to notice it.
cmdif_result read_next() {
    if (run.current && dc_drop(&run.current) != DC_OK)
        return logged(fail_with(CMDIF_SYSTEM_ERROR), "rnobj");
    const dc_ident* object_class = nullptr;
    const cmdif_result answer =
        cmdif_get_next_cmd_parameter(run.conversation, &run.current, &object_class);
    if (answer == CMDIF_OK) {
        run.current_type = object_class ? object_class->code : 0;
        return logged(journal_write(run.current), "rnobj");
    }
    if (answer == CMDIF_END) {
        run.current_type = cls::end_of_command.code;
        return logged(journal_end(), "rnobj");
    }
    return logged(fail_with(answer), "rnobj");
}

// A 0 may be a real value, so callers that care must look at present.
std::int32_t number_of(dc_obj_handle object, const dc_ident& attribute, bool& present) {
    std::int32_t number = 0;
    present = get_number(object, attribute, number) == DC_OK;
    return number;
}

// One class marks both ends of a structure; the start is the one whose start_flag is not 0.
bool is_structure_start() {
    bool present = false;
    return run.current_type == cls::structure.code &&
           number_of(run.current, attr::start_flag, present) != 0;
}

// Either kind of end counts, so walk_set serves the command's outermost list and nested sets
// alike. After an outermost walk, require_end_of_command checks that it did not stop at the end of
// a structure.
bool is_end_of_set() {
    return run.current_type == cls::end_of_command.code ||
           (run.current_type == cls::structure.code && !is_structure_start());
}

bool fits(const cmdif_grammar_node& node, bool starts, std::int32_t tag) {
    // Relies on the order of the node kinds: those that stand for structures are at or above
    // CMDIF_NODE_CHOICE. A structure is matched by its tag, a plain object by its class.
    if (starts)
        return node.kind >= CMDIF_NODE_CHOICE && node.structure_tag == tag;
    return node.kind == CMDIF_NODE_OBJECT && node.object_class &&
           node.object_class->code == run.current_type;
}

// The node of the list that takes the current object. With `required_first`, a list whose first
// node asks for at least one object offers only that node.
const cmdif_grammar_node* node_for_current(const cmdif_grammar_node* list,
                                           bool required_first = false) {
    const bool starts = is_structure_start();
    bool present = false;
    const std::int32_t tag = starts ? number_of(run.current, attr::structure_tag, present) : 0;
    if (required_first && list && list->kind != CMDIF_NODE_END && list->min_count != 0)
        return fits(*list, starts, tag) ? list : nullptr;
    for (const cmdif_grammar_node* node = list; node && node->kind != CMDIF_NODE_END; ++node)
        if (fits(*node, starts, tag))
            return node;
    return nullptr;
}

// The class of the record that follows, or 0 for anything else.
std::int32_t next_type() {
    // Only peeks, so the record stays for the next read_next. A failed peek counts as no further
    // object and is not reported here.
    int is_attachment = 0;
    const dc_ident* next = nullptr;
    if (dc_peek_any(run.conversation, &is_attachment, &next) != DC_OK || is_attachment || !next)
        return 0;
    return next->code;
}

using object_handler = cmdif_result (*)(const cmdif_grammar_node& node, dc_obj_handle& object);

// A run of consecutive objects of the node's class, the current one first. One beyond the most
// that the node allows is refused, rather than passed over.
cmdif_result handle_run(const cmdif_grammar_node& node, object_handler handle) {
    // With min_count 1 and max_count 2, three objects in a row go like this: two are handled, the
    // third is read, finds handled at 2 and is refused.
    std::uint32_t handled = 0;
    for (;;) {
        if (handled >= node.max_count)
            return fail(CMDIF_RC_GRAMMAR);
        QV_TRY(handle(node, run.current));
        ++handled;
        // Peeking instead of reading leaves an object of another class for the caller, whose own
        // read_next picks it up.
        if (next_type() != run.current_type)
            break;
        QV_TRY(read_next());
    }
    return handled < node.min_count ? fail(CMDIF_RC_GRAMMAR) : CMDIF_OK;
}

cmdif_result walk_set(const cmdif_grammar_node* list, object_handler handle);

// Declared ahead because choice and walk_set call run_node, which calls them in turn for nested
// structures.
cmdif_result run_node(const cmdif_grammar_node& node, object_handler handle);

// Entered with the structure's start as the current record. It reads what is inside, handles it by
// its node, then reads one record further, to the place of the structure's end, so that the caller
// can go on with its own read_next just as after a plain object.
cmdif_result choice(const cmdif_grammar_node* list, object_handler handle) {
    QV_TRY(logged(read_next(), "pcho"));
    const cmdif_grammar_node* const node = node_for_current(list);
    if (!node)
        return logged(fail(CMDIF_RC_GRAMMAR), "pcho");
    QV_TRY(logged(run_node(*node, handle), "pcho"));
    return logged(read_next(), "pcho");
}

cmdif_result run_node(const cmdif_grammar_node& node, object_handler handle) {
    switch (node.kind) {
    case CMDIF_NODE_OBJECT: return handle_run(node, handle);
    case CMDIF_NODE_CHOICE: return choice(node.sub_grammar, handle);
    default: return walk_set(node.sub_grammar, handle);
    }
}

// Entered before the first member is read, with nothing current or with the structure's start, and
// left with the record that ended the set still current. The node list is searched from its
// beginning for each object, so members may come in another order than the grammar lists them.
cmdif_result walk_set(const cmdif_grammar_node* list, object_handler handle) {
    QV_TRY(logged(read_next(), "pset"));
    while (!is_end_of_set()) {
        const cmdif_grammar_node* const node = node_for_current(list);
        if (!node)
            return logged(fail(CMDIF_RC_GRAMMAR), "pset");
        QV_TRY(logged(run_node(*node, handle), "pset"));
        QV_TRY(logged(read_next(), "pset"));
    }
    return CMDIF_OK;
}

// ---- Transactions ----

cmdif_result in_transaction(bool per_object, bool writing, auto work) {
    // Has an effect only in a command with per_object. In any other, begin_command and end_command
    // hold the one transaction and this merely runs the work.
    if (per_object && run.per_object) {
        const dc_error begun = writing ? dc_start_writing(0) : dc_start_reading();
        if (begun != DC_OK)
            return fail_dc(begun);
    }
    // A failure returns with the transaction still open; cmdif_execute_cmd calls dc_cancel for
    // every failed command.
    QV_TRY(work());
    if (per_object && run.per_object) {
        const dc_error ended = writing ? dc_commit() : dc_end_reading();
        if (ended != DC_OK)
            return fail_dc(ended);
    }
    return CMDIF_OK;
}

cmdif_result begin_command(bool writing) {
    if (run.per_object)
        return CMDIF_OK;
    const dc_error rc = writing ? dc_start_writing(0) : dc_start_reading();
    return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
}

cmdif_result end_command(bool writing) {
    if (run.per_object)
        return CMDIF_OK;
    const dc_error rc = writing ? dc_commit() : dc_end_reading();
    return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
}

cmdif_result require_end_of_command() {
    return run.current_type == cls::end_of_command.code ? CMDIF_OK : fail(CMDIF_RC_GRAMMAR);
}

// ---- Store, replace and delete ----

cmdif_result store_one(const cmdif_grammar_node& node, dc_obj_handle& object) {
    // Filled in by the store, and still null if the object is skipped.
    dc_object_id id = dc_null_id();
    if (run.apply) {
        bool skip = false;
        QV_TRY(logged(ask(node.application_value, object, skip), "sobj"));
        if (!skip)
            QV_TRY(logged(in_transaction(true, true,
                                         [&] {
                                             const dc_error rc =
                                                 dc_store_obj(object, 1, &id, nullptr, nullptr);
                                             // A key that is already taken is an answer for the
                                             // client, hence the quiet failure.
                                             if (rc == DC_ERR_DUPLICATE_KEY)
                                                 return fail_quietly(CMDIF_RC_OBJECT_EXISTS);
                                             return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
                                         }),
                          "sobj"));
    }
    // All objects share the one store_result that execute_store made before the walk; a skipped
    // object puts its null id there too.
    if (run.send_results && run.apply)
        if (const dc_error rc = dc_put_attr(run.store_result, &attr::object_id, &id, sizeof id);
            rc != DC_OK)
            return logged(fail_dc(rc), "sobj");
    return CMDIF_OK;
}

cmdif_result replace_one(const cmdif_grammar_node& node, dc_obj_handle& object) {
    if (!run.apply)
        return CMDIF_OK;
    bool skip = false;
    QV_TRY(logged(ask(node.application_value, object, skip), "robj"));
    if (skip)
        return CMDIF_OK;
    return logged(in_transaction(true, true,
                                 [&] {
                                     // The object's own id goes in where store_one passes a null
                                     // one, which is what makes this a replacement.
                                     dc_object_id id = dc_id_of(object);
                                     const dc_error rc =
                                         dc_store_obj(object, 1, &id, nullptr, nullptr);
                                     if (rc == DC_ERR_DUPLICATE_KEY)
                                         return fail_quietly(CMDIF_RC_OBJECT_EXISTS);
                                     return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
                                 }),
                  "robj");
}

cmdif_result delete_one(const cmdif_grammar_node& node, dc_obj_handle& object) {
    // Deletes nothing unless the command applies changes and has an application to ask.
    if (!run.apply || !run.application)
        return CMDIF_OK;
    bool skip = false;
    QV_TRY(logged(ask(node.application_value, object, skip), "dobj"));
    if (skip)
        return CMDIF_OK;
    dc_object_id id = dc_null_id();
    std::int32_t length = sizeof id;
    // Read after the application has answered, so if it put another object in the handle, the id
    // of that one counts.
    if (const dc_error rc = dc_get_attr(object, &attr::object_id, &id, &length); rc != DC_OK)
        return logged(fail_dc(rc), "dobj");
    return logged(in_transaction(true, true,
                                 [&] {
                                     const dc_error rc = dc_delete(id);
                                     if (rc == DC_ERR_NO_OBJECT)
                                         return fail_quietly(CMDIF_RC_NO_OBJECT);
                                     return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
                                 }),
                  "dobj");
}

// Gives null for a missing grammar as well as for an empty one, so callers need a single test.
const cmdif_grammar_node* first_node(const cmdif_grammar_node* list) {
    return list && list->kind != CMDIF_NODE_END ? list : nullptr;
}

// The order matters: the result object exists before the walk, as store_one writes ids into it,
// and the commit comes before the result is sent, so a client that receives a result knows that
// the changes are committed.
cmdif_result execute_store(const cmdif_grammar_node* parameters,
                           const cmdif_grammar_node* results) {
    if (const dc_error rc = dc_create(&cls::store_result, &run.store_result); rc != DC_OK)
        return logged(fail_dc(rc), "ds");
    QV_TRY(begin_command(true));
    QV_TRY(walk_set(parameters, store_one));
    QV_TRY(require_end_of_command());
    QV_TRY(end_command(true));
    // The application may change the result or refuse it before it goes out; a skip has no effect
    // here.
    if (const cmdif_grammar_node* node = first_node(results); node && run.application) {
        bool skip = false;
        QV_TRY(logged(ask(node->application_value, run.store_result, skip), "ssr"));
    }
    if (run.send_results) {
        cmdif_result answer = cmdif_start_result(run.conversation);
        if (answer == CMDIF_OK)
            answer = cmdif_put_result_parameter(run.conversation, run.store_result);
        if (answer == CMDIF_OK)
            answer = cmdif_commit_result(run.conversation);
        if (answer != CMDIF_OK)
            return logged(fail_with(answer), "ssr");
    }
    // Not reached after a failure, when cmdif_execute_cmd drops the object instead.
    dc_drop(&run.store_result);
    return CMDIF_OK;
}

cmdif_result execute_replace(const cmdif_grammar_node* parameters) {
    QV_TRY(begin_command(true));
    QV_TRY(walk_set(parameters, replace_one));
    QV_TRY(require_end_of_command());
    QV_TRY(end_command(true));
    if (run.send_results)
        if (const cmdif_result answer = cmdif_send_ack_result(run.conversation); answer != CMDIF_OK)
            return fail_with(answer);
    return CMDIF_OK;
}

cmdif_result execute_delete(const cmdif_grammar_node* parameters) {
    QV_TRY(read_next());
    QV_TRY(begin_command(true));
    // A delete takes a single run of one class, so it checks the first grammar node itself and
    // calls handle_run without walk_set. handle_run expects the first object to be current, hence
    // the read at the top.
    const cmdif_grammar_node* const node = first_node(parameters);
    if (!node || node->kind != CMDIF_NODE_OBJECT || !node->object_class ||
        node->object_class->code != run.current_type)
        return fail(CMDIF_RC_GRAMMAR);
    QV_TRY(handle_run(*node, delete_one));
    QV_TRY(end_command(true));
    // handle_run stops on the last object of the run; the record after it has to be the end of the
    // command.
    QV_TRY(read_next());
    QV_TRY(require_end_of_command());
    if (run.send_results)
        if (const cmdif_result answer = cmdif_send_ack_result(run.conversation); answer != CMDIF_OK)
            return fail_with(answer);
    return CMDIF_OK;
}

// ---- Retrieve ----

const cmdif_grammar_node* result_node_for(const cmdif_grammar_node* list, std::int32_t code) {
    // Looks only at plain object nodes. A class that is not listed gives null, which
    // execute_retrieve refuses and send_hit passes over.
    for (const cmdif_grammar_node* node = list; node && node->kind != CMDIF_NODE_END; ++node)
        if (node->kind == CMDIF_NODE_OBJECT && node->object_class &&
            node->object_class->code == code)
            return node;
    return nullptr;
}

// Takes one parameter, which names an object by its id, and answers with that object. The command
// is read to its end before the fetch, and the object found must be of a class that the result
// grammar lists.
cmdif_result execute_retrieve(const cmdif_grammar_node* parameters,
                              const cmdif_grammar_node* results) {
    QV_TRY(read_next());
    QV_TRY(begin_command(false));
    const cmdif_grammar_node* const node = first_node(parameters);
    if (!node || !node->object_class || node->object_class->code != run.current_type)
        return logged(fail(CMDIF_RC_GRAMMAR), "rd");
    bool present = false;
    // The value itself is not used; the attribute just has to be there.
    number_of(run.current, attr::retrieve_value, present);
    dc_object_id id = dc_null_id();
    std::int32_t length = sizeof id;
    if (!present || dc_get_attr(run.current, &attr::object_id, &id, &length) != DC_OK)
        return logged(fail(CMDIF_RC_GRAMMAR), "rd");
    if (run.apply) {
        bool skip = false;
        QV_TRY(logged(ask(node->application_value, run.current, skip), "rd"));
    }
    QV_TRY(read_next());
    QV_TRY(require_end_of_command());

    dc::owned_object found;
    QV_TRY(logged(in_transaction(true, false,
                                 [&] {
                                     const dc_error rc = dc_fetch(found.out(), id);
                                     // An id that the store rejects as a parameter is answered
                                     // like one that it does not know.
                                     if (rc == DC_ERR_NO_OBJECT || rc == DC_ERR_PARAMETER)
                                         return fail_quietly(CMDIF_RC_NO_OBJECT);
                                     return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
                                 }),
                  "gasrr"));
    const cmdif_grammar_node* const result = first_node(results);
    const dc_ident* const type = dc_obj_type_of_h(found);
    // The first result node stands for the structure of the answer; the classes allowed in it are
    // in its sub_grammar.
    const cmdif_grammar_node* const answer_node =
        result && type ? result_node_for(result->sub_grammar, type->code) : nullptr;
    if (!answer_node)
        return logged(fail(CMDIF_RC_GRAMMAR), "gasrr");
    cmdif_result answer = cmdif_start_result(run.conversation);
    if (answer != CMDIF_OK)
        return logged(fail_with(answer), "gasrr");
    if (run.application) {
        qv_rc error = QV_RC_OK;
        // A copy of the handle: if the application puts another one there, found is still what
        // gets sent and dropped.
        dc_obj_handle object = found;
        // There is no next object to go on to, so here an answer of 1 is a refusal too, unlike in
        // ask.
        if (run.application(answer_node->application_value, &object, &error) != 0)
            return logged(fail(error), "gasrr");
    }
    answer = cmdif_put_result_parameter(run.conversation, found);
    if (answer == CMDIF_OK)
        answer = cmdif_commit_result(run.conversation);
    if (answer != CMDIF_OK)
        return logged(fail_with(answer), "gasrr");
    return end_command(false);
}

// ---- Select ----

cmdif_result keep_criterion(const cmdif_grammar_node&, dc_obj_handle& object) {
    // read_next drops the current object, so each criterion is copied, and the list keeps the
    // handle of the copy as its node's data.
    if (!list_alloc(&run.select.criteria, sizeof(dc_obj_handle)))
        return logged(fail(out_of_memory), "rsc");
    auto* const held = static_cast<dc_obj_handle*>(run.select.criteria.cursor->data);
    if (const dc_error rc = dc_copy_new(object, held, nullptr, 1); rc != DC_OK) {
        list_delete(&run.select.criteria);
        return logged(fail_dc(rc), "rsc");
    }
    list_append(&run.select.criteria);
    // A criterion that came as a plain object is turned into a select, since select_criterion will
    // execute it; one that already has a mode is left as it is.
    if (dc_obj_get_mode(*held) == DC_MODE_NONE)
        dc_exe_make_cmd(*held, DC_MODE_SELECT);
    return CMDIF_OK;
}

// list_free releases the nodes and the blocks that hold the handles, but not the objects behind
// them, so those are dropped first. The list is empty afterwards, and a further call does nothing.
void drop_criteria() {
    list_first(&run.select.criteria);
    for (cmdif_list_node* node = run.select.criteria.cursor; node; node = node->next)
        dc_drop(static_cast<dc_obj_handle*>(node->data));
    list_free(&run.select.criteria);
}

// The limit itself is still allowed: with 100, a set of 100 passes and one of 101 is too many.
bool too_many_hits() {
    if (run.select.maximum_hits < 0)
        return false;
    std::int32_t count = 0;
    dc_set_item_count(run.select.result, &count);
    return count > run.select.maximum_hits;
}

// Names the class to search and the set that takes the hits, then executes the criterion. The
// context has to come first, as dc_execute_cmd is not told of the set.
cmdif_result select_criterion(dc_obj_handle criterion, dc_set_handle* into) {
    const dc_ident* const type = dc_obj_type_of_h(criterion);
    const dc_ident* const types[] = {type, nullptr};
    dc_error rc = dc_set_select_context(types, 0, into);
    if (rc == DC_OK)
        rc = dc_execute_cmd(criterion, nullptr, nullptr);
    return rc == DC_OK ? CMDIF_OK : fail_dc(rc);
}

// Called through dc_set_inspect with the id of a hit. Returns 0 when the hit was sent or passed
// over, and 1 after a failure, with hit_failed set and the answer in run.status.
int send_hit(int32_t length, uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3,
             uint32_t*, void*) {
    const dc_object_id id = objid::id_of_words(length, {word0, word1, word2, word3});
    select_fields& s = run.select;
    // Counted from the start of execute_select, so reading the criteria and searching use up the
    // time as well. With a limit of 10, a difference of 10 still passes and 11 ends the select.
    if (s.time_limit != no_limit && std::time(nullptr) - s.started > s.time_limit) {
        s.hit_failed = true;
        fail_quietly(CMDIF_RC_TIME_LIMIT);
        return 1;
    }
    dc::owned_object object;
    // Each fetch has a reading transaction of its own, which is over before the hit goes to the
    // client.
    dc_error rc = dc_start_reading();
    if (rc == DC_OK)
        rc = dc_fetch(object.out(), id);
    dc_end_reading();
    // run_select has ended its reading by now, so an object may have gone since the search; it is
    // simply passed over.
    if (rc == DC_ERR_NO_OBJECT)
        return 0;
    if (rc != DC_OK) {
        s.hit_failed = true;
        fail_dc(rc);
        return 1;
    }
    const dc_ident* const type = dc_obj_type_of_h(object);
    const cmdif_grammar_node* const node =
        type ? result_node_for(s.result_nodes, type->code) : nullptr;
    if (!node)
        return 0;
    if (run.application) {
        qv_rc error = QV_RC_OK;
        dc_obj_handle handle = object;
        const std::int32_t answer = run.application(node->application_value, &handle, &error);
        if (answer >= 2) {
            s.hit_failed = true;
            fail(error);
            return 1;
        }
        // Only 0 sends the hit: any other answer below 2 passes over it.
        if (answer != 0)
            return 0;
    }
    const cmdif_result answer = cmdif_put_result_parameter(run.conversation, object);
    if (answer != CMDIF_OK) {
        s.hit_failed = true;
        // Any answer but a system error comes from the client, whose error becomes the command's.
        if (answer != CMDIF_SYSTEM_ERROR)
            cmdif_get_client_error(run.conversation, &state().system_error);
        fail_with(answer);
        return 1;
    }
    return 0;
}

cmdif_result run_select() {
    select_fields& s = run.select;
    dc_error rc = dc_start_reading();
    if (rc != DC_OK)
        return fail_dc(rc);
    list_first(&s.criteria);
    bool first = true;
    for (cmdif_list_node* node = s.criteria.cursor; node; node = node->next) {
        const dc_obj_handle criterion = *static_cast<dc_obj_handle*>(node->data);
        // The first criterion fills the result set directly; each later one gets a temporary set,
        // which is then joined to it.
        if (first) {
            QV_TRY(select_criterion(criterion, &s.result));
            first = false;
            continue;
        }
        // Checked before each further search and once more after the last, so a set that is
        // already over the limit ends the command without searching on.
        if (too_many_hits())
            return fail_quietly(CMDIF_RC_TOO_MANY_HITS);
        dc_set_handle more = 0;
        const cmdif_result found = select_criterion(criterion, &more);
        rc = found == CMDIF_OK ? dc_set_join(s.result, more) : DC_OK;
        // Deleted before either outcome is examined, so that no return leaves the temporary set
        // behind.
        dc_set_delete(&more);
        QV_TRY(found);
        if (rc != DC_OK)
            return fail_dc(rc);
    }
    dc_end_reading();
    if (too_many_hits())
        return fail_quietly(CMDIF_RC_TOO_MANY_HITS);
    // Nothing has gone to the client up to here, so a search that fails or finds too much leaves
    // no half-sent result.
    if (const cmdif_result answer = cmdif_start_result(run.conversation); answer != CMDIF_OK)
        return fail_with(answer);
    s.hit_failed = false;
    rc = dc_set_inspect(s.result, send_hit, nullptr);
    if (s.hit_failed)
        return logged(run.status, "gassr");
    if (rc != DC_OK)
        return fail_dc(rc);
    if (const cmdif_result answer = cmdif_commit_result(run.conversation); answer != CMDIF_OK)
        return fail_with(answer);
    return CMDIF_OK;
}

// A value of 65535 gives -1, no limit, while 500 stays 500.
std::int32_t limit_of(dc_obj_handle object, const dc_ident& attribute, bool& present) {
    const std::int32_t value = number_of(object, attribute, present);
    return value == unsigned_no_limit ? no_limit : value;
}

cmdif_result execute_select(const cmdif_grammar_node* parameters,
                            const cmdif_grammar_node* results) {
    select_fields& s = run.select;
    // A plain assignment that releases nothing: the criteria and the set of an earlier select must
    // be gone already. The end of this function sees to that, or cmdif_execute_cmd after a
    // failure.
    s = {};
    s.started = std::time(nullptr);
    const cmdif_grammar_node* const result = first_node(results);
    s.result_nodes = result ? result->sub_grammar : nullptr;

    QV_TRY(logged(read_next(), "rsl"));
    const cmdif_grammar_node* const header = first_node(parameters);
    if (!header || !header->object_class || header->object_class->code != run.current_type)
        return logged(fail(CMDIF_RC_GRAMMAR), "rsl");
    bool has_hits = false, has_time = false;
    s.maximum_hits = limit_of(run.current, attr::maximum_hits, has_hits);
    s.time_limit = limit_of(run.current, attr::time_limit, has_time);
    if (!has_hits || !has_time)
        return logged(fail(CMDIF_RC_GRAMMAR), "rsl");
    if (run.apply) {
        bool skip = false;
        QV_TRY(logged(ask(header->application_value, run.current, skip), "rsl"));
    }
    QV_TRY(read_next());
    // The node after the header describes the criteria. A lone header is followed by the
    // CMDIF_NODE_END that closes the list, so there is a node to look at.
    const cmdif_grammar_node* const criteria = header + 1;
    if (criteria->kind == CMDIF_NODE_END)
        return logged(fail(CMDIF_RC_GRAMMAR), "rsl");
    // Each criterion comes in a structure of its own. choice goes from its start to its end, and
    // read_next then brings either the next start or the end of the command.
    while (run.current_type == cls::structure.code) {
        QV_TRY(logged(choice(criteria->sub_grammar, keep_criterion), "rsc"));
        QV_TRY(read_next());
    }
    if (s.criteria.count == 0)
        return logged(fail(CMDIF_RC_GRAMMAR), "rsl");
    QV_TRY(require_end_of_command());
    dc_drop(&run.current);
    // The outcome is kept while the criteria and the set are released, so that success and failure
    // share the cleanup.
    const cmdif_result done = logged(run_select(), "sdasr");
    drop_criteria();
    dc_set_delete(&s.result);
    return done;
}

// ---- The journal ----

// The journal holds every command's objects, as a database does, so a new one is made for its
// owner alone before it is opened. Should that fail, the open that follows says why.
void make_journal(const char* name) {
    platform::file made;
    made.open(name, {.access = platform::rights::write,
                     .create = platform::creation::if_missing,
                     .owner_only = true});
}

cmdif_result open_journal(const char* name) {
    make_journal(name);
    const os_rc opened =
        OS_open_file(name, &run.journal_file, OS_OPEN_WRITE_ONLY | OS_SHARE_NONE, 0, 1);
    if (opened != OS_OK)
        return logged(fail(QV_RC(file_failure_module, opened)), "cec");
    // Moves to the end, so that what the journal already holds is kept.
    std::uint32_t position = 0;
    if (const os_rc moved = OS_seek_file(run.journal_file, 0, OS_SEEK_END, &position);
        moved != OS_OK)
        return logged(fail(QV_RC(file_failure_module, moved)), "cec");
    // Wraps the file in a conversation, so that journal_write can send objects to it by the same
    // call as to a partner.
    if (const dc_error rc =
            dc_conv_with_files(0, 0, run.journal_file, 1, 0, &run.journal_conversation);
        rc != DC_OK)
        return logged(fail_dc(rc), "cec");
    dc::owned_object command;
    // The journal's record of the command opens with an object made here from the received codes;
    // read_next adds the parameters and, through journal_end, the end.
    const std::int32_t group = state().received.group, code = state().received.code;
    dc_error rc = dc_create(&cls::command, command.out());
    if (rc == DC_OK)
        rc = dc_put_attr(command, &attr::command_group, &group, sizeof group);
    if (rc == DC_OK)
        rc = dc_put_attr(command, &attr::command_code, &code, sizeof code);
    if (rc == DC_OK)
        rc = dc_send_obj_simple(run.journal_conversation, command);
    return rc == DC_OK ? CMDIF_OK : logged(fail_dc(rc), "cec");
}

void close_journal() {
    // The conversation goes before the file it writes to. Both steps cope with a journal that was
    // opened only in part.
    if (run.journal_conversation >= 0)
        dc_conv_deallocate(&run.journal_conversation, 0);
    run.journal_conversation = -1;
    // A journal that did not open has no handle to close, and keeps the error of its open.
    const os_handle file = std::exchange(run.journal_file, 0);
    if (file != 0 && file != OS_NO_HANDLE)
        if (const os_rc closed = OS_close_file(file); closed != OS_OK)
            state().system_error = QV_RC(file_failure_module, closed);
}

cmdif_result execute_class(cmdif_cmd_class cmd_class, std::int32_t group, std::int32_t code) {
    const cmdif_grammar_node* const parameters = parameter_grammar(group, code);
    const cmdif_grammar_node* const results = result_grammar(group, code);
    // A class marked as not supported is refused before any parameter is read, and one not named
    // here returns CMDIF_OK with nothing done.
    switch (cmd_class) {
    case CMDIF_CLASS_STORE: return logged(execute_store(parameters, results), "dst");
    case CMDIF_CLASS_NOT_SUPPORTED: return fail_quietly(not_supported);
    case CMDIF_CLASS_REPLACE: return logged(execute_replace(parameters), "drep");
    case CMDIF_CLASS_DELETE: return logged(execute_delete(parameters), "dd");
    case CMDIF_CLASS_RETRIEVE: return logged(execute_retrieve(parameters, results), "dret");
    case CMDIF_CLASS_SELECT: return logged(execute_select(parameters, results), "dse");
    default: return CMDIF_OK;
    }
}

}  // namespace
}  // namespace qv::cmdif

using namespace qv;
using namespace qv::cmdif;

// Runs the command whose codes are in state().received, from its first parameter to its answer.
// The handles that outlast a step are in run, so the steps can return at the first failure and
// leave the clearing up to this function.
cmdif_result cmdif_execute_cmd(dc_conv_handle conversation, int apply, int send_results,
                               int journal, const char* journal_name,
                               cmdif_application_fn application, int per_object) {
    run.conversation = conversation;
    run.apply = apply != 0;
    run.send_results = send_results != 0;
    run.journal = journal != 0;
    run.application = application;
    run.per_object = per_object != 0;
    run.status = CMDIF_OK;
    run.log = true;
    run.current_type = 0;
    const std::int32_t group = state().received.group, code = state().received.code;
    const cmdif_cmd_class cmd_class = cmd_class_of(group, code);

    // The journal has to be open before the first read_next, which writes to it.
    cmdif_result result = run.journal ? open_journal(journal_name) : CMDIF_OK;
    if (result == CMDIF_OK)
        result = execute_class(cmd_class, group, code);
    if (result != CMDIF_OK) {
        // Only a failure needs this: a command that succeeded has ended its transactions and
        // released these handles itself.
        dc_cancel();
        dc_drop(&run.store_result);
        drop_criteria();
        dc_set_delete(&run.select.result);
    }
    // Runs after a failed open too, as the file may be open although a later step of open_journal
    // failed.
    if (run.journal)
        close_journal();
    dc_drop(&run.current);
    return result == CMDIF_END ? CMDIF_OK : result;
}

// Takes effect when called while a command runs, for example from the application:
// cmdif_execute_cmd sets log back to true at its start, so an earlier call is lost.
void cmdexe_do_not_log(void) {
    run.log = false;
}
