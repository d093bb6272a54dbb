/*
 * Types answers ahead into the fax gateway's dialogs, then checks the run's fax record, the screen
 * and the files written on the test machine's disk. The dialogs fill current_run().records.fax and
 * fax_write_files works from it, so a test either goes through the dialogs first or sets the
 * fields itself. Keys must be typed before the call and in the order of the questions. A dialog
 * result of 0 means answered, 1 refused and -1 left by escape, while fax_write_files returns 0
 * even when a file fails and tells the failure on the screen.
 */
#include <gmock/gmock.h>

#include "base/text.h"
#include "common/scripted_console.h"
#include "installer/products/fax.h"
#include "installer/products/state.h"
#include "platform/path.h"

namespace qv::test {
namespace {

using namespace installer;
using testing::HasSubstr;
using testing::Not;

// Ctrl+Backspace at the start of a field empties it.
constexpr std::string_view clear = "\x08";

// The working directory matters here because the installer names its files relative to it, as in
// fax/dunvik1.com. The run's state lives outside the fixture, so reset_run keeps the answers of
// one test out of the next.
struct fax : scripted_console {
    const machine& disk = this_machine();

    void SetUp() override {
        scripted_console::SetUp();
        disk.make_directory("C:\\qv\\fax");
        disk.make_directory("C:\\qv\\install");
        ASSERT_EQ(platform::set_current_directory("C:\\qv"), OS_OK);
        reset_run();
    }
};

// A plus sign is followed by two or three groups of digits with single hyphens between them. +3589
// has one group and +1-2-3-4 has four, so both are refused.
TEST(fax_telephone, is_in_the_international_form) {
    for (const char* valid : {"+33-1-234567", "+358-9-1", "+1-5"})
        EXPECT_TRUE(is_valid_telephone(valid)) << valid;
    for (const char* invalid : {"+-9", "+358--9", "+358-9-", "358-9", "+3589", "+1-2-3-4", "+1-a"})
        EXPECT_FALSE(is_valid_telephone(invalid)) << invalid;
}

TEST_F(fax, asks_a_receiving_gateway_nothing_of_sending_and_writes_a_file_for_each_box) {
    type("2\r");
    type(std::string(clear) + "COM3\r" + std::string(clear) + "9600\r");
    // Enter alone keeps the speed that the field offers, which is the 19200 found in the second
    // file.
    type(std::string(clear) + "COM4\r\r");
    // The letter x is no answer, so the question comes again and r makes the gateway one that only
    // receives. After the two N the telephone +-9 is refused in the same way before +358-9-1 is
    // taken.
    type("x\rr\rN\rN\r");
    type(std::string(clear) + "+-9\r" + std::string(clear) + "+358-9-1\rN\r");
    ASSERT_EQ(fax_gateway_dialogs(product::dunvik_fax), 0);
    const common::qvini_fax& settings = current_run().records.fax;
    EXPECT_EQ(settings.dunviks, 2);
    EXPECT_EQ(settings.do_not_send, 1);
    EXPECT_EQ(settings.print_outgoing, 0);
    EXPECT_EQ(settings.no_header_page_ff, 0);
    EXPECT_STREQ(settings.telephone, "+358-9-1");
    const std::string output = shown();
    EXPECT_THAT(output, Not(HasSubstr("outgoing")));
    EXPECT_THAT(output, Not(HasSubstr("dial out")));
    EXPECT_THAT(output, Not(HasSubstr("shared printer")));
    EXPECT_THAT(output, HasSubstr("Details for port 2:"));

    EXPECT_EQ(fax_write_files(product::dunvik_fax), 0);
    EXPECT_EQ(disk.read("C:\\qv\\fax\\dunvik1.com"), "port = COM3\r\nspeed = 9600\r\n");
    EXPECT_EQ(disk.read("C:\\qv\\fax\\dunvik2.com"), "port = COM4\r\nspeed = 19200\r\n");
    EXPECT_THAT(shown(), HasSubstr("Creating fax/dunvikn.com files...\n"));

    // A box whose file cannot be written is told, and the next box follows.
    std::filesystem::remove(disk.host("C:\\qv\\fax\\dunvik1.com"));
    std::filesystem::remove(disk.host("C:\\qv\\fax\\dunvik2.com"));
    // A directory under the file's name makes the creation fail. The second file was removed as
    // well, so its content below can only come from this call.
    disk.make_directory("C:\\qv\\fax\\dunvik1.com");
    EXPECT_EQ(fax_write_files(product::dunvik_fax), 0);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Cannot create file fax/dunvik1.com\n"));
    EXPECT_EQ(disk.read("C:\\qv\\fax\\dunvik2.com"), "port = COM4\r\nspeed = 19200\r\n");
}

TEST_F(fax, wants_a_responsible_user_and_the_prefixes_of_a_sending_gateway) {
    // A name left from before goes once the list ends ahead of it.
    set_field(current_run().records.fax.responsible[3], "OLD");
    type("\r\r\r\rN\rN\r\r");
    // The empty first answer is refused, since one user at least must be given. After BO, Enter
    // ends the list, and the entries behind it are emptied.
    type("\rANNA\rBO\r\r");
    type("Pages <P>\rSee the attachments\r+358-9-1\r");
    type("0\r00\r9\r\r\r");
    ASSERT_EQ(fax_gateway_dialogs(product::dunvik_fax), 0);
    const common::qvini_fax& settings = current_run().records.fax;
    EXPECT_EQ(settings.save_incoming, 1);
    EXPECT_STREQ(settings.responsible[0], "ANNA");
    EXPECT_STREQ(settings.responsible[1], "BO");
    EXPECT_STREQ(settings.responsible[2], "");
    EXPECT_STREQ(settings.responsible[3], "");
    EXPECT_STREQ(settings.incoming_subject, "Pages <P>");
    EXPECT_STREQ(settings.message_text, "See the attachments");
    EXPECT_STREQ(settings.dial_out_prefix, "0");
    EXPECT_STREQ(settings.dial_international_prefix, "00");
    EXPECT_EQ(settings.trunk_prefix_char, '9');
    EXPECT_EQ(settings.no_header_page_ff, 1);
    const std::string output = shown();
    const std::string asked = "One to 5 must be given\n";
    // The first and the last place of the text differ only if it was printed at least twice, that
    // is, if the question was asked again.
    EXPECT_NE(output.find(asked), output.rfind(asked));
    EXPECT_THAT(output, HasSubstr("The token <P> stands for the number of pages received\n"));
}

TEST_F(fax, insists_on_a_box_count_and_leaves_on_escape) {
    // Counts of 0 and 17 are refused and 12 is taken. Escape at the next question gives -1 but
    // does not undo the 12, so the record may be half filled after an escape.
    type(std::string(clear) + "0\r" + std::string(clear) + "17\r" + std::string(clear) +
         "12\r\x1b");
    EXPECT_EQ(fax_gateway_dialogs(product::dunvik_fax), -1);
    EXPECT_EQ(current_run().records.fax.dunviks, 12);
}

TEST_F(fax, refuses_a_printer_name_that_is_kept_after_a_warning) {
    disk.write("C:\\qv\\printer", "not a device");
    type("S\rY\r");
    // After the first warning Y leads back to the name. After the second, N keeps the name that
    // was warned of, and the dialog ends with 1.
    type("Y\r" + std::string(clear) + "C:\\qv\\none\rY\r" + std::string(clear) +
         "C:\\qv\\printer\rN\r");
    EXPECT_EQ(fax_gateway_dialogs(product::gammafax), 1);
    const std::string output = shown();
    EXPECT_THAT(output, HasSubstr("WARNING: C:\\qv\\none is not available"));
    EXPECT_THAT(output, HasSubstr("WARNING: C:\\qv\\printer is not a device"));
    // Trying a name neither makes nor empties a file.
    EXPECT_FALSE(disk.exists("C:\\qv\\none"));
    EXPECT_EQ(disk.read("C:\\qv\\printer"), "not a device");
    EXPECT_EQ(printer_problem("NUL"), "");
}

TEST_F(fax, configures_the_card_from_the_template_of_its_country) {
    disk.write("C:\\qv\\install\\gfax.$dc", "board 1\r\ncountry 1 0\r\ncsid 1 x\r\n");
    // The first line tells the two templates apart in the result. This one also lacks its last
    // line end, which the written file must have.
    disk.write("C:\\qv\\install\\gfaxdfx.$dc", "board 2\r\ncountry 1 0\r\ncsid 1 x\r\nlast");
    struct template_case {
        const char* telephone;
        std::string file;
    };
    // Codes 33 and 049 take the second template, 358 the general one. The digits up to the first
    // hyphen replace the 0 of the country line with any leading zero kept, so +049-30-1 gives 049,
    // and the csid line gets the whole number.
    for (const template_case& c :
         {template_case{"+33-1-234567",
                        "board 2\r\ncountry 1 33\r\ncsid 1 +33-1-234567\r\nlast\r\n"},
          template_case{"+049-30-1", "board 2\r\ncountry 1 049\r\ncsid 1 +049-30-1\r\nlast\r\n"},
          template_case{"+358-9-1", "board 1\r\ncountry 1 358\r\ncsid 1 +358-9-1\r\n"}}) {
        set_field(current_run().records.fax.telephone, c.telephone);
        EXPECT_EQ(fax_write_files(product::gammafax), 0);
        EXPECT_EQ(disk.read("C:\\qv\\fax\\gfax.$dc"), c.file) << c.telephone;
    }
    std::filesystem::remove_all(disk.host("C:\\qv\\fax"));
    EXPECT_EQ(fax_write_files(product::gammafax), 0);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Cannot open file fax/gfax.$dc\n"
                                   "You must generate the fax configuration file yourself\n"));
    // The telephone is still the +358-9-1 of the last case, so this is the template wanted. The
    // missing template is reported although the fax directory is gone too.
    std::filesystem::remove(disk.host("C:\\qv\\install\\gfax.$dc"));
    EXPECT_EQ(fax_write_files(product::gammafax), 0);
    EXPECT_THAT(shown(), HasSubstr("ERROR: Cannot find file install/gfax.$dc\n"
                                   "You must generate the fax configuration file yourself\n"));
}

}  // namespace
}  // namespace qv::test
