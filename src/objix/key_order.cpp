/*
 * The standard key functions as callers get them; key_order recognises both by address and uses
 * built-in code in their place.
 */
#include "objix/key_order.h"

int OBJIX_compare_keys(const void* key1, uint32_t len1, const void* key2, uint32_t len2, void*) {
    const int order = qv::objix::compare_bytes(qv::bytes_at(key1, len1), qv::bytes_at(key2, len2));
    return std::clamp(order, -1, 1);
}

void OBJIX_copy_key(void* to, uint32_t to_len, const void* from, uint32_t from_len) {
    qv::copy_bytes(to, qv::bytes_at(from, std::min(to_len, from_len)));
}
