#pragma once
// A second, independent reading of the entry-field number, to hold StrToInt
// against. It is written the other way round on purpose: StrToInt decides
// the base from the first characters and accumulates a value with an
// overflow bound; this one tries every allowed spelling of the number in
// turn and keeps the digits as text, comparing them as big numbers with the
// bounds before any fixed-width arithmetic happens. A fault would have to be
// made twice, in two different shapes, to go unseen.
//
// Header-only so that both the libFuzzer target (clang) and the corpus
// replay that runs on every ctest (any compiler) use the same code.

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "ui/Errors.h"
#include "ui/FieldNumber.h"

namespace field_number_reference {

struct Outcome {
    bool valid = false;
    std::int32_t value = 0;
    std::string message; // the conversion error's text when not valid
};

inline std::string ConversionMessage(const std::string& text)
{
    return "'" + text + "' is not a valid integer value";
}

constexpr std::string_view DecimalDigits = "0123456789";
constexpr std::string_view HexDigits = "0123456789abcdefABCDEF";

// One way the number may be spelt after its sign.
struct Spelling {
    std::string_view prefix;
    std::string_view alphabet;
    bool hexadecimal;
};

constexpr std::array<Spelling, 6> Spellings{{
    {"", DecimalDigits, false},
    {"$", HexDigits, true},
    {"x", HexDigits, true},
    {"X", HexDigits, true},
    {"0x", HexDigits, true},
    {"0X", HexDigits, true},
}};

inline bool MadeOf(std::string_view body, std::string_view alphabet)
{
    return !body.empty() && body.find_first_not_of(alphabet) == std::string_view::npos;
}

inline std::string_view SignificantDigits(std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

// Compares two digit strings without leading zeros as numbers: the longer
// one is larger, equal lengths compare digit by digit.
inline int CompareNumbers(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

inline unsigned HexDigitValue(char c)
{
    const auto at = HexDigits.find(c);
    return static_cast<unsigned>(at < 16 ? at : at - 6); // "ABCDEF" follow "abcdef"
}

// Only called on at most 10 significant digits, so 64 bits hold it.
inline std::uint64_t ValueOf(std::string_view significant, unsigned base)
{
    std::uint64_t value = 0;
    for (const char c : significant)
        value = value * base + HexDigitValue(c);
    return value;
}

// The signed 32-bit number whose bit pattern is `pattern` (below 2^32).
inline std::int32_t FromPattern(std::uint64_t pattern)
{
    const std::int64_t wide = pattern >= 0x80000000ull ? static_cast<std::int64_t>(pattern) - 0x100000000ll
                                                       : static_cast<std::int64_t>(pattern);
    return static_cast<std::int32_t>(wide);
}

inline Outcome Invalid(const std::string& text)
{
    return {false, 0, ConversionMessage(text)};
}

// Decimal: the value, signed, must lie in [-2147483648, 2147483647].
inline Outcome ReadDecimal(const std::string& text, bool negative, std::string_view body)
{
    const std::string_view magnitude = SignificantDigits(body);
    const std::string_view bound = negative ? "2147483648" : "2147483647";
    if (CompareNumbers(magnitude, bound) > 0)
        return Invalid(text);
    const auto value = static_cast<std::int64_t>(ValueOf(magnitude, 10));
    return {true, static_cast<std::int32_t>(negative ? -value : value), {}};
}

// Hexadecimal: at most 32 significant bits, the sign applied to the pattern
// modulo 2^32.
inline Outcome ReadHexadecimal(const std::string& text, bool negative, std::string_view body)
{
    const std::string_view magnitude = SignificantDigits(body);
    if (magnitude.size() > 8)
        return Invalid(text);
    const std::uint64_t pattern = ValueOf(magnitude, 16);
    return {true, FromPattern(negative ? (0x100000000ull - pattern) % 0x100000000ull : pattern), {}};
}

inline Outcome Read(const std::string& text)
{
    std::string_view rest(text);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    // The spellings cannot overlap (a decimal body has no "x" or "$"), so
    // the first that reads the whole rest is the only one.
    for (const Spelling& spelling : Spellings) {
        if (rest.substr(0, spelling.prefix.size()) != spelling.prefix)
            continue;
        const std::string_view body = rest.substr(spelling.prefix.size());
        if (!MadeOf(body, spelling.alphabet))
            continue;
        return spelling.hexadecimal ? ReadHexadecimal(text, negative, body) : ReadDecimal(text, negative, body);
    }
    return Invalid(text);
}

// The text with every byte outside printable ASCII as \xNN, for reports.
inline std::string Printable(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

inline std::string Describe(const Outcome& outcome)
{
    return outcome.valid ? "value " + std::to_string(outcome.value)
                         : "error \"" + Printable(outcome.message) + "\"";
}

// StrToInt as it answers the text: a value, or the conversion error.
// Any other exception is left to propagate: it is a fault in itself.
inline Outcome Subject(const std::string& text)
{
    try {
        return {true, StrToInt(text), {}};
    } catch (const EConvertError& error) {
        return {false, 0, error.what()};
    }
}

// An error's message travels as a C string (what(), and every message box
// after it), so a text with a NUL byte can only be quoted up to that byte.
inline std::string AsCString(const std::string& message)
{
    return message.substr(0, message.find('\0'));
}

// Empty when StrToInt and the reference agree on `text`; otherwise one line
// naming the input, what the reference expects and what StrToInt gave.
inline std::string Disagreement(const std::string& text)
{
    Outcome expected = Read(text);
    expected.message = AsCString(expected.message);
    const Outcome got = Subject(text);
    const bool same = expected.valid == got.valid &&
                      (expected.valid ? expected.value == got.value : expected.message == got.message);
    if (same)
        return {};
    return "input \"" + Printable(text) + "\": expected " + Describe(expected) + ", got " + Describe(got);
}

} // namespace field_number_reference
