// The number in an entry field: what converts, to which value, and the exact
// message for everything that does not.

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ui/Errors.h"
#include "ui/FieldNumber.h"
#include "test_platform.h"

namespace {

using unit_fixture::Int32Max;
using unit_fixture::Int32Min;

// A text StrToInt must accept and the exact 32-bit value it must give for it.
struct Accepted {
    const char* text;
    std::int32_t value;
};

TEST(FieldNumber, ConvertsDecimalAndHexadecimalText)
{
    // Hexadecimal may be written with '$', 'x', 'X', '0x' or '0X', after an optional sign and
    // leading spaces; eight hex digits are taken as the bit pattern, so "$FFFFFFFF" gives -1 and
    // "$80000000" gives Int32Min.
    const Accepted cases[] = {
        {"500", 500},
        {" 500", 500},
        {"   -12", -12},
        {"+5", 5},
        {"-0", 0},
        {"0", 0},
        {"007", 7},
        {"2147483647", Int32Max},
        {"-2147483648", Int32Min},
        {"$1F", 31},
        {"$1f", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x1F", 31},
        {"0X1F", 31},
        {"+$1F", 31},
        {"  0x10", 16},
        {"0x0", 0},
        {"$FFFFFFFF", -1},
        {"0xffffffff", -1},
        {"$80000000", Int32Min},
        {"0x7FFFFFFF", Int32Max},
        {"-$1", -1},
        {"-0x10", -16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        std::int32_t value = 0;
        // The value starts at 0, so if the call throws, the comparison below still runs and
        // reports a definite mismatch.
        EXPECT_NO_THROW(value = StrToInt(c.text));
        EXPECT_EQ(value, c.value);
    }
}

TEST(FieldNumber, RejectsEverythingElseQuotingTheText)
{
    // Trailing or tab whitespace, a sign after the prefix, doubled signs, bare prefixes,
    // separators, exponents, values outside 32 bits and non-ASCII digits or spaces must all fail.
    const std::string rejected[] = {
        "",
        " ",
        "+",
        "-",
        "$",
        "x",
        "0x",
        "5 ",
        "500 ",
        "\t5",
        "- 5",
        "+-5",
        "--5",
        "$+1",
        "0x-1",
        "00x1F",
        "0x 1F",
        "$G",
        "12a",
        "1,000",
        "1.0",
        "1e3",
        "2147483648",
        "-2147483649",
        "99999999999999999999999",
        "$100000000",
        "0x1FFFFFFFF",
        "\xEF\xBC\x95",   // fullwidth digit five
        "\xE3\x80\x80" "5", // ideographic space before a digit
    };
    for (const auto& text : rejected) {
        SCOPED_TRACE("text '" + text + "'");
        // Any exception other than EConvertError escapes the loop and fails the test; the message
        // quotes the text exactly and has no full stop, because ErrorDisplayText adds one.
        try {
            const std::int32_t value = StrToInt(text);
            ADD_FAILURE() << "converted to " << value;
        } catch (const EConvertError& error) {
            EXPECT_EQ(std::string(error.what()), "'" + text + "' is not a valid integer value");
        }
    }
}

} // namespace
