#include "platform/win32/win32_form_window.h"

#include <algorithm>
#include <utility>

#include "platform/win32/win32_dpi.h"
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_window_owner.h"
#include "ui/WindowPlacement.h"

namespace {

const wchar_t FormWindowClass[] = L"ClickerForm";
// Control IDs stay clear of IDOK and IDCANCEL, which the dialog keys send.
constexpr int FirstControlId = 100;

void RegisterFormClass(HINSTANCE instance, WNDPROC windowProc, HICON icon, HICON smallIcon)
{
    WNDCLASSEXW windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = FormWindowClass;
    RegisterClassExW(&windowClass); // fails harmlessly when already there
}

struct NativeControl {
    const wchar_t* className;
    DWORD style;
    DWORD exStyle;
};

NativeControl NativeControlFor(ControlKind kind)
{
    switch (kind) {
    // One line, as designed: a caption a little wider than its label (font
    // sizes round up at some dpi) is cut at the edge rather than wrapped away.
    case ControlKind::Label: return {L"STATIC", SS_LEFTNOWORDWRAP, 0};
    case ControlKind::Edit: return {L"EDIT", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
    case ControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, 0};
    case ControlKind::CheckBox: return {L"BUTTON", BS_AUTOCHECKBOX | WS_TABSTOP, 0};
    }
    return {L"STATIC", SS_LEFTNOWORDWRAP, 0};
}

// The primary monitor's work area: what the taskbar and docked bars leave
// free. Empty when it cannot be read; the placement then takes the whole
// monitor.
ScreenRect PrimaryWorkArea()
{
    MONITORINFO info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    const POINT corner{0, 0};
    if (!GetMonitorInfoW(MonitorFromPoint(corner, MONITOR_DEFAULTTOPRIMARY), &info))
        return {};
    const RECT& work = info.rcWork;
    return {static_cast<std::int32_t>(work.left), static_cast<std::int32_t>(work.top),
            static_cast<std::int32_t>(work.right - work.left), static_cast<std::int32_t>(work.bottom - work.top)};
}

int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0; // one match is enough
}

bool FaceInstalled(HDC dc, const std::wstring& face)
{
    LOGFONTW query;
    ZeroMemory(&query, sizeof query);
    query.lfCharSet = DEFAULT_CHARSET;
    face.copy(query.lfFaceName, LF_FACESIZE - 1);
    bool found = false;
    EnumFontFamiliesExW(dc, &query, &NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// The design's face by its Chinese name, or by its Latin one on systems
// that only know that; with neither, the font mapper picks a substitute.
std::wstring FontFace(const FormDesign& design)
{
    const std::wstring faces[] = {WideFromUtf8(design.fontFace), WideFromUtf8(design.fontFallbackFace)};
    const HDC screen = GetDC(nullptr);
    std::wstring chosen = faces[0];
    for (const auto& face : faces)
        if (screen != nullptr && FaceInstalled(screen, face)) {
            chosen = face;
            break;
        }
    if (screen != nullptr)
        ReleaseDC(nullptr, screen);
    return chosen;
}

HFONT CreateDesignFont(const FormDesign& design, UINT dpi)
{
    LOGFONTW font;
    ZeroMemory(&font, sizeof font);
    font.lfHeight = -ScaleToDpi(design.fontPixelHeight, dpi); // character height, not cell height
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = ANSI_CHARSET;
    FontFace(design).copy(font.lfFaceName, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

std::wstring WindowText(HWND window)
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(std::max(length, 0)));
    return text;
}

} // namespace

Win32FormWindow::Win32FormWindow(TForm1& form, ErrorDisplay& display, std::string title)
    : form_(form), display_(display), title_(std::move(title))
{
}

Win32FormWindow::~Win32FormWindow()
{
    if (window_ != nullptr)
        DestroyWindow(window_);
    if (font_ != nullptr)
        DeleteObject(font_);
}

bool Win32FormWindow::Create(HWND owner, HICON icon, HICON smallIcon)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    RegisterFormClass(instance, &Win32FormWindow::WindowProc, icon, smallIcon);
    const FormDesign& design = Form1Design();
    // The position is in screen pixels from the primary monitor's corner;
    // only the size follows the monitor's dpi.
    CreateWindowExW(WS_EX_TOPMOST, FormWindowClass, WideFromUtf8(design.caption).c_str(),
                    WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, design.left, design.top, design.width,
                    design.height, owner, nullptr, instance, this);
    if (window_ == nullptr)
        return false;
    const UINT dpi = WindowDpi(window_);
    if (dpi != DesignDpi)
        ResizeToDpi(dpi);
    KeepTitleBarOnTheDesk();
    ShowWindow(window_, SW_SHOW);
    SetFocus(FirstTabStop());
    return true;
}

bool Win32FormWindow::TranslateNavigation(MSG& message)
{
    // During a drag the keys belong to the drag (Esc cancels it).
    if (window_ == nullptr || dragging_)
        return false;
    return IsDialogMessageW(window_, &message) != FALSE;
}

LRESULT CALLBACK Win32FormWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = WindowOwner(window, message, lParam, &Win32FormWindow::window_);
    if (self == nullptr || message == WM_NCDESTROY)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

LRESULT Win32FormWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        CreateControls();
        return 0;
    case WM_COMMAND:
        OnCommand(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_ACTIVATE:
        if (HIWORD(wParam) == 0) // not while minimised
            OnActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_SETFOCUS:
        SetFocus(lastFocus_ != nullptr ? lastFocus_ : FirstTabStop());
        return 0;
    case WM_DPICHANGED:
        OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_DISPLAYCHANGE: // monitors added, removed, moved or resized
        KeepTitleBarOnTheDesk();
        return 0;
    case WM_SYSCOMMAND:
        if (OnSysCommand(wParam))
            return 0;
        break;
    case WM_LBUTTONDOWN:
        BeginDrag();
        return 0;
    case WM_MOUSEMOVE:
        if (dragging_)
            SetCursor(LoadCursorW(nullptr, IDC_NO));
        return 0;
    case WM_LBUTTONUP:
        EndDrag();
        return 0;
    case WM_CAPTURECHANGED:
        dragging_ = false;
        return 0;
    case WM_DESTROY:
        if (onDestroyed_)
            onDestroyed_();
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32FormWindow::CreateControls()
{
    const FormDesign& design = Form1Design();
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Tab moves through the controls in their z-order, so they are created
    // in tab order.
    for (const ControlDesign* tabbed : design.tabOrder) {
        const ControlDesign& row = *tabbed;
        const NativeControl native = NativeControlFor(row.kind);
        const int id = FirstControlId + static_cast<int>(&row - design.controls.data());
        const HWND control = CreateWindowExW(native.exStyle, native.className, WideFromUtf8(row.text).c_str(),
                                             WS_CHILD | WS_VISIBLE | native.style, row.left, row.top, row.width,
                                             row.height, window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                             instance, nullptr);
        controls_.push_back({&row, id, control});
    }
    ApplyDpi(WindowDpi(window_));
}

// Font and layout for the monitor's dpi; the design is at 96 dpi.
void Win32FormWindow::ApplyDpi(UINT dpi)
{
    const HFONT font = CreateDesignFont(Form1Design(), dpi);
    for (const auto& control : controls_) {
        const ControlDesign& row = *control.design;
        SetWindowPos(control.window, nullptr, ScaleToDpi(row.left, dpi), ScaleToDpi(row.top, dpi),
                     ScaleToDpi(row.width, dpi), ScaleToDpi(row.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
    if (font_ != nullptr)
        DeleteObject(font_);
    font_ = font;
}

void Win32FormWindow::ResizeToDpi(UINT dpi)
{
    const FormDesign& design = Form1Design();
    SetWindowPos(window_, nullptr, 0, 0, ScaleToDpi(design.width, dpi), ScaleToDpi(design.height, dpi),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A window whose title bar lies on no monitor cannot be grabbed: it goes
// onto the primary monitor's work area instead. At start, and again each
// time the monitors change under the window.
void Win32FormWindow::KeepTitleBarOnTheDesk()
{
    RECT frame;
    POINT client{0, 0};
    if (!GetWindowRect(window_, &frame) || !ClientToScreen(window_, &client))
        return;
    const ScreenRect outer{frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top};
    const ScreenPoint place = PlaceWindow(outer, client.y - frame.top,
                                          {GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                                          PrimaryWorkArea(), Win32Monitors());
    if (place.x != outer.x || place.y != outer.y)
        SetWindowPos(window_, nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32FormWindow::OnDpiChanged(UINT dpi, const RECT& suggested)
{
    SetWindowPos(window_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ApplyDpi(dpi);
}

void Win32FormWindow::OnCommand(int id, int code)
{
    if (id == IDCANCEL) { // Esc
        EndDrag();
        return;
    }
    if (id == IDOK) { // Enter
        PressFocusedButton();
        return;
    }
    const auto control = std::find_if(controls_.begin(), controls_.end(), [id](const Control& c) { return c.id == id; });
    if (control == controls_.end())
        return;
    switch (control->design->kind) {
    case ControlKind::Edit:
        if (code == EN_CHANGE)
            PushEditText(*control);
        break;
    case ControlKind::CheckBox:
        if (code == BN_CLICKED)
            PushCheckState(*control);
        break;
    case ControlKind::Button:
        if (code == BN_CLICKED)
            ClickButton(*control);
        break;
    case ControlKind::Label:
        break;
    }
}

void Win32FormWindow::PushEditText(const Control& control)
{
    DispatchEvent(display_, title_, [this, &control] {
        BoundComponent<TEdit>(form_, *control.design)->Text = Utf8FromWide(WindowText(control.window));
    });
}

void Win32FormWindow::PushCheckState(const Control& control)
{
    DispatchEvent(display_, title_, [this, &control] {
        BoundComponent<TCheckBox>(form_, *control.design)->Checked =
            SendMessageW(control.window, BM_GETCHECK, 0, 0) == BST_CHECKED;
    });
}

void Win32FormWindow::ClickButton(const Control& control)
{
    if (const ClickMethod handler = control.design->onClick)
        DispatchEvent(display_, title_, [this, handler] { (form_.*handler)(); });
}

// Enter presses the focused button, as in a dialog. (Space presses it too,
// through the button itself.)
void Win32FormWindow::PressFocusedButton()
{
    const HWND focus = GetFocus();
    for (const auto& control : controls_)
        if (control.window == focus && control.design->kind == ControlKind::Button)
            ClickButton(control);
}

// The focused control is remembered while another window is active, as a
// dialog does, so that coming back lands in the same field.
void Win32FormWindow::OnActivate(bool active)
{
    if (!active) {
        const HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus))
            lastFocus_ = focus;
        return;
    }
    SetFocus(lastFocus_ != nullptr ? lastFocus_ : FirstTabStop());
}

// Minimising the window minimises the application, whose window carries the
// taskbar entry; the system hides this owned window with it.
bool Win32FormWindow::OnSysCommand(WPARAM command)
{
    const HWND owner = GetWindow(window_, GW_OWNER);
    if ((command & 0xFFF0) != SC_MINIMIZE || owner == nullptr)
        return false;
    ShowWindow(owner, SW_MINIMIZE);
    return true;
}

// Pressing on the bare surface starts a drag that no window accepts: the
// cursor shows "no drop" until the button is released or Esc is pressed.
void Win32FormWindow::BeginDrag()
{
    SetCapture(window_);
    dragging_ = true;
    SetCursor(LoadCursorW(nullptr, IDC_NO));
}

void Win32FormWindow::EndDrag()
{
    if (dragging_)
        ReleaseCapture(); // WM_CAPTURECHANGED ends the drag
    dragging_ = false;
}

HWND Win32FormWindow::FirstTabStop() const
{
    for (const auto& control : controls_)
        if (control.design->tabOrder >= 0)
            return control.window;
    return window_;
}
