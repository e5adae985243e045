#pragma once
// The number in an entry field. Spaces before it are skipped, then an
// optional sign, then decimal digits (signed 32-bit range) or a hexadecimal
// prefix ("$", "x", "X", "0x", "0X") and hexadecimal digits of at most 32 bits,
// taken as a 32-bit pattern. The number must fill the rest of the text.

#include <cstdint>
#include <string>

// Raises EConvertError "'<text>' is not a valid integer value" when the text
// is no such number.
std::int32_t StrToInt(const std::string& text);
