// libFuzzer target: every input is an entry field's text. StrToInt must give
// the same value as the reference, or the same conversion error with the
// same message; anything else (another answer, another exception, a
// sanitizer report) stops the run and keeps the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/field_number_reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string disagreement = field_number_reference::Disagreement(text);
    if (!disagreement.empty()) {
        std::fprintf(stderr, "StrToInt disagrees with the reference: %s\n", disagreement.c_str());
        std::abort();
    }
    return 0;
}
