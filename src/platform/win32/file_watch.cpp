// Watching one file with ReadDirectoryChangesW: the folder is watched, since an editor that
// saves by writing a new file and renaming it over the old one replaces the file itself.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_watch.h"

#include <windows.h>

#include <cwctype>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/win32/wide_text.h"

namespace kirune {

namespace {

// Compares the names letter by letter after towlower, so a change reported with different letter
// case from the path given still counts; names of different lengths never match.
bool SameNameIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

}  // namespace

// Shared by the owner and the watching thread: Folder, Stop and Done are made before the thread
// starts and closed only after it has joined. Changed runs on the watching thread, not the
// caller's.
struct FileWatch::State {
    HANDLE Folder = INVALID_HANDLE_VALUE;
    HANDLE Stop = nullptr;
    HANDLE Done = nullptr;
    std::wstring Name;
    std::function<void()> Changed;
    std::thread Thread;

    // Keeps one overlapped read of the folder's changes pending at a time and waits for it (Done)
    // or for the owner's end (Stop). It returns on any failure, and after that no change is
    // reported again.
    void Run()
    {
        alignas(DWORD) std::vector<char> buffer(64 * 1024);
        for (;;) {
            OVERLAPPED overlapped{};
            overlapped.hEvent = Done;
            // Done is a manual-reset event, so a set left from the last read would otherwise wake
            // the next wait at once.
            ResetEvent(Done);
            if (!ReadDirectoryChangesW(Folder, buffer.data(), static_cast<DWORD>(buffer.size()), FALSE, FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &overlapped, nullptr)) return;
            const HANDLE handles[2] = {Done, Stop};
            const DWORD woke = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            // When woken by Stop, or when the wait fails, the pending read is cancelled and then
            // waited for. The overlapped structure and buffer belong to this thread and must not
            // be written into after it returns.
            if (woke != WAIT_OBJECT_0) {
                CancelIoEx(Folder, &overlapped);
                DWORD ignored = 0;
                GetOverlappedResult(Folder, &overlapped, &ignored, TRUE);
                return;
            }
            DWORD got = 0;
            if (!GetOverlappedResult(Folder, &overlapped, &got, FALSE)) return;
            // No entries (the buffer overflowed): the file may have changed among them.
            bool ours = got == 0;
            // Walks the entries by NextEntryOffset until it is zero; FileNameLength is in bytes.
            // An editor that renames "story.tmp" over "story.txt" yields a renamed-new-name entry
            // for "story.txt", which counts.
            for (DWORD at = 0; got > 0;) {
                const auto* entry = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer.data() + at);
                const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(WCHAR));
                const bool written = entry->Action == FILE_ACTION_MODIFIED || entry->Action == FILE_ACTION_ADDED || entry->Action == FILE_ACTION_RENAMED_NEW_NAME;
                if (written && SameNameIgnoringCase(name, Name)) ours = true;
                if (entry->NextEntryOffset == 0) break;
                at += entry->NextEntryOffset;
            }
            // One save can report the file in several reads, so Changed may run more than once for
            // it.
            if (ours) Changed();
        }
    }
};

// Splits at the last slash or backslash: "data\\story.txt" watches "data\\" for "story.txt", and a
// bare name watches ".". It throws when the folder or an event cannot be made, closing what was
// already opened.
FileWatch::FileWatch(const std::string& path, std::function<void()> changed) : state_(std::make_unique<State>())
{
    const std::wstring wide = win32::Widen(path);
    const std::size_t separator = wide.find_last_of(L"\\/");
    const std::wstring folder = separator == std::wstring::npos ? L"." : wide.substr(0, separator + 1);
    state_->Name = separator == std::wstring::npos ? wide : wide.substr(separator + 1);
    state_->Changed = std::move(changed);
    // Backup semantics are needed to open a folder, and overlapped mode lets a pending read be
    // cancelled.
    state_->Folder = CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (state_->Folder == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot watch the folder of '" + path + "'");
    state_->Stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    state_->Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (state_->Stop == nullptr || state_->Done == nullptr) {
        if (state_->Stop != nullptr) CloseHandle(state_->Stop);
        if (state_->Done != nullptr) CloseHandle(state_->Done);
        CloseHandle(state_->Folder);
        throw std::runtime_error("cannot watch '" + path + "'");
    }
    // The thread holds a raw pointer to State, which outlives it because the destructor joins
    // first.
    state_->Thread = std::thread([state = state_.get()] { state->Run(); });
}

// Stop wakes the thread, and join waits for its cancelled read and any running Changed. Only then
// are the handles closed, since Run uses all three until it returns.
FileWatch::~FileWatch()
{
    SetEvent(state_->Stop);
    state_->Thread.join();
    CloseHandle(state_->Stop);
    CloseHandle(state_->Done);
    CloseHandle(state_->Folder);
}

}  // namespace kirune
