// The library RYTTST. It passes its calls on to scripted_transport.cpp, in the test's program.
#include <quillmarsh/transport.h>

namespace {

tp_register_fn register_entry;
tp_get_address_fn address_entry;

}  // namespace

QV_BEGIN_C

void TST_FORWARD(tp_register_fn enrol, tp_get_address_fn get_address) {
    register_entry = enrol;
    address_entry = get_address;
}

int32_t TST_REGISTER(int32_t number, int32_t* handle, const char* options, tp_listen_fn* listen,
                     tp_connect_fn* connect, tp_receive_fn* receive, tp_send_fn* send,
                     tp_close_fn* close, tp_terminate_fn* terminate, int32_t* context_size,
                     int32_t* type_code, uint32_t* flags, int32_t* detail) {
    return register_entry(number, handle, options, listen, connect, receive, send, close, terminate,
                          context_size, type_code, flags, detail);
}

int32_t TST_GET_ADDRESS(int32_t handle, char* text, int32_t size, int32_t* detail) {
    return address_entry(handle, text, size, detail);
}

QV_END_C
