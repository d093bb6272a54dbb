/*
 * Checks the wording of error texts, both from the call that picks it by the source of an error
 * and from the calls for a single family, which write into a buffer of the caller. Tables pair the
 * inputs with the full text expected, and a last loop runs through the code ranges of the two
 * engines. For these engines a code with a text reads as "error -17:" and one without as
 * "error:-75", so the punctuation tells which way was taken.
 */
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include <quillmarsh/commo.h>

namespace {

TEST(status_texts, follow_a_code_to_the_layer_that_it_came_from) {
    // The hexadecimal part holds the low 16 bits of a code: 70000 is 0x11170 and prints as 0x1170,
    // and -10 prints as 0xFFF6. An invalid parameter packs two numbers into the detail: 0x305
    // gives parameter 5 from its low byte and field 3 from the next one.
    const struct {
        int source, code, detail;
        const char* text;
    } cases[] = {
        {0, 0, 0, "Undefined OS error:0(0x0000)"},
        {0, -1, 0, "Undefined OS error:-1(0xFFFF)"},
        {0, 70000, 0, "OS error:70000(0x1170)"},
        {0, -10, 0, "OS error:-10(0xFFF6)"},
        {0, -17, 0, "OBJIX error -17:container corrupted"},
        {0, -199, 0, "OBJST error:-199(0xFF39)"},
        {0, 335, 0, "NetBIOS error:  adapter failure (0x50)"},
        {1, 0, 0, "NetBIOS error: undefined error"},
        {1, 259, 0, "NetBIOS error: 0x04"},
        {1, -12, 0, "APPC protocol error"},
        {1, 2138, 0, "NetBIOS error: network software not started"},
        {3, -10, 0, "OBJIX error -10:OK"},
        {3, -75, 0, "OBJIX error:-75(0xFFB5)"},
        {3, -99, 0, "OBJIX error:-99(0xFF9D)"},
        {3, -111, 0, "OBJST error -111:wanted attachment was not found"},
        {3, -1000, 0, "OBJST error:-1000(0xFC18)"},
        // A source with no texts of its own is named by its number, before the pair form.
        {5, 3, 0, "Subsystem 5 error:  mst=3(0x0003) dst=0(0x0000)"},
        {13, 1, 0x1102, "Internal server error, DataComm error:object does not exist"},
        {13, 15, 9, "Local API error, DataComm error:9(0x0009)"},
        {8, 6, 260,
         "Communication error with Directory server, NetBIOS error:  command timed out (0x05)"},
        {13, 7, -4, "Application error, detail status:-4"},
        {13, 10, 0x305, "Invalid parameter, parameter:5, field:3"},
        {13, 10, 0, "Invalid parameter"},
        {13, 101, 1, "API error: mst=101(0x0065) dst=1(0x0001)"},
        {7, -1, 0, "API error: mst=-1(0xFFFF) dst=0(0x0000)"},
        {8, 101, 0, "Directory entry not found"},
        {8, 106, 0, "API (directory) error: mst=106(0x006A) dst=0(0x0000)"},
        {10, 117, 0, "Entry not found from directory"},
        {12, 110, 0, "Forum not ready"},
    };
    for (const auto& row : cases)
        EXPECT_STREQ(error_text(row.source, row.code, row.detail), row.text);

    // The wording between the quotes is left open, so just the form is checked: quoted, with no
    // full stop before the closing quote.
    const std::string denied = error_text(ERROR_SOURCE_DATABASE, OS_ERR_ACCESS_DENIED, 0);
    EXPECT_TRUE(denied.starts_with("OS error:'") && denied.ends_with("'") &&
                !denied.ends_with(".'"))
        << denied;
}

TEST(status_texts, by_family_take_the_codes_that_each_family_may_have_been_handed) {
    using family_text = std::function<char*(char*)>;
    // The lambdas give calls with one, two or three numbers the same signature, so that one loop
    // can run them.
    const std::pair<family_text, const char*> cases[] = {
        {[](char* b) { return os_error_text(-17, b); }, "OBJIX error -17:container corrupted"},
        {[](char* b) { return os_error_text(335, b); }, "NetBIOS error:  adapter failure (0x50)"},
        {[](char* b) { return transport_error_text(-12, b); }, "APPC protocol error"},
        {[](char* b) { return transport_error_text(0, b); }, "NetBIOS error: undefined error"},
        {[](char* b) { return database_error_text(-111, b); },
         "OBJST error -111:wanted attachment was not found"},
        // Each engine takes a code of the other's range for its own.
        {[](char* b) { return objix_error_text(-111, b); }, "OBJIX error:-111(0xFF91)"},
        {[](char* b) { return objst_error_text(-17, b); }, "OBJST error:-17(0xFFEF)"},
        {[](char* b) { return objix_error_text(70000, b); }, "OS error:70000(0x1170)"},
        {[](char* b) { return objst_error_text(70000, b); }, "OS error:70000(0x1170)"},
        {[](char* b) { return datacomm_error_text(0x1102, b); },
         "DataComm error:object does not exist"},
        {[](char* b) { return datacomm_error_text(9, b); }, "DataComm error:9(0x0009)"},
        {[](char* b) { return api_subsystem_error_text(ERROR_SOURCE_API_DIRECTORY, 101, 0, b); },
         "Directory entry not found"},
        {[](char* b) { return api_subsystem_error_text(ERROR_SOURCE_API_MAIL, 7, -4, b); },
         "Application error, detail status:-4"},
        {[](char* b) { return api_error_text(10, 0x305, b); },
         "Invalid parameter, parameter:5, field:3"},
        {[](char* b) { return api_error_text(101, 1, b); },
         "API error: mst=101(0x0065) dst=1(0x0001)"},
    };
    for (const auto& [text_of, expected] : cases) {
        char buffer[ERROR_TEXT_SIZE];
        // With the buffer full of 'x', a missing terminator shows, because the comparison runs on
        // into the filling instead of meeting a stray zero.
        std::memset(buffer, 'x', sizeof buffer);
        // The result must be the caller's own buffer. This call also has to come first, since the
        // next check reads what it wrote.
        EXPECT_EQ(text_of(buffer), buffer);
        EXPECT_STREQ(buffer, expected);
    }
}

TEST(status_texts, exist_for_every_code_of_both_engines) {
    // Goes from -10 to -74, then jumps to -100 and on to -150. The codes between are left out
    // because those such as -75 and -99 print as bare numbers.
    for (int code = -10; code >= -150; code = code == -74 ? -100 : code - 1) {
        // A code that lost its text would have a colon before its number and so fail to match this
        // start.
        const std::string start =
            (code > -99 ? "OBJIX error " : "OBJST error ") + std::to_string(code);
        EXPECT_TRUE(std::string(error_text(ERROR_SOURCE_DATABASE, code, 0)).starts_with(start))
            << code;
    }
}

}  // namespace
