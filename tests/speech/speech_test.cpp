// Speech through a private speech-dispatcher whose output module writes what it would say to a
// file: the demo's rows are spoken in order while it plays; without a service, opening says why.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <fstream>
#include <sstream>

#include "platform/encoding.h"
#include "platform/speech/speech.h"
#include "support/headless_fixture.h"

extern char** environ;

namespace kirune {
namespace {

using testing::Player;
using testing::TempDir;

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Blocks until `ready` holds or `seconds` pass, waking on every change inside the folder.
bool WaitInFolder(const std::filesystem::path& folder, int seconds, const std::function<bool()>& ready)
{
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    bool done = ready();
    while (!done) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd event{watch, POLLIN, 0};
        if (poll(&event, 1, static_cast<int>(left)) > 0) {
            char buffer[4096];
            (void)read(watch, buffer, sizeof buffer);
        }
        done = ready();
    }
    close(watch);
    return done;
}

// A speech-dispatcher of the test's own: its own configuration, socket and log, and an output
// module that appends each text it is given to spoken.txt, one line each.
class PrivateSpeechService : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path conf = dir_.Path() / "conf";
        std::filesystem::create_directories(conf / "modules");
        socket_ = dir_.Path() / "speechd.sock";
        spoken_ = dir_.Path() / "spoken.txt";
        std::ofstream(conf / "speechd.conf") << "CommunicationMethod \"unix_socket\"\n"
                                             << "SocketPath \"" << socket_.string() << "\"\n"
                                             << "Timeout 0\nLogLevel 3\nLogDir \"" << dir_.Path().string() << "\"\n"
                                             << "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
                                             << "DefaultModule recorder\nDefaultLanguage \"en\"\n"
                                             // The module only writes a file; it still needs a sound output to start.
                                             << "AudioOutputMethod \"libao\"\n";
        std::ofstream(conf / "modules" / "recorder.conf") << "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " << spoken_.string() << "\"\n"
                                                          << "GenericLanguage \"en\" \"english\" \"utf-8\"\n"
                                                          << "GenericLanguage \"ja\" \"japanese\" \"utf-8\"\n"
                                                          << "AddVoice \"en\" \"MALE1\" \"recorder\"\n";
        const std::string confArg = conf.string();
        const std::string socketArg = socket_.string();
        const std::string logArg = dir_.Path().string();
        const std::string pidArg = (dir_.Path() / "speechd.pid").string();
        std::vector<const char*> argv = {"speech-dispatcher", "-s", "-t", "0", "-c", "unix_socket", "-S", socketArg.c_str(), "-C", confArg.c_str(), "-L", logArg.c_str(), "-P", pidArg.c_str(), nullptr};
        const int spawned = posix_spawnp(&server_, "speech-dispatcher", nullptr, nullptr, const_cast<char* const*>(argv.data()), environ);
        ASSERT_EQ(spawned, 0) << "speech-dispatcher could not be started (scripts/setup.sh installs it): " << std::strerror(spawned);
        ASSERT_TRUE(WaitInFolder(dir_.Path(), 15, [this] { return std::filesystem::exists(socket_); }))
            << "speech-dispatcher did not open its socket within 15 s; its log:\n"
            << ReadFile(dir_.Path() / "speech-dispatcher.log");
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket_.string()).c_str(), 1);
    }

    void TearDown() override
    {
        unsetenv("SPEECHD_ADDRESS");
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }

    // The spoken lines once there are `count` of them, or what there is after 20 s.
    std::vector<std::string> Spoken(std::size_t count)
    {
        WaitInFolder(dir_.Path(), 20, [&] { return Lines(ReadFile(spoken_)).size() >= count; });
        return Lines(ReadFile(spoken_));
    }

    TempDir dir_;
    std::filesystem::path socket_;
    std::filesystem::path spoken_;
    pid_t server_ = 0;
};

// Blanks as the output module leaves them: runs of spaces become one.
std::string Squeezed(const std::string& text)
{
    std::string out;
    for (const char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

TEST_F(PrivateSpeechService, TheDemosRowsAreSpokenInOrderAsTheyPrint)
{
    std::string problem;
    std::unique_ptr<Speaker> speaker = OpenSpeaker(problem);
    ASSERT_NE(speaker, nullptr) << problem;
    std::vector<std::chrono::steady_clock::duration> delays;
    std::mutex delaysMutex;
    speaker->OnDelivered = [&](std::chrono::steady_clock::duration delay) {
        std::lock_guard<std::mutex> lock(delaysMutex);
        delays.push_back(delay);
    };
    {
        SpokenRows spoken(*speaker);
        Player player;
        player.Create(ReadFile(KIRUNE_SOURCE_DIR "/examples/demo.txt"));
        player.Form1->AddListener(spoken);
        player.Answer({Utf8ToCp932("太郎"), "no", ""});
        player.Run();
        player.Form1->RemoveListener(spoken);
    }
    speaker.reset();  // every row queued has reached the service

    // The service's text handling gives full-width ？ and ！ as their ASCII forms.
    const std::vector<std::string> expected = {
        "ようこそ、Kirune の世界へ。", "Welcome to Kirune, a player for text scenarios.", "お名前は? What is your name?", "?太郎",
        "こんにちは、太郎 さん! Hello, 太郎!", "数を三つ数えましょうか? Shall I count to three? (yes/no)", "?no",
        "では、また今度。 Another time, then.", "Enter で画面を消します。 Press Enter to clear the screen.", "?",
        "太郎 さん、遊んでくれてありがとう。", "Thank you for playing, 太郎.", "Kirune Version 0.01 written by the Kirune developers",
    };
    std::vector<std::string> spoken;
    for (const std::string& line : Spoken(expected.size())) spoken.push_back(Squeezed(line));
    EXPECT_EQ(spoken, expected) << "the service's log:\n" << ReadFile(dir_.Path() / "speech-dispatcher.log");
    EXPECT_EQ(delays.size(), expected.size());
}

TEST(SpeechServiceTest, WithoutAServiceOpeningSaysWhy)
{
    TempDir dir;
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir.Path() / "nobody.sock").string()).c_str(), 1);
    std::string problem;
    EXPECT_EQ(OpenSpeaker(problem), nullptr);
    EXPECT_FALSE(problem.empty());
    unsetenv("SPEECHD_ADDRESS");
}

}  // namespace
}  // namespace kirune
