// Blocks that are remembered until they are freed, one by one or all together, and lists of them.
#include <cstdlib>

#include <quillmarsh/cmdif.h>

namespace {

struct chain_record {
    void* block;
    chain_record* next;
};

// Newest first.
chain_record* chain = nullptr;

}  // namespace

void* qv_malloc(uint32_t size) {
    auto* const record = static_cast<chain_record*>(std::malloc(sizeof(chain_record)));
    // A size of 0 still asks for one byte, so a null return means only that memory ran out.
    void* const block = record ? std::calloc(1, size == 0 ? 1 : size) : nullptr;
    if (!block) {
        std::free(record);
        return nullptr;
    }
    *record = {block, chain};
    chain = record;
    return block;
}

void qv_free_block(void* block) {
    if (!block)
        return;
    // Walks the links rather than the records, so that taking out the newest, to which chain
    // itself points, needs no case of its own. A block that is not on the chain is left alone.
    for (chain_record** at = &chain; *at; at = &(*at)->next) {
        if ((*at)->block == block) {
            chain_record* const found = *at;
            *at = found->next;
            std::free(found->block);
            std::free(found);
            return;
        }
    }
}

void qv_free_all(void) {
    while (chain) {
        chain_record* const next = chain->next;
        std::free(chain->block);
        std::free(chain);
        chain = next;
    }
}

// Makes a node and its data without linking them: the node waits in cursor for list_append. Both
// are chain blocks, so qv_free_all releases them too, and a list must not be walked after that.
int list_alloc(cmdif_list* list, uint32_t size) {
    auto* const node = static_cast<cmdif_list_node*>(qv_malloc(sizeof(cmdif_list_node)));
    void* const data = node ? qv_malloc(size) : nullptr;
    if (!data) {
        qv_free_block(node);
        list->cursor = nullptr;
        return 0;
    }
    node->data = data;
    list->cursor = node;
    return 1;
}

void list_append(cmdif_list* list) {
    // Null after a failed list_alloc, which makes the append do nothing.
    cmdif_list_node* const node = list->cursor;
    if (!node)
        return;
    node->previous = list->last;
    node->next = nullptr;
    if (list->last)
        list->last->next = node;
    else
        list->first = node;
    list->last = node;
    ++list->count;
}

void list_first(cmdif_list* list) {
    list->cursor = list->first;
}

cmdif_list_node* list_next(cmdif_list* list) {
    if (list->cursor)
        list->cursor = list->cursor->next;
    return list->cursor;
}

cmdif_list_node* list_delete(cmdif_list* list) {
    cmdif_list_node* const node = list->cursor;
    if (!node)
        return nullptr;
    if (node->previous)
        node->previous->next = node->next;
    else
        list->first = node->next;
    if (node->next)
        node->next->previous = node->previous;
    else
        list->last = node->previous;
    --list->count;
    // Moves on to the next node, or back from the tail: in A, B, C with the cursor on C it goes to
    // B.
    list->cursor = node->next ? node->next : node->previous;
    if (list->count == 0)
        *list = {};
    qv_free_block(node->data);
    qv_free_block(node);
    return list->cursor;
}

void list_free(cmdif_list* list) {
    for (cmdif_list_node* node = list->first; node;) {
        cmdif_list_node* const next = node->next;
        // Frees only the block. If it holds a handle, the caller has to release what the handle
        // stands for first.
        qv_free_block(node->data);
        qv_free_block(node);
        node = next;
    }
    *list = {};
}
