/* A store server on the shared libraries alone: it keeps objects of class 39 in store 41 under
 * C:\db, and serves store, replace, delete, retrieve and select commands of group 3 to one client,
 * keeping a journal of them in C:\db\journal. It ends when the client has gone. */
#include <quillmarsh/appc.h>
#include <quillmarsh/cmdif.h>
#include <quillmarsh/dc_appc.h>
#include <quillmarsh/dc_store.h>

/* Its number on the network; the directory server takes 2 and the storage server 9. */
enum { store_service = 41 };

static const dc_ident pair = {0, 39}, id_parameter = {0, 53}, fetch_parameter = {0, 54},
                      search_header = {0, 56};

/* kind, sub-grammar, structure tag, class, reserved, fewest, most, application value */
static const cmdif_grammar_node pairs[] = {{CMDIF_NODE_OBJECT, 0, 0, &pair, 0, 1, 10, 1}, {0}};
static const cmdif_grammar_node ids[] = {{CMDIF_NODE_OBJECT, 0, 0, &id_parameter, 0, 1, 10, 2},
                                         {0}};
static const cmdif_grammar_node store_result[] = {
    {CMDIF_NODE_OBJECT, 0, 0, &id_parameter, 0, 1, 1, 3}, {0}};
static const cmdif_grammar_node fetch[] = {{CMDIF_NODE_OBJECT, 0, 0, &fetch_parameter, 0, 1, 1, 4},
                                           {0}};
static const cmdif_grammar_node found[] = {{CMDIF_NODE_SET, pairs, 1, 0, 0, 0, 0, 0}, {0}};
static const cmdif_grammar_node search[] = {{CMDIF_NODE_OBJECT, 0, 0, &search_header, 0, 1, 1, 5},
                                            {CMDIF_NODE_CHOICE, pairs, 1, 0, 0, 0, 0, 0},
                                            {0}};

static const cmdif_cmd_def commands[] = {{1, CMDIF_CLASS_STORE, pairs, store_result},
                                         {2, CMDIF_CLASS_REPLACE, pairs, 0},
                                         {3, CMDIF_CLASS_DELETE, ids, 0},
                                         {4, CMDIF_CLASS_RETRIEVE, fetch, found},
                                         {5, CMDIF_CLASS_SELECT, search, found},
                                         {0}};

/* Every object may be stored, deleted and sent. */
static int32_t allow(int32_t value, dc_obj_handle* object, qv_rc* error) {
    (void)value, (void)object, (void)error;
    return 0;
}

static int32_t accept_client(int32_t* binding) {
    int32_t id = 0, result = 0, detail = 0;
    APPC_wait_attach(APPC_KIND_TRANSPORT_1, store_service, 0, &id, &result, &detail);
    return result == SES_OK ? dc_appc_register(DC_APPC_RECEIVE, id, binding) : result;
}

int main(void) {
    dcst_descriptor descriptor;
    dcst_handle store;
    dc_conv_handle client = 0;
    dc_obj_handle command = 0;
    int32_t group = 0, code = 0;
    cmdif_result waited = CMDIF_OK;

    OS_create_dir("C:/db");
    dcst_define(&descriptor, 0x41, "C:/db/", NULL, "C:/db/", 1024, 0);
    if (dcst_create(&store, &descriptor) != 0 || dcst_open(&store, &descriptor) != 0 ||
        dc_use_store(&store) != DC_OK || dc_enable_index_entries(&store) != DC_OK)
        return 1;
    cmdif_init_cmd_defs(3, commands);
    if (dc_conv_accept(accept_client, &client) != DC_OK)
        return 1;

    while ((waited = cmdif_wait_next_cmd(client, &command, &group, &code)) == CMDIF_OK ||
           waited == CMDIF_END) {
        dc_drop(&command);
        if (waited == CMDIF_END)
            cmdif_send_ack_result(client);
        else if (cmdif_execute_cmd(client, 1, 1, 1, "C:/db/journal", allow, 0) != CMDIF_OK)
            cmdif_server_abort_cmd(client, cmdif_last_system_error(), "refused");
    }
    dc_conv_deallocate(&client, 1);
    dcst_close_last(&store);
    return 0;
}
