/* A client of the store server on the shared libraries alone: it stores three pairs, retrieves one,
 * changes its text, selects pairs by their text, deletes one, is refused a pair that is there
 * already, and prints what each answer held. The server runs on the computer that the argument
 * names, or on this one. */
#include <stdio.h>
#include <string.h>

#include <quillmarsh/cmdif.h>
#include <quillmarsh/dc_store.h>
#include <quillmarsh/os.h>

/* The server's number on the network, and the group and codes of its commands. */
enum { store_service = 41, group = 3 };
enum { store_code = 1, replace_code = 2, delete_code = 3, retrieve_code = 4, select_code = 5 };

/* The objects that the server keeps: a pair has a key (an id) and a text of up to 64 characters. */
static const dc_ident pair = {0, 39}, pair_key = {0, 14}, pair_text = {0, 23};
/* What a store answers and a delete takes: the id of an object. */
static const dc_ident id_parameter = {0, 53}, object_id = {0, 72};
/* What a retrieve takes: a value, which the server does not use, and the id. */
static const dc_ident fetch_parameter = {0, 54}, retrieve_value = {0, 76};
/* What a select takes ahead of its criteria: the most hits, a time limit in seconds (0xFFFF for
 * none) and flags. */
static const dc_ident search_header = {0, 56}, maximum_hits = {0, 82}, time_limit = {0, 83},
                      search_flags = {0, 85};
/* In a criterion, which is a pair, each value is followed by its operator. */
static const dc_ident select_operator = {0, DC_SELECT_ATTRIBUTE};

static dc_obj_handle new_object(const dc_ident* object_class) {
    dc_obj_handle object = 0;
    dc_create(object_class, &object);
    return object;
}

static void put_number(dc_obj_handle object, const dc_ident* attribute, uint32_t value) {
    dc_put_attr(object, attribute, &value, sizeof value);
}

static dc_obj_handle new_pair(uint32_t key, const char* text) {
    dc_obj_handle object = new_object(&pair);
    dc_object_id id = dc_type_id(pair.code);
    memcpy(id.bytes + 2, &key, sizeof key);
    dc_put_attr(object, &pair_key, &id, sizeof id);
    dc_put_attr(object, &pair_text, text, (int32_t)strlen(text));
    return object;
}

static dc_obj_handle id_object(const dc_ident* object_class, dc_object_id id) {
    dc_obj_handle object = new_object(object_class);
    dc_put_attr(object, &object_id, &id, sizeof id);
    return object;
}

/* Sends the command with its parameters, which it drops; the criterion of a select goes in a
 * structure. Then it takes the result objects, up to `most`, and drops those beyond. */
static cmdif_result command(dc_conv_handle server, int32_t code, dc_obj_handle* parameters,
                            int count, dc_obj_handle* results, int most, int* got) {
    cmdif_result result = cmdif_start_cmd(server, group, code);
    for (int n = 0; n < count && result == CMDIF_OK; ++n) {
        if (code == select_code && n == 1)
            cmdif_start_structure(server, 1);
        result = cmdif_put_cmd_parameter(server, parameters[n]);
    }
    if (code == select_code)
        cmdif_end_structure(server);
    for (int n = 0; n < count; ++n)
        dc_drop(&parameters[n]);
    if (result != CMDIF_OK || (result = cmdif_commit_cmd(server)) != CMDIF_OK)
        return result;

    *got = 0;
    result = cmdif_wait_cmd_result(server);
    while (result == CMDIF_OK) {
        dc_obj_handle object = 0;
        const dc_ident* object_class = NULL;
        result = cmdif_get_result_parameter(server, &object, &object_class);
        if (result == CMDIF_OK && *got < most)
            results[(*got)++] = object;
        else
            dc_drop(&object);
    }
    return result;
}

static void print_text(const char* what, dc_obj_handle object) {
    char text[65] = "";
    int32_t length = sizeof text - 1;
    dc_get_attr(object, &pair_text, text, &length);
    printf("%s %s\n", what, text);
}

int main(int argc, char** argv) {
    const char* const partner = argc > 1 ? argv[1] : "";
    const char* const texts[] = {"one", "two", "three"};
    dc_conv_handle server = 0;
    dc_object_id ids[3] = {{0}};
    dc_obj_handle sent[2], got[4];
    int count = 0;

    /* The server may not listen yet. */
    for (int tries = 0; (dc_connect(partner, store_service, &server) & 0xFFF) != 0; ++tries) {
        if (tries == 24)
            return 1;
        OS_sleep(1);
    }

    for (int n = 0; n < 3; ++n) {
        sent[0] = new_pair((uint32_t)n + 1, texts[n]);
        if (command(server, store_code, sent, 1, got, 1, &count) != CMDIF_END || count != 1)
            return 2;
        int32_t length = sizeof ids[n];
        dc_get_attr(got[0], &object_id, &ids[n], &length);
        dc_drop(&got[0]);
        printf("stored %s\n", texts[n]);
    }

    sent[0] = id_object(&fetch_parameter, ids[1]);
    put_number(sent[0], &retrieve_value, 1);
    if (command(server, retrieve_code, sent, 1, got, 1, &count) != CMDIF_END || count != 1)
        return 3;
    print_text("retrieved", got[0]);
    dc_drop(&got[0]);

    sent[0] = new_pair(2, "deux");
    dc_put_id(sent[0], ids[1]);
    if (command(server, replace_code, sent, 1, got, 0, &count) != CMDIF_END)
        return 4;
    printf("replaced two\n");

    /* The pairs whose text begins with "d", or is "one". */
    sent[0] = new_object(&search_header);
    put_number(sent[0], &maximum_hits, 10);
    put_number(sent[0], &time_limit, 0xFFFF);
    put_number(sent[0], &search_flags, 0);
    sent[1] = new_object(&pair);
    dc_put_attr(sent[1], &pair_text, "d", 1);
    put_number(sent[1], &select_operator, DC_SELECT_OPERATOR(DC_SELECT_BEGINS_WITH, DC_SELECT_OR));
    dc_put_attr(sent[1], &pair_text, "one", 3);
    put_number(sent[1], &select_operator, DC_SELECT_OPERATOR(DC_SELECT_EQUAL, 0));
    if (command(server, select_code, sent, 2, got, 4, &count) != CMDIF_END)
        return 5;
    for (int n = 0; n < count; ++n) {
        print_text("selected", got[n]);
        dc_drop(&got[n]);
    }

    sent[0] = id_object(&id_parameter, ids[2]);
    if (command(server, delete_code, sent, 1, got, 0, &count) != CMDIF_END)
        return 6;
    printf("deleted three\n");

    /* The store keeps one pair of each key and text. */
    qv_rc status = 0;
    sent[0] = new_pair(1, "one");
    if (command(server, store_code, sent, 1, got, 0, &count) != CMDIF_PARTNER_ERROR)
        return 7;
    cmdif_get_server_error(server, &status);
    printf("refused one again: %#x\n", (unsigned)status);

    dc_disconnect(&server);
    return 0;
}
