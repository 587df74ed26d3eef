// A file's bytes held unchanged on POSIX systems. On Linux a regular file is mapped and a read
// lease is taken on it: the system then tells the program before anyone may write to the file or
// truncate it, and holds the writer back until the program has copied the bytes into memory of
// its own. Until that happens the bytes cost no memory beyond the cache the system keeps of the
// file anyway. Where no lease can be had, the file is read into memory of the program's own.
// The one case a lease cannot cover: a program stopped (SIGSTOP) for longer than the system holds
// a writer back (/proc/sys/fs/lease-break-time, 45 s by default) loses the lease unanswered.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/held_file.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <algorithm>
#include <csignal>
#include <future>
#include <mutex>
#include <sys/mman.h>
#include <linux/magic.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <thread>
#include <vector>
#endif

#include "platform/open_error.h"
#include "platform/posix/file_handle.h"

namespace kirune {

struct HeldFile::Hold {
    const char* data = nullptr;
    std::size_t size = 0;
    // A copy of the program's own, from malloc.
    char* copy = nullptr;
#ifdef __linux__
    // The file's mapping and the descriptor that holds the lease on it; after the lease has been
    // given up the same addresses hold a copy in anonymous memory and fd is -1.
    void* mapped = nullptr;
    std::size_t mappedLength = 0;
    int fd = -1;
#endif
    ~Hold();
};

namespace {

// Reads what is left of the file into memory of the program's own. A regular file's size is
// known, so the memory is had once; anything else grows as it comes. A pipe with no writer
// reads as empty.
std::unique_ptr<HeldFile::Hold> ReadCopy(int fd, const std::string& path, std::size_t expected)
{
    auto hold = std::make_unique<HeldFile::Hold>();
    // One byte more than the size, so that the end of the file is seen without growing.
    std::size_t capacity = expected > 0 ? expected + 1 : std::size_t{1} << 16;
    hold->copy = static_cast<char*>(std::malloc(capacity));
    if (hold->copy == nullptr) throw std::bad_alloc();
    PreferHugePages(hold->copy, capacity);
    std::size_t filled = 0;
    while (true) {
        if (filled == capacity) {
            char* grown = static_cast<char*>(std::realloc(hold->copy, capacity * 2));
            if (grown == nullptr) throw std::bad_alloc();
            hold->copy = grown;
            capacity *= 2;
            PreferHugePages(hold->copy, capacity);
        }
        const ssize_t count = ::read(fd, hold->copy + filled, capacity - filled);
        if (count > 0) {
            filled += static_cast<std::size_t>(count);
        } else if (count == 0 || errno == EAGAIN) {
            break;
        } else if (errno != EINTR) {
            ThrowOpenError(path);
        }
    }
    hold->data = hold->copy;
    hold->size = filled;
    return hold;
}

#ifdef __linux__

// The lease's signal; it is sent to the watching thread alone.
int LeaseSignal()
{
    return SIGRTMIN + 4;
}

// The thread that waits for the system to say that a held file is about to change, and the
// files it watches. There is one for the process, since the signal is the process's; it is
// started with the first lease and blocks in the system until a signal comes, costing nothing
// at rest.
class LeaseWatcher {
public:
    static LeaseWatcher& Instance()
    {
        // Never destroyed: the thread may still be waiting while the process exits.
        static LeaseWatcher* const watcher = new LeaseWatcher();
        return *watcher;
    }

    pid_t Thread() const { return thread_; }
    std::mutex& Lock() { return mutex_; }
    // Under Lock().
    void Add(HeldFile::Hold* hold) { holds_.push_back(hold); }
    void Remove(HeldFile::Hold* hold)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        holds_.erase(std::remove(holds_.begin(), holds_.end(), hold), holds_.end());
    }

private:
    LeaseWatcher()
    {
        // The thread starts with the signal blocked, as sigwaitinfo needs; the thread that
        // starts it keeps its own mask.
        sigset_t signal, old;
        sigemptyset(&signal);
        sigaddset(&signal, LeaseSignal());
        pthread_sigmask(SIG_BLOCK, &signal, &old);
        std::promise<pid_t> started;
        std::future<pid_t> id = started.get_future();
        std::thread([this, signal, &started] {
            started.set_value(static_cast<pid_t>(::syscall(SYS_gettid)));
            Watch(signal);
        }).detach();
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        thread_ = id.get();
    }

    [[noreturn]] void Watch(sigset_t signal)
    {
        while (true) {
            siginfo_t info{};
            if (sigwaitinfo(&signal, &info) == LeaseSignal()) GiveUp(info.si_fd);
        }
    }

    // The file behind fd is about to change: its bytes are copied into anonymous memory, which
    // then takes the place of the mapping at the same addresses, so that every view into them
    // stays valid and sees the same bytes; only then is the lease given up and the writer let
    // through.
    void GiveUp(int fd)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = std::find_if(holds_.begin(), holds_.end(), [fd](const HeldFile::Hold* hold) { return hold->fd == fd; });
        if (found == holds_.end()) return;  // given up already, or released
        HeldFile::Hold& hold = **found;
        void* copy = ::mmap(nullptr, hold.mappedLength, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (copy != MAP_FAILED) {
            PreferHugePages(copy, hold.mappedLength);
            std::memcpy(copy, hold.mapped, hold.size);
            ::mprotect(copy, hold.mappedLength, PROT_READ);
            if (::mremap(copy, hold.mappedLength, hold.mappedLength, MREMAP_MAYMOVE | MREMAP_FIXED, hold.mapped) == MAP_FAILED) {
                ::munmap(copy, hold.mappedLength);
            }
        }
        // Without memory for the copy nothing can keep the bytes: the writer is let through.
        ::close(hold.fd);
        hold.fd = -1;
        holds_.erase(found);
    }

    std::mutex mutex_;
    std::vector<HeldFile::Hold*> holds_;
    pid_t thread_ = 0;
};

// Whether every write to a file on this file system goes through this system's kernel, which
// breaks the lease first. Network and user-space file systems can change a file without it, and
// removable media can vanish under a mapping: their files are read.
bool LocalFileSystem(int fd)
{
    struct statfs info {};
    if (::fstatfs(fd, &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// The regular file behind fd, mapped under a read lease; null when no lease can be had (a file
// of another user, a file someone has open for writing, a file system without leases or not
// wholly this system's).
std::unique_ptr<HeldFile::Hold> MapLeased(FileHandle& file)
{
    if (!LocalFileSystem(file.Get())) return nullptr;
    LeaseWatcher& watcher = LeaseWatcher::Instance();
    f_owner_ex owner{F_OWNER_TID, watcher.Thread()};
    if (::fcntl(file.Get(), F_SETSIG, LeaseSignal()) != 0 || ::fcntl(file.Get(), F_SETOWN_EX, &owner) != 0) return nullptr;
    // The hold is listed before the lease can break, so that the watcher finds it.
    const std::lock_guard<std::mutex> lock(watcher.Lock());
    if (::fcntl(file.Get(), F_SETLEASE, F_RDLCK) != 0) return nullptr;
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0 || info.st_size <= 0) return nullptr;
    const auto size = static_cast<std::size_t>(info.st_size);
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = (size + page - 1) / page * page;
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file.Get(), 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto hold = std::make_unique<HeldFile::Hold>();
    hold->mapped = mapped;
    hold->mappedLength = length;
    hold->data = static_cast<const char*>(mapped);
    hold->size = size;
    hold->fd = file.Release();
    watcher.Add(hold.get());
    return hold;
}

#endif

}  // namespace

HeldFile::Hold::~Hold()
{
#ifdef __linux__
    if (mapped != nullptr) {
        // Off the watcher's list first, so that it copies nothing from a mapping that is gone.
        LeaseWatcher::Instance().Remove(this);
        if (fd >= 0) ::close(fd);
        ::munmap(mapped, mappedLength);
    }
#endif
    std::free(copy);
}

HeldFile::HeldFile() = default;
HeldFile::HeldFile(HeldFile&& other) noexcept = default;
HeldFile& HeldFile::operator=(HeldFile&& other) noexcept = default;
HeldFile::~HeldFile() = default;

HeldFile HeldFile::Open(const std::string& path)
{
    // Read-only. Non-blocking, so that a named pipe with no writer reads as empty instead of
    // hanging the program before its window opens.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) ThrowOpenError(path);
    struct stat info {};
    const bool regular = ::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode);
    HeldFile held;
#ifdef __linux__
    if (regular && info.st_size > 0) held.hold_ = MapLeased(file);
#endif
    if (!held.hold_) held.hold_ = ReadCopy(file.Get(), path, regular ? static_cast<std::size_t>(info.st_size) : 0);
    return held;
}

const char* HeldFile::Data() const
{
    return hold_ && hold_->size > 0 ? hold_->data : nullptr;
}

std::size_t HeldFile::Size() const
{
    return hold_ ? hold_->size : 0;
}

bool HeldFile::SharesTheFileCache() const
{
#ifdef __linux__
    if (!hold_ || hold_->mapped == nullptr) return false;
    const std::lock_guard<std::mutex> lock(LeaseWatcher::Instance().Lock());
    return hold_->fd >= 0;
#else
    return false;
#endif
}

void PreferHugePages(void* memory, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Only whole huge pages inside the range can be had.
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(memory) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(memory) + bytes) & ~(kHugePage - 1);
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)memory;
    (void)bytes;
#endif
}

}  // namespace kirune
