#pragma once
// Text between the program's UTF-8 strings and the wide strings that the
// Windows "W" functions take.

#include <string>

std::wstring WideFromUtf8(const std::string& text);
std::string Utf8FromWide(const std::wstring& text);
