#include "platform/linux/remote_desktop/restore_token.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/linux_program_name.h"

namespace {

// This program's folder in the state folder, and the file in it.
constexpr const char* StateFolder = LinuxProgramName;
constexpr char TokenFile[] = "portal-restore-token";

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string Failure(const std::string& what, const std::string& path, int error)
{
    return what + " " + path + " (" + std::strerror(error) + ")";
}

// Creates each missing folder of `folder`, only the user may enter them.
bool MakeFolders(const std::string& folder, std::string& error)
{
    for (std::size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string part = folder.substr(0, end);
        if (!part.empty() && mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            error = Failure("cannot create the folder", part, errno);
            return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

bool WriteAll(int fd, const std::string& text)
{
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string RestoreTokenPath(const std::string& stateHome, const std::string& home)
{
    // XDG base directories must be absolute: a relative one is ignored.
    std::string folder = stateHome;
    if (folder.empty() || folder[0] != '/') {
        if (home.empty() || home[0] != '/')
            return "";
        folder = home + "/.local/state";
    }
    return folder + "/" + StateFolder + "/" + TokenFile;
}

std::string RestoreTokenPath()
{
    return RestoreTokenPath(Env("XDG_STATE_HOME"), Env("HOME"));
}

bool RestoreTokenIsWellFormed(const std::string& token)
{
    if (token.empty() || token.size() > MaxRestoreTokenLength)
        return false;
    for (char c : token)
        if (c <= ' ' || c > '~')
            return false;
    return true;
}

std::optional<std::string> ReadRestoreToken(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    // Not blocking: a pipe put in its place must not hang the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat file {};
    std::string text;
    if (fstat(fd, &file) == 0 && S_ISREG(file.st_mode)) {
        // One more than a token and its line end tells a longer file.
        std::vector<char> buffer(MaxRestoreTokenLength + 2);
        std::size_t filled = 0;
        while (filled < buffer.size()) {
            const ssize_t n = read(fd, buffer.data() + filled, buffer.size() - filled);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            filled += static_cast<std::size_t>(n);
        }
        text.assign(buffer.data(), filled);
    }
    close(fd);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    if (!RestoreTokenIsWellFormed(text))
        return std::nullopt;
    return text;
}

bool WriteRestoreToken(const std::string& path, const std::string& token, std::string& error)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos) {
        error = "no state folder (neither XDG_STATE_HOME nor HOME is set)";
        return false;
    }
    if (!RestoreTokenIsWellFormed(token)) {
        error = "the desktop's token is not a short line of printable characters";
        return false;
    }
    if (!MakeFolders(path.substr(0, slash), error))
        return false;
    // mkstemp creates the file exclusively (O_EXCL: no link followed, no
    // file of someone else's taken over), readable by the user alone.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        error = Failure("cannot create a file in", path.substr(0, slash), errno);
        return false;
    }
    bool written = fchmod(fd, 0600) == 0 && WriteAll(fd, token + "\n") && fsync(fd) == 0;
    int cause = errno;
    if (close(fd) != 0 && written) {
        written = false;
        cause = errno;
    }
    if (written && rename(temporary.c_str(), path.c_str()) != 0) {
        written = false;
        cause = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        error = Failure("cannot write", path, cause);
        return false;
    }
    // The rename itself lasts once the folder is on disk.
    const int folder = open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    return true;
}

void ForgetRestoreToken(const std::string& path)
{
    if (!path.empty())
        unlink(path.c_str());
}
