// The portal's token kept between starts: whatever lies in the file, only a
// well-formed token comes back, anything else means "ask the user"; a
// write replaces the file whole, readable by the user alone, and leaves
// nothing else in the folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "platform/linux/remote_desktop/restore_token.h"

namespace {

namespace fs = std::filesystem;

const std::string Uuid = "3f2b8c1e-6a4d-4e0f-9b7a-1c2d3e4f5a6b";

// A folder of the test's own, removed at its end.
class TokenFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "restore_token_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        path = (folder / "state" / "Project1" / "portal-restore-token").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    void Put(const std::string& content)
    {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }

    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    static mode_t Mode(const std::string& file)
    {
        struct stat found {};
        EXPECT_EQ(lstat(file.c_str(), &found), 0) << file;
        return found.st_mode & 07777;
    }

    fs::path folder;
    std::string path;
};

TEST(RestoreTokenPath, StateHomeElseHomeElseNothing)
{
    const struct {
        const char* stateHome;
        const char* home;
        const char* path;
    } cases[] = {
        {"/home/u/state", "/home/u", "/home/u/state/Project1/portal-restore-token"},
        {"", "/home/u", "/home/u/.local/state/Project1/portal-restore-token"},
        // XDG base directories must be absolute: a relative one is ignored.
        {"state", "/home/u", "/home/u/.local/state/Project1/portal-restore-token"},
        {"", "", ""},
        {"", "relative", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RestoreTokenPath(c.stateHome, c.home), c.path) << "XDG_STATE_HOME='" << c.stateHome << "' HOME='" << c.home << "'";
}

TEST_F(TokenFolder, OnlyAWellFormedTokenIsRead)
{
    const std::string longest(MaxRestoreTokenLength, 'a');
    const struct {
        const char* what;
        std::optional<std::string> content; // nothing: no file
        std::optional<std::string> read;
    } cases[] = {
        {"missing", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"a line end alone", "\n", std::nullopt},
        {"good", Uuid, Uuid},
        {"good, with its line end", Uuid + "\n", Uuid},
        {"two line ends", Uuid + "\n\n", std::nullopt},
        {"two lines", Uuid + "\n" + Uuid, std::nullopt},
        {"binary garbage", std::string("\x7f" "ELF\0\x01\xff\xfe", 8), std::nullopt},
        {"a space inside", "3f2b8c1e 6a4d", std::nullopt},
        {"a control character", "3f2b\x1b[2J", std::nullopt},
        {"not ASCII", "\xc3\xa9t\xc3\xa9", std::nullopt},
        {"the longest", longest, longest},
        {"too long", longest + "a", std::nullopt},
        {"far too long", std::string(1 << 20, 'a'), std::nullopt},
    };
    for (const auto& c : cases) {
        fs::remove(path);
        if (c.content)
            Put(*c.content);
        EXPECT_EQ(ReadRestoreToken(path), c.read) << c.what;
    }
}

// Tests run as root, whom no mode keeps out: files that cannot be read as
// a token are made of other kinds instead.
TEST_F(TokenFolder, WhatIsNoRegularFileGivesNoToken)
{
    Put(Uuid);
    const std::string good = path + ".good";
    fs::rename(path, good);

    fs::create_directory(path);
    EXPECT_EQ(ReadRestoreToken(path), std::nullopt) << "a folder in its place";
    fs::remove(path);

    // A link might point anywhere another user chose: it is not followed.
    fs::create_symlink(good, path);
    EXPECT_EQ(ReadRestoreToken(path), std::nullopt) << "a link to a good token";
    fs::remove(path);

    // Nobody writes to it: opening it to read must not wait for a writer.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    EXPECT_EQ(ReadRestoreToken(path), std::nullopt) << "a pipe";
    fs::remove(path);

    EXPECT_EQ(ReadRestoreToken(""), std::nullopt) << "no path (no HOME)";
}

TEST_F(TokenFolder, AWriteMakesPrivateFoldersAndFileAndLeavesNothingElse)
{
    std::string error;
    ASSERT_TRUE(WriteRestoreToken(path, Uuid, error)) << error;
    EXPECT_EQ(ReadRestoreToken(path), Uuid);
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(Mode(fs::path(path).parent_path().string()), 0700u);
    EXPECT_EQ(Mode((folder / "state").string()), 0700u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"portal-restore-token"});

    // The next grant's token replaces it, under a process umask that
    // would have let others read a file created plainly.
    const mode_t umaskBefore = umask(0);
    const std::string next = "9c0d1e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
    const bool replaced = WriteRestoreToken(path, next, error);
    umask(umaskBefore);
    ASSERT_TRUE(replaced) << error;
    EXPECT_EQ(ReadRestoreToken(path), next);
    EXPECT_EQ(Mode(path), 0600u);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"portal-restore-token"});

    ForgetRestoreToken(path);
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(TokenFolder, AWriteReplacesACorruptFileOrALinkWithoutFollowingIt)
{
    Put(std::string("\0\0garbage", 9));
    std::string error;
    ASSERT_TRUE(WriteRestoreToken(path, Uuid, error)) << error;
    EXPECT_EQ(ReadRestoreToken(path), Uuid);

    // A link in the file's place: the link is replaced, its target untouched.
    const std::string target = (folder / "elsewhere").string();
    std::ofstream(target) << "keep";
    fs::remove(path);
    fs::create_symlink(target, path);
    ASSERT_TRUE(WriteRestoreToken(path, Uuid, error)) << error;
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(ReadRestoreToken(path), Uuid);
    std::string kept;
    std::ifstream(target) >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(TokenFolder, AFailedWriteSaysWhereAndLeavesNoTemporaryFile)
{
    // A folder where the file should be: the rename over it fails.
    fs::create_directories(path);
    std::string error;
    EXPECT_FALSE(WriteRestoreToken(path, Uuid, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"portal-restore-token"});
    EXPECT_TRUE(fs::is_directory(path));

    // A file where a folder should be.
    const std::string blocked = (folder / "file" / "Project1" / "portal-restore-token").string();
    std::ofstream((folder / "file").string()) << "x";
    error.clear();
    EXPECT_FALSE(WriteRestoreToken(blocked, Uuid, error));
    EXPECT_NE(error.find("cannot create the folder " + (folder / "file" / "Project1").string()), std::string::npos) << error;

    // No state folder at all, and a token not fit to keep (the portal's
    // answer is untrusted too): nothing written, and nothing of the token
    // in the reason.
    error.clear();
    EXPECT_FALSE(WriteRestoreToken("", Uuid, error));
    EXPECT_NE(error.find("XDG_STATE_HOME"), std::string::npos) << error;
    for (const std::string& bad : {std::string(), std::string("two words"), std::string(MaxRestoreTokenLength + 1, 'a')}) {
        error.clear();
        fs::remove_all(fs::path(path).parent_path());
        EXPECT_FALSE(WriteRestoreToken(path, bad, error)) << "'" << bad << "'";
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(bad.empty() || error.find(bad) == std::string::npos) << error;
        EXPECT_FALSE(fs::exists(path)) << "'" << bad << "'";
    }
}

} // namespace
