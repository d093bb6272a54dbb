// A directory server's reply, as the client reads it: an object of any directory class with any
// items, through the record reader with every list flag, and the cluster's service bits.
#include "installer/directory/client.h"
#include "installer/directory/records.h"
#include "support/objects.h"

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::int32_t classes[] = {95, 96, 97, 99, 100, 101, 107, 108, 109, 53, 57};
    byte_reader in({data, size});
    const auto choice = in.read<std::uint8_t>();
    const std::int32_t object_code = classes[choice % std::size(classes)];
    dc_obj_handle object = test::object_of(object_code, in.rest());
    installer::inst_dirrec_header header{};
    installer::inst_dirrec record;
    int delivered = 0;
    const dc_ident object_class{0, object_code};
    installer::dirrec_read(
        object, &object_class, header, record, 0xFF,
        [&](const installer::dir_link_entry&) { return ++delivered < 50 ? 0 : -1; });
    installer::dir_cluster_service_bits(object);
    installer::dir_user_masks_match(object, 1, 2);
    dc_drop(&object);
    return 0;
}
