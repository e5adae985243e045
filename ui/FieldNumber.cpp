#include "ui/FieldNumber.h"

#include <optional>

#include "ui/Errors.h"

namespace {

std::optional<unsigned> DigitValue(char c, unsigned base)
{
    unsigned v;
    if (c >= '0' && c <= '9')
        v = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
        v = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        v = static_cast<unsigned>(c - 'A' + 10);
    else
        return std::nullopt;
    if (v >= base)
        return std::nullopt;
    return v;
}

// Reads digits of `base` from s[pos] to the end. The magnitude is kept in 64
// bits and given up as soon as it passes `limit`, so no length of text
// overflows it.
std::optional<std::uint64_t> ParseMagnitude(const std::string& s, std::size_t pos, unsigned base, std::uint64_t limit)
{
    if (pos >= s.size())
        return std::nullopt;
    std::uint64_t value = 0;
    for (; pos < s.size(); ++pos) {
        const auto digit = DigitValue(s[pos], base);
        if (!digit)
            return std::nullopt;
        value = value * base + *digit;
        if (value > limit)
            return std::nullopt;
    }
    return value;
}

std::optional<std::int32_t> ParseFieldNumber(const std::string& s)
{
    std::size_t pos = s.find_first_not_of(' ');
    if (pos == std::string::npos)
        return std::nullopt;
    bool negative = false;
    if (s[pos] == '+' || s[pos] == '-') {
        negative = s[pos] == '-';
        ++pos;
    }
    unsigned base = 10;
    if (pos < s.size() && (s[pos] == '$' || s[pos] == 'x' || s[pos] == 'X')) {
        base = 16;
        pos += 1;
    } else if (pos + 1 < s.size() && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) {
        base = 16;
        pos += 2;
    }
    if (base == 16) {
        // Hexadecimal may use all 32 bits; the pattern is the value.
        const auto magnitude = ParseMagnitude(s, pos, 16, 0xFFFFFFFFull);
        if (!magnitude)
            return std::nullopt;
        const auto pattern = static_cast<std::uint32_t>(*magnitude);
        return static_cast<std::int32_t>(negative ? 0u - pattern : pattern);
    }
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    const auto magnitude = ParseMagnitude(s, pos, 10, limit);
    if (!magnitude)
        return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

} // namespace

std::int32_t StrToInt(const std::string& text)
{
    if (const auto value = ParseFieldNumber(text))
        return *value;
    throw EConvertError("'" + text + "' is not a valid integer value");
}
