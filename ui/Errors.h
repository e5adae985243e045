#pragma once
// The framework's errors and its central display: handlers raise, the
// message loop catches every error of one handler, shows it in a message box
// and carries on where it was.

#include <functional>
#include <stdexcept>
#include <string>

// Base of every error the program reports to the user.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Text of an entry field that is not a number.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// The system refused a resource, such as a timer.
class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// The way into the input stream was lost, or could not be opened again:
// injections would reach nothing.
class EInputLost : public Exception {
public:
    using Exception::Exception;
};

// How a platform shows an error: a message box with the error icon and one
// OK button. Returns when the user has closed it.
class ErrorDisplay {
public:
    virtual ~ErrorDisplay() = default;
    virtual void ShowError(const std::string& title, const std::string& text) = 0;
};

// The application's title: the program file's name (without folders) up to
// its first dot, every letter after the first in lower case.
std::string ApplicationTitle(const std::string& programPath);

// The message as the box shows it: a full stop is added unless the message
// already ends in "." or in a character whose code is below that of ".".
std::string ErrorDisplayText(const std::string& message);

// Runs one event handler as the message loop does: an error it raises is
// shown on `display` under `title` and goes no further, so that no exception
// ever crosses a native message loop.
void DispatchEvent(ErrorDisplay& display, const std::string& title, const std::function<void()>& handler);
