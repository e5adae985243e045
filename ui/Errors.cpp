#include "ui/Errors.h"

std::string ApplicationTitle(const std::string& programPath)
{
    const auto slash = programPath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    // ASCII only: the name is UTF-8, whose bytes a locale of one byte per
    // character would take for letters of its own.
    for (std::size_t i = 1; i < name.size(); ++i)
        if (name[i] >= 'A' && name[i] <= 'Z')
            name[i] = static_cast<char>(name[i] - 'A' + 'a');
    return name;
}

std::string ErrorDisplayText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) <= '.')
        return message;
    return message + ".";
}

void DispatchEvent(ErrorDisplay& display, const std::string& title, const std::function<void()>& handler)
{
    std::string message;
    try {
        handler();
        return;
    } catch (const std::exception& error) {
        message = error.what();
    } catch (...) {
        message = "Unknown error";
    }
    // Shown outside the catch: the box runs a message loop of its own, and
    // ticks delivered there may raise errors again.
    display.ShowError(title, ErrorDisplayText(message));
}
