#include "ses/connect_pdu.h"

namespace qv::ses {

byte_view write_pdu(const ses_connect_pdu& pdu, byte_span buffer) {
    byte_writer out(buffer);
    const auto item = [&](pdu_tag tag, auto value) {
        out.write(tag);
        out.write(value);
    };
    item(pdu_tag::unit_class, pdu.unit_class);
    item(pdu_tag::version, pdu.version);
    item(pdu_tag::window, pdu.window);
    if (pdu.flags != 0)
        item(pdu_tag::flags, le16(pdu.flags));
    if (pdu.flags & SES_FLAG_TEXT) {
        item(pdu_tag::text, pdu.text_byte);
        out.write(std::uint8_t(pdu.text.size()));
        out.put(text_bytes(pdu.text));
    }
    return out.written();
}

ses_connect_pdu read_pdu(byte_view bytes) {
    ses_connect_pdu pdu;
    for (byte_reader in(bytes); !in.at_end();) {
        ses_connect_pdu next = pdu;
        switch (in.read<pdu_tag>()) {
        case pdu_tag::unit_class: next.unit_class = in.read<std::uint8_t>(); break;
        case pdu_tag::version: next.version = in.read<std::uint8_t>(); break;
        case pdu_tag::window: next.window = in.read<std::uint8_t>(); break;
        case pdu_tag::flags: next.flags = in.read<le16>(); break;
        case pdu_tag::text:
            next.text_byte = in.read<std::uint8_t>();
            next.text = bytes_text(in.take(in.read<std::uint8_t>()));
            break;
        }
        if (in.ok())
            pdu = next;
    }
    return pdu;
}

}  // namespace qv::ses
