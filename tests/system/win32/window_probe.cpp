// Reads another program's windows from outside, as a test needs them, and
// prints what it finds in UTF-8, one fact per line.
//   window_probe.exe window CAPTION   the top-level window with this caption:
//                                     place, styles, owner, and its
//                                     controls in z-order (= tab order)
//   window_probe.exe box TITLE        the message box with this title: its
//                                     owner, icon, text and buttons
//   window_probe.exe capture CAPTION  which window holds the mouse in the
//                                     thread of the window with this caption
//   window_probe.exe focus CAPTION    the control of the window with this
//                                     caption that has the keyboard focus
//   window_probe.exe cursor           the cursor position
//   window_probe.exe design QUESTION  the window's design, from its own table
//                                     (tests/tools/design_query.h)
//   window_probe.exe serve            stays running and answers these
//                                     questions one by one: a line on the
//                                     standard input each, its words split
//                                     by tabs; each answer ends with a line
//                                     "done STATUS". Ends with the input.
// Exits 1 when the window is not there.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/win32_text.h"
#include "tests/tools/design_query.h"

namespace {

// WM_GETTEXT rather than GetWindowText: an edit control's text is only
// reported by the control itself, even across processes.
std::string TextOf(HWND window)
{
    wchar_t buffer[512] = {};
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000,
                        &copied);
    return Utf8FromWide(buffer);
}

std::string ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return Utf8FromWide(name);
}

bool Has(LONG_PTR bits, LONG_PTR flag)
{
    return (bits & flag) == flag;
}

const char* ControlKind(HWND control, const std::string& className)
{
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    if (className == "Button") {
        switch (style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX: return "checkbox";
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: return "button";
        default: return "other-button";
        }
    }
    if (className == "Edit")
        return Has(GetWindowLongPtrW(control, GWL_EXSTYLE), WS_EX_CLIENTEDGE) ? "edit" : "edit-without-border";
    if (className == "Static")
        return "label";
    return className.c_str();
}

void PrintControl(HWND parent, HWND control)
{
    RECT rect;
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    const std::string className = ClassOf(control);
    const LONG_PTR style = GetWindowLongPtrW(control, GWL_STYLE);
    std::printf("%s %ld,%ld %ldx%ld%s \"%s\"", ControlKind(control, className), static_cast<long>(rect.left),
                static_cast<long>(rect.top), static_cast<long>(rect.right - rect.left),
                static_cast<long>(rect.bottom - rect.top), Has(style, WS_TABSTOP) ? " tabstop" : "",
                TextOf(control).c_str());
    if (className == "Button" && (style & BS_TYPEMASK) == BS_AUTOCHECKBOX) {
        DWORD_PTR state = 0;
        SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
        std::printf(" checked %d", state == BST_CHECKED ? 1 : 0);
    }
    std::printf("\n");
}

int PrintWindow(const std::wstring& caption)
{
    const HWND window = FindWindowW(nullptr, caption.c_str());
    if (window == nullptr) {
        std::printf("no window \"%s\"\n", Utf8FromWide(caption).c_str());
        return 1;
    }
    RECT rect;
    GetWindowRect(window, &rect);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    std::printf("window \"%s\" at %ld,%ld size %ldx%ld visible %d\n", TextOf(window).c_str(),
                static_cast<long>(rect.left), static_cast<long>(rect.top), static_cast<long>(rect.right - rect.left),
                static_cast<long>(rect.bottom - rect.top), IsWindowVisible(window) ? 1 : 0);
    std::printf("client-origin %ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y));
    std::printf("frame caption %d sizeable %d sysmenu %d minimize %d maximize %d\n", Has(style, WS_CAPTION),
                Has(style, WS_THICKFRAME), Has(style, WS_SYSMENU), Has(style, WS_MINIMIZEBOX), Has(style, WS_MAXIMIZEBOX));
    std::printf("topmost %d appwindow %d toolwindow %d\n", Has(exStyle, WS_EX_TOPMOST), Has(exStyle, WS_EX_APPWINDOW),
                Has(exStyle, WS_EX_TOOLWINDOW));
    const HWND owner = GetWindow(window, GW_OWNER);
    if (owner != nullptr)
        std::printf("owner \"%s\" visible %d toolwindow %d owned %d\n", TextOf(owner).c_str(),
                    IsWindowVisible(owner) ? 1 : 0, Has(GetWindowLongPtrW(owner, GWL_EXSTYLE), WS_EX_TOOLWINDOW),
                    GetWindow(owner, GW_OWNER) != nullptr ? 1 : 0);
    else
        std::printf("owner none\n");
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        PrintControl(window, child);
    return 0;
}

const char* IconKind(HWND box)
{
    // The box's icon is a static control. Which system icon it shows cannot
    // be told from another process (icon handles are per process): the
    // screenshot shows that.
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (ClassOf(child) == "Static" && (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return "present";
    return "none";
}

int PrintBox(const std::wstring& title)
{
    const HWND box = FindWindowW(L"#32770", title.c_str());
    if (box == nullptr) {
        std::printf("no box \"%s\"\n", Utf8FromWide(title).c_str());
        return 1;
    }
    const HWND owner = GetWindow(box, GW_OWNER);
    std::printf("box \"%s\" owner \"%s\"\n", TextOf(box).c_str(), owner != nullptr ? TextOf(owner).c_str() : "");
    std::printf("icon %s\n", IconKind(box));
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        const std::string className = ClassOf(child);
        const std::string text = TextOf(child);
        if (className == "Static" && !text.empty())
            std::printf("text \"%s\"\n", text.c_str());
        else if (className == "Button")
            std::printf("button \"%s\"\n", text.c_str());
    }
    return 0;
}

// The GUI state of the thread of the top-level window with this caption;
// false when there is no such window.
bool ThreadStateOf(const std::wstring& caption, HWND& window, GUITHREADINFO& info)
{
    window = FindWindowW(nullptr, caption.c_str());
    info = GUITHREADINFO{};
    info.cbSize = sizeof info;
    return window != nullptr && GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info);
}

// Which window of the window's thread holds the mouse: a drag holds it
// from the press until the release.
int PrintCapture(const std::wstring& caption)
{
    HWND window = nullptr;
    GUITHREADINFO info;
    if (!ThreadStateOf(caption, window, info))
        return 1;
    if (info.hwndCapture == nullptr)
        std::printf("capture none\n");
    else
        std::printf("capture \"%s\"\n", TextOf(info.hwndCapture).c_str());
    return 0;
}

// Which control of the window has the keyboard focus, as its line in
// PrintWindow: keys typed after a click go there.
int PrintFocus(const std::wstring& caption)
{
    HWND window = nullptr;
    GUITHREADINFO info;
    if (!ThreadStateOf(caption, window, info))
        return 1;
    std::printf("focus ");
    if (info.hwndFocus == nullptr || GetParent(info.hwndFocus) != window)
        std::printf("elsewhere\n");
    else
        PrintControl(window, info.hwndFocus);
    return 0;
}

int PrintCursor()
{
    POINT at{};
    if (!GetCursorPos(&at))
        return 1;
    std::printf("cursor %ld %ld\n", static_cast<long>(at.x), static_cast<long>(at.y));
    return 0;
}

// The primary screen as Windows tells it now: its size and its work area.
int PrintPrimary()
{
    RECT work{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return 1;
    std::printf("primary %dx%d work %ld,%ld %ldx%ld\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                static_cast<long>(work.left), static_cast<long>(work.top), static_cast<long>(work.right - work.left),
                static_cast<long>(work.bottom - work.top));
    return 0;
}

// Sets the primary monitor's mode as a user does in the display settings;
// Windows then tells every window with WM_DISPLAYCHANGE.
int SetPrimaryMode(const char* width, const char* height)
{
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    mode.dmPelsWidth = static_cast<DWORD>(std::atoi(width));
    mode.dmPelsHeight = static_cast<DWORD>(std::atoi(height));
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    if (result != DISP_CHANGE_SUCCESSFUL) {
        std::fprintf(stderr, "ChangeDisplaySettingsEx refused: %ld\n", static_cast<long>(result));
        return 1;
    }
    return 0;
}

// One question: its words, the command first. Its status is the probe's.
int Answer(const std::vector<std::string>& words)
{
    const std::string_view mode = words.empty() ? "" : words[0];
    const std::size_t arguments = words.empty() ? 0 : words.size() - 1;
    int status = 2;
    if (mode == "window" && arguments == 1)
        status = PrintWindow(WideFromUtf8(words[1]));
    else if (mode == "box" && arguments == 1)
        status = PrintBox(WideFromUtf8(words[1]));
    else if (mode == "capture" && arguments == 1)
        status = PrintCapture(WideFromUtf8(words[1]));
    else if (mode == "focus" && arguments == 1)
        status = PrintFocus(WideFromUtf8(words[1]));
    else if (mode == "cursor" && arguments == 0)
        status = PrintCursor();
    else if (mode == "primary" && arguments == 0)
        status = PrintPrimary();
    else if (mode == "set-primary" && arguments == 2)
        status = SetPrimaryMode(words[1].c_str(), words[2].c_str());
    else if (mode == "design")
        status = AnswerDesignQuery(std::vector<std::string>(words.begin() + 1, words.end()), std::cout, std::cerr);
    else
        std::fprintf(stderr, "usage: window_probe window CAPTION | box TITLE | capture CAPTION | focus CAPTION | cursor"
                             " | primary | set-primary WIDTH HEIGHT | design QUESTION | serve\n");
    std::cout.flush();
    std::fflush(stdout);
    return status;
}

// A line's words, split by tabs: a caption may hold spaces.
std::vector<std::string> WordsOf(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        words.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            return words;
        start = tab + 1;
    }
}

// Each start of a Windows program takes seconds under emulation: a test
// asks all its questions of one probe.
int Serve()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const int status = Answer(WordsOf(line));
        std::printf("done %d\n", status);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    SetProcessDPIAware();
    _setmode(_fileno(stdout), _O_BINARY); // UTF-8 bytes and "\n" as they are
    _setmode(_fileno(stdin), _O_BINARY);
    if (argc == 2 && std::string_view(argv[1]) == "serve")
        return Serve();
    return Answer(std::vector<std::string>(argv + 1, argv + argc));
}
