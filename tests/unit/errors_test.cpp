// The central error display: the title it shows, the text it shows, and
// that an error raised by a handler stops there and the program goes on.

#include <clocale>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"
#include "ui/Errors.h"

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

TEST(ApplicationTitle, IsTheFileNameUpToItsFirstDotWithTheRestInLowerCase)
{
    const TextCase cases[] = {
        {"Project1.exe", "Project1"},
        {"C:\\dir\\PROJECT1.EXE", "Project1"},
        {"/usr/bin/Project1", "Project1"},
        {"/usr/bin/PROJECT1", "Project1"},
        // Only letters after the first are lowered; the first stays as it is.
        {"/usr/bin/project1", "project1"},
        {"a.b.c", "a"},
        {"mY.Tool.exe", "my"},
        // Dots in folder names do not count.
        {"C:\\My.Folder\\Clicker.exe", "Clicker"},
        {"/opt/v1.2/bin/Project1", "Project1"},
        {"C:/mixed\\Sep/ARUN.EXE", "Arun"},
        {"", ""},
        {".hidden", ""},
        {"/usr/bin/", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplicationTitle(c.input), c.expected) << "path '" << c.input << "'";
}

// The name is UTF-8: a locale of one byte per character must not take the
// bytes of "É" for letters of its own and lower them.
TEST(ApplicationTitle, LowersOnlyAsciiLettersWhateverTheLocale)
{
    const std::string path = "/opt/\xC3\x89T\xC3\x89.exe"; // "ÉTÉ"
    const std::string expected = "\xC3\x89t\xC3\x89";
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", ".1252", "en_US.ISO-8859-1", "de_DE.ISO-8859-1", "fr_FR.ISO-8859-1"}) {
        if (std::setlocale(LC_CTYPE, locale) != nullptr) {
            EXPECT_EQ(ApplicationTitle(path), expected) << "locale " << locale;
        }
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(ErrorDisplayText, AddsAFullStopUnlessTheMessageEndsInOneOrBelowIt)
{
    const TextCase cases[] = {
        {"abc", "abc."},
        {"abc.", "abc."},
        {"abc!", "abc!"},   // '!' (0x21) is below '.' (0x2E)
        {"abc ", "abc "},
        {"abc)", "abc)"},   // 0x29
        {"abc-", "abc-"},   // 0x2D, just below
        {"abc\n", "abc\n"},
        {"abc/", "abc/."},  // 0x2F, just above
        {"abc?", "abc?."},
        {"'x' is not a valid integer value", "'x' is not a valid integer value."},
        {"'5 ' is not a valid integer value", "'5 ' is not a valid integer value."},
        {"Not enough timers available", "Not enough timers available."},
        // A UTF-8 ending is a character above '.', whatever a signed char says.
        {"\xE9\x94\x99\xE8\xAF\xAF", "\xE9\x94\x99\xE8\xAF\xAF."},
        // Nothing to end in: the full stop is added.
        {"", "."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorDisplayText(c.input), c.expected) << "message '" << c.input << "'";
}

TEST(DispatchEvent, ShowsTheErrorOfAHandlerAndStopsTheHandlerThere)
{
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string shownText;
    };
    const Case cases[] = {
        {"conversion error", [] { throw EConvertError("'abc' is not a valid integer value"); },
         "'abc' is not a valid integer value."},
        {"timer shortage", [] { throw EOutOfResources("Not enough timers available"); },
         "Not enough timers available."},
        {"any standard error", [] { throw std::runtime_error("disk full!"); }, "disk full!"},
        {"something that is no error class", [] { throw 42; }, "Unknown error."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeErrorDisplay display;
        bool ranOn = false;

        DispatchEvent(display, "Project1", [&] {
            c.raise();
            ranOn = true;
        });

        EXPECT_FALSE(ranOn);
        ASSERT_EQ(display.shown.size(), 1u);
        EXPECT_EQ(display.shown[0].title, "Project1");
        EXPECT_EQ(display.shown[0].text, c.shownText);
    }
}

TEST(DispatchEvent, AHandlerThatSucceedsShowsNothingAndLaterHandlersStillRun)
{
    FakeErrorDisplay display;
    std::vector<std::string> ran;

    DispatchEvent(display, "Project1", [&] { ran.push_back("first"); });
    DispatchEvent(display, "Project1", [&] {
        ran.push_back("second");
        throw EConvertError("'' is not a valid integer value");
    });
    DispatchEvent(display, "Project1", [&] { ran.push_back("third"); });

    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_EQ(display.shown.size(), 1u);
    EXPECT_EQ(display.shown[0].text, "'' is not a valid integer value.");
}

// A message box runs a message loop of its own: while it is open, further
// events are dispatched, and they may fail too.
class NestedLoopDisplay : public ErrorDisplay {
public:
    void ShowError(const std::string& title, const std::string& text) override
    {
        shown.push_back(title + ": " + text);
        if (shown.size() == 1)
            DispatchEvent(*this, title, [] { throw EOutOfResources("Not enough timers available"); });
    }
    std::vector<std::string> shown;
};

TEST(DispatchEvent, AnErrorRaisedWhileABoxIsOpenIsShownToo)
{
    NestedLoopDisplay display;

    DispatchEvent(display, "Project1", [] { throw EConvertError("'q' is not a valid integer value"); });

    const std::vector<std::string> expected{
        "Project1: 'q' is not a valid integer value.",
        "Project1: Not enough timers available.",
    };
    EXPECT_EQ(display.shown, expected);
}

} // namespace
