#pragma once
// The facts the unit tests share with the system tests, read from the one
// file that holds them (tests/data/shared.txt, whose head says its form).

#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "input/InputServices.h"
#include "shared_data_text.h"

namespace shared_data {

// A line of the file after its keyword: the numbers, then the words that
// say what it is.
struct Line {
    std::vector<std::int32_t> numbers;
    std::string words;
};

// Every line of keyword `key`, in the file's order; throws when there is none,
// or when a number is not a 32-bit one.
inline std::vector<Line> Lines(std::string_view key)
{
    std::vector<Line> lines;
    std::istringstream text(SharedTestDataText);
    std::string row;
    while (std::getline(text, row)) {
        std::istringstream fields(row);
        std::string word;
        if (!(fields >> word) || word != key)
            continue;
        Line line;
        while (fields >> word) {
            std::size_t used = 0;
            long long value = 0;
            bool number = line.words.empty();
            try {
                value = number ? std::stoll(word, &used) : 0;
            } catch (const std::invalid_argument&) {
                number = false;
            }
            if (number && used == word.size()) {
                if (value < INT32_MIN || value > INT32_MAX)
                    throw std::out_of_range("shared test data: " + row + ": " + word + " is not a 32-bit number");
                line.numbers.push_back(static_cast<std::int32_t>(value));
            } else {
                line.words += (line.words.empty() ? "" : " ") + word;
            }
        }
        lines.push_back(line);
    }
    if (lines.empty())
        throw std::runtime_error("shared test data: no line " + std::string(key));
    return lines;
}

// The four numbers of a line; throws when it has other than four.
inline std::vector<std::int32_t> FourNumbers(const Line& line)
{
    if (line.numbers.size() != 4)
        throw std::runtime_error("shared test data: want four numbers before: " + line.words);
    return line.numbers;
}

inline ScreenRect Rect(const Line& line)
{
    const std::vector<std::int32_t> n = FourNumbers(line);
    return {n[0], n[1], n[2], n[3]};
}

// The desk of four monitors, from the primary's corner.
struct Monitor {
    ScreenRect rect;
    std::string name;
};
struct Desk {
    std::vector<Monitor> monitors; // the primary first
    ScreenRect virtualScreen;
};
inline Desk FourMonitorDesk()
{
    Desk desk;
    for (const Line& line : Lines("four_monitor"))
        desk.monitors.push_back({Rect(line), line.words});
    desk.virtualScreen = Rect(Lines("four_virtual").front());
    return desk;
}

// A point on no monitor of that desk and the monitor pixel a move ends on.
struct Gap {
    ScreenPoint target;
    ScreenPoint arrival;
    std::string what;
};
inline std::vector<Gap> FourMonitorGaps()
{
    std::vector<Gap> gaps;
    for (const Line& line : Lines("four_gap")) {
        const std::vector<std::int32_t> n = FourNumbers(line);
        gaps.push_back({{n[0], n[1]}, {n[2], n[3]}, line.words});
    }
    return gaps;
}

} // namespace shared_data
