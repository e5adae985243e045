// Replays the fuzzing corpus and every kept regression input through
// StrToInt and the reference, with whatever compiler builds the project, so
// that each ctest run holds the conversion to what fuzzing once established.
//
//   field_number_replay DIR...
//
// Checks the reference itself on a table of known answers first: a wrong
// reference would make the replay worthless. Exits non-zero on any
// disagreement, on a directory that cannot be read, or when no input at all
// was found (a replay that checks nothing must not pass).

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/field_number_reference.h"

namespace fs = std::filesystem;
namespace ref = field_number_reference;

namespace {

struct KnownAnswer {
    std::string text;
    std::optional<std::int32_t> value; // none: the conversion error
};

const std::vector<KnownAnswer>& KnownAnswers()
{
    static const std::vector<KnownAnswer> answers{
        {"500", 500},
        {"   500", 500},
        {"+5", 5},
        {"-0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0000000000002147483647", 2147483647},
        {"$1F", 31},
        {"x1f", 31},
        {"X1f", 31},
        {"0x1F", 31},
        {"0XaBcD", 0xABCD},
        {"$FFFFFFFF", -1},
        {"-$1", -1},
        {"0x80000000", -2147483647 - 1},
        {"-0x80000000", -2147483647 - 1},
        {"-$FFFFFFFF", 1},
        {"$0000000000FFFFFFFF", -1},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"x", std::nullopt},
        {"0x", std::nullopt},
        {"5 ", std::nullopt},
        {"\t5", std::nullopt},
        {"- 5", std::nullopt},
        {"+-5", std::nullopt},
        {"0x-1", std::nullopt},
        {"$0x1", std::nullopt},
        {"1e3", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"$100000000", std::nullopt},
        {std::string("5\0" "5", 3), std::nullopt},
        {"\xEF\xBC\x95", std::nullopt}, // a full-width digit five
    };
    return answers;
}

// Counts the rows where the reference gives another answer than the table.
int CheckReference()
{
    int wrong = 0;
    for (const KnownAnswer& answer : KnownAnswers()) {
        const ref::Outcome outcome = ref::Read(answer.text);
        const bool right = answer.value ? outcome.valid && outcome.value == *answer.value
                                        : !outcome.valid && outcome.message == ref::ConversionMessage(answer.text);
        if (!right) {
            ++wrong;
            std::cout << "reference wrong on \"" << ref::Printable(answer.text) << "\": gave "
                      << ref::Describe(outcome) << "\n";
        }
    }
    return wrong;
}

// The inputs of one directory, in name order; hidden files are not inputs.
std::optional<std::vector<fs::path>> InputsIn(const fs::path& dir)
{
    std::error_code error;
    fs::directory_iterator it(dir, error);
    if (error)
        return std::nullopt;
    std::vector<fs::path> files;
    for (const auto& entry : it)
        if (entry.is_regular_file() && entry.path().filename().string().front() != '.')
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Contents(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One input: prints and counts a disagreement, or any other exception.
int CheckInput(const fs::path& file)
{
    std::string problem;
    try {
        problem = ref::Disagreement(Contents(file));
    } catch (const std::exception& error) {
        problem = std::string("StrToInt raised an unexpected error: ") + error.what();
    }
    if (problem.empty())
        return 0;
    std::cout << "FAIL " << file.string() << ": " << problem << "\n";
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    int failures = CheckReference();
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const auto files = InputsIn(argv[i]);
        if (!files) {
            std::cout << "cannot read the directory " << argv[i] << "\n";
            ++failures;
            continue;
        }
        for (const fs::path& file : *files)
            failures += CheckInput(file);
        inputs += files->size();
    }
    std::cout << KnownAnswers().size() << " known answers, " << inputs << " inputs replayed, " << failures
              << " failures\n";
    if (inputs == 0) {
        std::cout << "no input found: nothing was checked\n";
        return 1;
    }
    return failures == 0 ? 0 : 1;
}
