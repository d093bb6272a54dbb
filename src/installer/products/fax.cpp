/*
 * Asks the administrator for the fax gateway's settings and afterwards writes the files that
 * configure the card or the boxes. The answers go into the fax record of the run's new settings,
 * but the device and speed of each box are kept only in memory, in dunvik_ports. The files are
 * made from both, so the dialogs must be completed before the files are written, in the same run
 * of the program. The product code picks the path: boxes are asked about port by port and get a
 * file each, while the card is asked for a printer number and gets one file made from a template.
 */
#include "installer/products/fax.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/text.h"
#include "common/console/line_editor.h"
#include "common/console/messages.h"
#include "installer/products/prompts.h"
#include "installer/products/state.h"
#include "platform/file.h"
#include "platform/text_file.h"

namespace qv::installer {
namespace {

using namespace common;

constexpr int most_boxes = 16;
constexpr int most_responsible = 5;

struct dunvik_port {
    std::string device;
    std::int32_t speed = 0;
};

// Box n is at index n - 1. Entries beyond the count in fax().dunviks may still hold answers from
// an earlier round.
std::array<dunvik_port, most_boxes> dunvik_ports;

qvini_fax& fax() {
    return current_run().records.fax;
}

void ask_boxes() {
    std::int32_t count = 1;
    // Two digits also allow 0 or 17, so the range is checked here and the question repeated. The
    // count then serves as the bound for dunvik_ports.
    do
        count = number("How many Dunviks do you have (1-16)?", 1, 2, digits_of(2));
    while (count < 1 || count > most_boxes);
    fax().dunviks = count;
    for (int box = 1; box <= count; ++box) {
        msg_print(format("Details for port %d:\n", box));
        dunvik_port& port = dunvik_ports[box - 1];
        // The suggestion is made anew for each box, COM2 for box 2, so a device typed in an
        // earlier round is not offered again.
        port.device = format("COM%d", box);
        ask_text("  Device", port.device, 8);
        constexpr std::int32_t default_speed = 19200;
        port.speed = number("  Speed (9600/19200)", default_speed, 5, digits_of(5));
    }
}

// 0, or 1 when the administrator keeps a name that cannot be printed to.
int ask_printer(inst_product code) {
    // The name is stored only once printer_problem has nothing against it. Declining to change a
    // refused name ends the whole dialog, as ask_all hands the 1 on.
    qvini_fax& settings = fax();
    for (;;) {
        msg_print("Define a connection to a shared printer to which faxes will be printed.\n");
        msg_print("For example, \\\\PRINTER_SERVER\\PRINTER\n");
        std::string name = "\\\\PRINTER_SERVER\\PRINTER";
        ask_text("", name, 32);
        const std::string problem = printer_problem(name);
        if (problem.empty()) {
            set_field(settings.printer_name, name);
            break;
        }
        msg_error(problem);
        if (!yes("Do you want to change the name (Y/N)?", 'Y'))
            return 1;
    }
    if (code != product::gammafax)
        return 0;
    msg_print("Available printer types are:\n");
    const std::string list = "install/printers.fax";
    // A missing list is told and passed over; the number is asked for all the same.
    if (std::string text; platform::read_text_file(list, text) == OS_OK) {
        for (const std::string_view line : platform::lines_of(text))
            msg_print(line);
    } else {
        msg_error(format("Unable to show printer list, cannot find file %s", list.c_str()));
    }
    const std::string_view parameters = field_text(settings.printer_parameters);
    std::string number;
    // The stored number becomes the suggestion: "-i30 -m12 -x" gives "12", cut at the blank.
    // Without "-m" the suggestion is empty.
    if (const std::size_t at = parameters.find("-m"); at != parameters.npos) {
        const std::string_view rest = parameters.substr(at + 2);
        number = std::string(rest.substr(0, rest.find(' ')));
    }
    ask_text("Give printer number", number, 3);
    // Rewrites the whole field, so other options that stood in it are dropped.
    set_field(settings.printer_parameters, "-i30 -m" + number);
    return 0;
}

void ask_responsible_users() {
    qvini_fax& settings = fax();
    msg_print("Give the username(s) of the users who will receive incoming faxes\n");
    // An empty first answer leaves `given` false and the round starts again; one name is enough to
    // finish.
    for (bool given = false; !given;) {
        msg_print(format("One to %d must be given\n", most_responsible));
        for (int user = 0; user < most_responsible; ++user) {
            ask_field(format("User %d ", user + 1), settings.responsible[user], 20);
            if (field_text(settings.responsible[user]).empty()) {
                // Clears everything from the first empty answer on, so the list has no gaps: after
                // two names and an empty answer, users 3 to 5 are empty whatever they held before.
                for (int rest = user; rest < most_responsible; ++rest)
                    set_field(settings.responsible[rest], "");
                break;
            }
            given = true;
        }
    }
    msg_print("Give the subject text for the alarm about incoming faxes\n");
    msg_print("The token <P> stands for the number of pages received\n");
    ask_field("", settings.incoming_subject, 75);
    msg_print("Give the message text for incoming faxes\n");
    msg_print("Fax pages are sent as attachments of this mail message\n");
    ask_field("", settings.message_text, 75);
}

void ask_telephone(inst_product code) {
    msg_print(code == product::gammafax
                  ? "Give the telephone number to which your fax card is connected."
                  : "Give the telephone number to which your fax box is connected.");
    msg_print("\n");
    // Asks until the number is valid. country_code depends on this, as it skips the first
    // character without looking at it.
    do {
        msg_print("Use the international format +country-area-telephone\n");
        ask_field("", fax().telephone, 32);
    } while (!is_valid_telephone(field_text(fax().telephone)));
}

// Earlier answers decide which later questions come. A refusal from ask_printer returns at once,
// with the answers given so far left in the settings.
int ask_all(inst_product code) {
    qvini_fax& settings = fax();
    if (code == product::dunvik_fax)
        ask_boxes();
    const char way =
        letter("Do you want to send and receive (S) faxes or just receive (R) ", 'S', "SR");
    settings.do_not_send = way == 'R' ? 1 : 0;
    const bool sending = settings.do_not_send == 0;
    settings.print_incoming = yes("Do you want incoming faxes printed (Y/N) ", 'Y') ? 1 : 0;
    // When the gateway only receives, the question is skipped and the setting becomes 0.
    settings.print_outgoing =
        sending && yes("Do you want outgoing faxes printed (Y/N) ", 'Y') ? 1 : 0;
    if (settings.print_incoming == 1 || settings.print_outgoing == 1)
        if (const int refused = ask_printer(code); refused != 0)
            return refused;
    settings.save_incoming =
        yes("Do you want incoming faxes saved to the mailboxes of responsible users(Y/N) ", 'Y')
            ? 1
            : 0;
    if (settings.save_incoming == 1)
        ask_responsible_users();
    ask_telephone(code);
    if (sending) {
        ask_field("Give the dial out prefix", settings.dial_out_prefix, 32);
        ask_field("Give the international prefix", settings.dial_international_prefix, 32);
        // The setting is a single character, with NUL for none. A string built from NUL would have
        // length 1, so it is cleared to offer an empty suggestion.
        std::string trunk(1, settings.trunk_prefix_char);
        if (settings.trunk_prefix_char == '\0')
            trunk.clear();
        ask_text("Give the trunk prefix ", trunk, 1);
        settings.trunk_prefix_char = trunk.empty() ? '\0' : trunk[0];
        ask_field("Give the own switch prefix", settings.own_switch_prefix, 32);
    }
    settings.no_header_page_ff =
        yes("Do you want mail messages printed on the header page (Y/N) ", 'Y') ? 1 : 0;
    return 0;
}

// The digits after "+" up to the first "-".
std::string country_code(std::string_view telephone) {
    // Needs a text with at least the "+", since substr(1) throws on an empty one. "+358-9-1234"
    // gives "358".
    const std::string_view rest = telephone.substr(1);
    return std::string(rest.substr(0, rest.find('-')));
}

void write_card_configuration() {
    msg_print("Creating FAX\\GFAX.$DC file...\n");
    const std::string telephone(field_text(fax().telephone));
    const std::string country = country_code(telephone);
    // The countries that take the second template, as numbers: +033 is France too.
    constexpr std::int32_t own_dialling_countries[] = {33, 34, 49};
    // The number only chooses the template; the file gets the text as typed. "+033-1-1234" takes
    // the second template and writes "country 1 033".
    const std::int32_t country_number = leading_number(country).value_or(0);
    const bool own_dialling = std::ranges::find(own_dialling_countries, country_number) !=
                              std::end(own_dialling_countries);
    const std::string source = own_dialling ? "install/gfaxdfx.$dc" : "install/gfax.$dc";
    const std::string target = "fax/gfax.$dc";

    // The new text is put together in memory before the target is opened, so a missing template
    // leaves an existing target as it was.
    std::string text;
    if (platform::read_text_file(source, text) != OS_OK) {
        msg_error(format("Cannot find file %s", source.c_str()));
        msg_print("You must generate the fax configuration file yourself\n");
        return;
    }
    std::string written;
    for (std::string_view line : platform::lines_of(text)) {
        if (line.starts_with("country"))
            written += format("country 1 %s\n", country.c_str());
        else if (line.starts_with("csid"))
            written += format("csid 1 %s\n", telephone.c_str());
        else
            written += std::string(line);
        // Adds a line end only where the line did not bring its own, so none is doubled.
        if (!written.ends_with('\n'))
            written += '\n';
    }
    if (platform::write_text_file(target, written) != OS_OK) {
        msg_error(format("Cannot open file %s", target.c_str()));
        msg_print("You must generate the fax configuration file yourself\n");
    }
}

// Uses the ports as ask_boxes left them. Box 2 on COM2 at 19200 gives fax/dunvik2.com with the
// lines "port = COM2" and "speed = 19200".
void write_port_files() {
    const int count = fax().dunviks;
    msg_print(count == 1 ? "Creating fax/dunvik1.com file...\n"
                         : "Creating fax/dunvikn.com files...\n");
    // The second bound keeps the index inside dunvik_ports whatever count the settings hold. A
    // file that fails does not stop the ones after it.
    for (int box = 1; box <= count && box <= most_boxes; ++box) {
        const dunvik_port& port = dunvik_ports[box - 1];
        const std::string path = format("fax/dunvik%d.com", box);
        const std::string text =
            format("port = %s\nspeed = %d\n", port.device.c_str(), int(port.speed));
        if (platform::write_text_file(path, text) != OS_OK)
            msg_error(format("Cannot create file %s", path.c_str()));
    }
}

}  // namespace

// "+358-9-1234" and "+1-234" pass. "+358" has no separator, "+1-2-3-4" has three, and "+1--2" has
// two side by side, so these are refused.
bool is_valid_telephone(std::string_view number) {
    if (number.size() < 2 || number[0] != '+' || number[1] == '-' || number.ends_with('-'))
        return false;
    int separators = 0;
    for (std::size_t at = 1; at < number.size(); ++at) {
        if (number[at] == '-') {
            if (number[at - 1] == '-')
                return false;
            ++separators;
        } else if (!is_digit(number[at])) {
            return false;
        }
    }
    return separators == 1 || separators == 2;
}

// Tries the name by opening it for writing, without creating it. A name that does not open is
// reported as not available, an ordinary file that opens as not a device, and a device gives the
// empty answer.
std::string printer_problem(const std::string& name) {
    platform::file printer;
    if (printer.open(name, {.access = platform::rights::write,
                            .create = platform::creation::never}) != OS_OK)
        return format("WARNING: %s is not available", name.c_str());
    std::uint64_t size = 0;
    // The size is asked only of something that is not a device; the answer merely chooses between
    // the two warnings.
    if (!printer.is_device() && printer.size(size) != OS_OK)
        return format("WARNING: Unable to use %s as printer", name.c_str());
    if (!printer.is_device())
        return format("WARNING: %s is not a device", name.c_str());
    return {};
}

int fax_gateway_dialogs(inst_product code) {
    return dialog([code] { return ask_all(code); });
}

int fax_write_files(inst_product code) {
    if (code == product::gammafax)
        write_card_configuration();
    else if (code == product::dunvik_fax)
        write_port_files();
    return 0;
}

}  // namespace qv::installer
