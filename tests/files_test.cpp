// The file services of each system: finding a file in any letter case, what is at a path, reading
// the first bytes, absolute paths and writing a file whole, with names beyond ASCII.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/files.h"
#include "support/headless_fixture.h"

namespace kirune {
namespace {

using testing::TempDir;

// A path as the file services take it: UTF-8.
std::string Utf8(const std::filesystem::path& path)
{
    // The bytes of u8string are copied as they are, so the file services get UTF-8 whatever the
    // system's narrow encoding is; on Windows path::string() would use the local code page.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

std::filesystem::path FromUtf8(const std::string& name)
{
    // The reverse of Utf8: the bytes are taken as UTF-8.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

std::string Contents(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// A folder and a file named in Japanese inside a temporary folder: 物語/はじめ.txt.
struct JapaneseNames {
    // Declared first, so it exists before Folder and Script, which are built from it in
    // declaration order.
    TempDir Dir;
    std::filesystem::path Folder = Dir.Path() / u8"物語";
    std::filesystem::path Script = Folder / u8"はじめ.txt";
    JapaneseNames()
    {
        std::filesystem::create_directory(Folder);
        // Eleven bytes, the size checked in the status test.
        std::ofstream(Script, std::ios::binary) << "!precious\r\n";
    }
};

#ifdef _WIN32
// A device path: StatusOf must call it neither file nor folder, and writing to it must not replace
// it.
constexpr const char* kDevice = "NUL";
bool SuperUser()
{
    return false;
}
#else
constexpr const char* kDevice = "/dev/null";
// The superuser writes past permission bits, so the read-only check is skipped for it; on Windows
// it always runs.
bool SuperUser()
{
    return ::geteuid() == 0;
}
#endif

// The same name table as the desktop tests, run here against the file services' own folder
// listing.
TEST(ScriptPathTest, FindsTheFileInAnyLetterCaseTheExactNameFirst)
{
#ifdef _WIN32
    GTEST_SKIP() << "names that differ only in letter case are one file on Windows, which opens it by any of them";
#endif
    struct Case {
        const char* name;
        std::vector<std::string> files;     // in the folder Old.Games; a trailing '/' makes a folder
        const char* asked;                  // relative to the temporary folder
        const char* found;                  // likewise; the asked path when nothing matches
    } const cases[] = {
        {"exact name", {"story.txt", "STORY.TXT"}, "Old.Games/story.txt", "Old.Games/story.txt"},
        {"other case", {"STORY.TXT"}, "Old.Games/story.txt", "Old.Games/STORY.TXT"},
        {"several: first byte by byte", {"story.TXT", "Story.txt", "STORY.txt", "STORY.TXT"}, "Old.Games/story.txt", "Old.Games/STORY.TXT"},
        {"a folder does not count", {"STORY.TXT/", "Story.Txt"}, "Old.Games/story.txt", "Old.Games/Story.Txt"},
        {"missing", {"story.md", "stories.txt"}, "Old.Games/story.txt", "Old.Games/story.txt"},
        {"the folder's own case must match", {"story.txt"}, "old.games/story.txt", "old.games/story.txt"},
        {"only a-z fold", {"\xC3\xA9.txt"}, "Old.Games/\xC3\x89.txt", "Old.Games/\xC3\x89.txt"},
        {"a name without extension", {"STORY"}, "Old.Games/story", "Old.Games/STORY"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::create_directory(dir.Path() / "Old.Games");
        for (const std::string& file : c.files) {
            if (file.back() == '/') std::filesystem::create_directory(dir.Path() / "Old.Games" / file.substr(0, file.size() - 1));
            else dir.Write("Old.Games/" + file, "x");
        }
        const std::string base = dir.Path().string() + "/";
        EXPECT_EQ(FindFileAnyCase(base + c.asked), base + c.found) << c.name;
    }
}

TEST(FileServicesTest, TellWhatIsAtAPathNamedBeyondAscii)
{
    JapaneseNames names;
    const FileStatus script = StatusOf(Utf8(names.Script));
    EXPECT_EQ(script.Kind, FileKind::Regular);
    EXPECT_EQ(script.Size, 11u);
    EXPECT_EQ(StatusOf(Utf8(names.Folder)).Kind, FileKind::Directory);
    EXPECT_EQ(StatusOf(kDevice).Kind, FileKind::Other);
    const FileStatus missing = StatusOf(Utf8(names.Folder / u8"ない.txt"));
    EXPECT_EQ(missing.Kind, FileKind::None);
    // The look-up failure keeps the system's message as text.
    EXPECT_EQ(missing.Problem, "No such file or directory");

    EXPECT_EQ(ReadFilePrefix(Utf8(names.Script), 4), "!pre");
    // Asking for more bytes than the file holds gives the whole file; a missing file gives an
    // empty string.
    EXPECT_EQ(ReadFilePrefix(Utf8(names.Script), 100), "!precious\r\n");
    EXPECT_EQ(ReadFilePrefix(Utf8(names.Folder / u8"ない.txt"), 4), "");

    // Made absolute against the working folder, "." and ".." taken out.
    EXPECT_EQ(FromUtf8(AbsolutePath(Utf8(names.Folder / "." / u8"章" / ".." / u8"はじめ.txt"))), names.Script);
    // A relative path is joined to the working folder.
    EXPECT_EQ(FromUtf8(AbsolutePath("x.txt")), std::filesystem::current_path() / "x.txt");
}

TEST(FileServicesTest, WriteAFileWholeReplacingItOnlyWhenComplete)
{
    JapaneseNames names;
    const std::filesystem::path picture = names.Folder / u8"絵.png";
    WriteWholeFile(Utf8(picture), "first");
    EXPECT_EQ(Contents(picture), "first");
    // Seven bytes with a NUL last: the write must not stop at the NUL.
    WriteWholeFile(Utf8(picture), std::string("second\0", 7));
    EXPECT_EQ(Contents(picture), std::string("second\0", 7));
    // Nothing is left beside the files: no temporary file survives.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(names.Folder), {}), 2);
    EXPECT_EQ(Contents(names.Script), "!precious\r\n");

    // A device is written into, not replaced.
    WriteWholeFile(kDevice, "nothing");
    EXPECT_EQ(StatusOf(kDevice).Kind, FileKind::Other);

    struct Failure {
        const char* name;
        std::filesystem::path path;
        const char* reason;
    } const failures[] = {
        {"no such folder", names.Folder / u8"ない" / u8"絵.png", "No such file or directory"},
        {"a folder", names.Folder, "Is a directory"},
    };
    for (const Failure& failure : failures) {
        try {
            WriteWholeFile(Utf8(failure.path), "x");
            ADD_FAILURE() << failure.name << ": written";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), failure.reason) << failure.name;
        }
    }
    // A file that may not be written is not replaced either (the superuser may write any).
    if (!SuperUser()) {
        namespace fs = std::filesystem;
        // Write permission is taken from owner, group and others alike.
        fs::permissions(names.Script, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
        try {
            WriteWholeFile(Utf8(names.Script), "x");
            ADD_FAILURE() << "a read-only file was written";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Permission denied");
        }
        // Owner write is given back; the contents checked next must still be the original ones.
        fs::permissions(names.Script, fs::perms::owner_write, fs::perm_options::add);
        EXPECT_EQ(Contents(names.Script), "!precious\r\n");
    }
    // Still two entries after the failed writes: none of them left a temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(names.Folder), {}), 2);
}

#ifndef _WIN32
TEST(FileServicesTest, WritingThroughALinkReplacesTheFileItNamesAndKeepsItsPermissions)
{
    JapaneseNames names;
    const std::filesystem::path link = names.Folder / u8"リンク.png";
    // The link sits in the same folder and names the script.
    std::filesystem::create_symlink(names.Script, link);
    // Exactly owner read and write, so the check after the write can tell whether the replaced
    // file kept them.
    std::filesystem::permissions(names.Script, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    WriteWholeFile(Utf8(link), "new");
    // The link stays a link; the file it names was replaced, not the link itself.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Contents(names.Script), "new");
    EXPECT_EQ(std::filesystem::status(names.Script).permissions(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}
#endif

}  // namespace
}  // namespace kirune
