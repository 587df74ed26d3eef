// Loading a script: every way of finding the line breaks gives the lines a plain walk gives, and
// the loaded lines keep their bytes whatever happens to the file afterwards.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/held_file.h"
#include "shell/script_file.h"
#include "support/headless_fixture.h"
#include "support/lines_by_walking.h"

namespace kirune {
namespace {

using Scan = ScriptLineList::Scan;

std::vector<Scan> AvailableScans()
{
    std::vector<Scan> scans;
    for (Scan scan : {Scan::Portable, Scan::Sse2, Scan::Avx2}) {
        if (ScriptLineList::Available(scan)) scans.push_back(scan);
    }
    return scans;
}

TEST(LineScanTest, EveryScanFindsTheLinesAPlainWalkFinds)
{
    // The vector scans look at 64 bytes at a time and the plain one at eight: breaks, CR LF pairs
    // split between blocks and NULs fall on every place in and across blocks.
    std::mt19937 random(11);
    const char alphabet[] = {'A', '\r', '\n', '\x8d', '\0'};
    std::vector<std::string> texts;
    for (int round = 0; round < 1500; ++round) {
        std::string bytes(random() % 300, 'x');
        const int letters = round % 3 == 0 ? 5 : 4;
        for (char& c : bytes) c = random() % 4 == 0 ? alphabet[random() % letters] : 'b';
        texts.push_back(bytes);
    }
    // A CR LF pair and a NUL on each side of the 64th byte; lines shorter than eight bytes, more
    // than the first guess of the room the starts need; and one long line.
    for (std::size_t at : {62u, 63u, 64u, 65u, 127u, 128u}) {
        std::string pair(200, 'a');
        pair.replace(at, 2, "\r\n");
        texts.push_back(pair);
        std::string nul(200, '\n');
        nul[at] = '\0';
        texts.push_back(nul);
    }
    texts.push_back(std::string(100000, '\n'));
    texts.push_back(std::string(50000, '\r') + "\r\n");
    texts.push_back(std::string(70000, 'z') + "\r\n" + std::string(70, 'y'));

    for (Scan scan : AvailableScans()) {
        for (const std::string& bytes : texts) {
            const ScriptLineList lines = ScriptLineList::Split(bytes, scan);
            ASSERT_EQ(lines, testing::LinesByWalking(bytes)) << "scan " << static_cast<int>(scan) << ": " << ::testing::PrintToString(bytes.substr(0, 300));
        }
    }
}

class ScriptFileChangeTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& bytes)
    {
        const std::filesystem::path path = Dir.Path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // A script larger than the pages that hold its start, with labels all along.
    static std::string Script(char fill)
    {
        std::string bytes;
        for (int i = 0; i < 20000; ++i) bytes += "#L" + std::to_string(i) + "\r\n!" + std::string(20, fill) + "\r\n";
        return bytes;
    }

    testing::TempDir Dir;
};

TEST_F(ScriptFileChangeTest, ALoadedScriptKeepsItsBytesWhateverHappensToItsFile)
{
    const std::string original = Script('a');
    const std::vector<std::string> expected = testing::LinesByWalking(original);
    struct Change {
        const char* name;
        void (*apply)(const std::filesystem::path& path);
    } const changes[] = {
        {"truncated", [](const std::filesystem::path& path) { std::filesystem::resize_file(path, 0); }},
        {"rewritten in place", [](const std::filesystem::path& path) {
             std::fstream(path, std::ios::binary | std::ios::in | std::ios::out) << Script('b');
         }},
        {"truncated, then written longer", [](const std::filesystem::path& path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << Script('c') << Script('d');
         }},
        {"replaced", [](const std::filesystem::path& path) {
             const std::filesystem::path other = path.string() + ".new";
             std::ofstream(other, std::ios::binary) << Script('e');
             std::filesystem::rename(other, path);
         }},
        {"deleted", [](const std::filesystem::path& path) { std::filesystem::remove(path); }},
    };
    for (const Change& change : changes) {
        const std::filesystem::path path = Write("script.txt", original);
        const ScriptLineList lines = LoadScriptLines(path.string());
        ASSERT_EQ(lines, expected) << change.name;
        const ScriptLineList copy = lines;
        change.apply(path);
        EXPECT_EQ(lines, expected) << "after the file was " << change.name;
        EXPECT_EQ(copy, expected) << "a copy, after the file was " << change.name;
    }
}

#ifdef __linux__
TEST_F(ScriptFileChangeTest, AScriptSharesTheFileCacheUntilTheFileIsAboutToChange)
{
    const std::filesystem::path path = Write("script.txt", Script('a'));
    const HeldFile held = HeldFile::Open(path.string());
    const std::string before(held.Data(), held.Size());
    ASSERT_TRUE(held.SharesTheFileCache()) << "no read lease on a file of our own in " << Dir.Path() << " (/proc/sys/fs/leases-enable?)";
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "!new\r\n"; }
    EXPECT_FALSE(held.SharesTheFileCache());
    EXPECT_EQ(std::string(held.Data(), held.Size()), before);
}
#endif

#ifndef _WIN32
// (Windows refuses to open for reading, as the player asks, a file another program has open for
// writing.)
TEST_F(ScriptFileChangeTest, AFileOpenForWritingIsReadIntoMemoryOfItsOwn)
{
    // Nothing can hold such a file back: someone may write it at any moment.
    const std::filesystem::path path = Write("script.txt", Script('a'));
    std::fstream writer(path, std::ios::binary | std::ios::in | std::ios::out);
    const HeldFile held = HeldFile::Open(path.string());
    const std::string before(held.Data(), held.Size());
    EXPECT_FALSE(held.SharesTheFileCache());
    writer << Script('b');
    writer.flush();
    std::filesystem::resize_file(path, 10);
    EXPECT_EQ(std::string(held.Data(), held.Size()), before);
}
#endif

}  // namespace
}  // namespace kirune
