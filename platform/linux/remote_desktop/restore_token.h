#pragma once
// The desktop portal's permission to skip its consent dialog: a token that
// the portal hands out when the user chose to be remembered, and takes back
// at the next start instead of asking. Each token serves once; the portal
// gives a new one with every grant, which replaces the old.
//
// It is kept in the user's state folder, in a file only the user can read
// ($XDG_STATE_HOME/Project1/portal-restore-token, else under
// ~/.local/state). Deleting the file makes the desktop ask again. The file's
// content is read as untrusted input: anything that is not a short line of
// printable characters counts as no token.

#include <optional>
#include <string>

// The longest token taken from the file. The portal's tokens are UUIDs
// (36 characters); the margin is for a back end that makes longer ones.
constexpr std::size_t MaxRestoreTokenLength = 256;

// The token file's path from the values of XDG_STATE_HOME and HOME (empty
// when unset); empty when neither gives an absolute folder.
std::string RestoreTokenPath(const std::string& stateHome, const std::string& home);

// The same for this process's environment.
std::string RestoreTokenPath();

// Whether `token` is fit to keep and to offer: 1 to MaxRestoreTokenLength
// printable ASCII characters, no space.
bool RestoreTokenIsWellFormed(const std::string& token);

// The token kept at `path`; nothing when the file is missing, cannot be
// read as a regular file (a link is not followed), or holds no well-formed
// token (one line end after it is allowed).
std::optional<std::string> ReadRestoreToken(const std::string& path);

// Replaces the file at `path` with `token`, whole or not at all: a new file
// of mode 0600 beside it, flushed to disk, then renamed over it. Creates the
// missing folders above it with mode 0700. On failure returns false with a
// reason fit to print in `error`, and leaves no new file behind.
bool WriteRestoreToken(const std::string& path, const std::string& token, std::string& error);

// Removes the file at `path`, if any: its token is used up and no new one
// came.
void ForgetRestoreToken(const std::string& path);
