#include "common/FolderWatcher.h"

#ifdef _WIN32
#include "common/WindowsApi.h"
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/Path.h"

namespace tavrin {
namespace {

[[noreturn]] void ThrowCannotWatch(const std::filesystem::path& folder, int errnoValue) {
  throw Error("Cannot watch folder \"" + PathUtf8(folder) + "\". " + SystemReason(errnoValue));
}

// A folder given as "" is the current one.
std::filesystem::path FolderToWatch(const std::filesystem::path& folder) { return folder.empty() ? "." : folder; }

}  // namespace

#ifdef _WIN32

namespace {

// Room for a few thousand names between two waits; past that the system
// reports an overflow and the folder counts as changed as a whole.
constexpr DWORD kNotifyBufferBytes = 64 * 1024;
constexpr DWORD kNotifyFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                                FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_CREATION;

int ErrnoOfLastError() {
  switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    default:
      return EIO;
  }
}

// One folder with its read of changes always pending.
struct WatchedFolder {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE done = nullptr;  // signalled when the pending read completes
  OVERLAPPED overlapped{};
  alignas(DWORD) std::byte buffer[kNotifyBufferBytes];
  std::vector<std::size_t> indices;
  bool gone = false;  // the folder can no longer be read: reported once

  bool StartRead() {
    overlapped = {};
    overlapped.hEvent = done;
    return ::ReadDirectoryChangesW(handle, buffer, kNotifyBufferBytes, FALSE, kNotifyFilter, nullptr, &overlapped,
                                   nullptr) != 0;
  }
};

}  // namespace

struct FolderWatcher::System {
  std::vector<std::unique_ptr<WatchedFolder>> folders;
  HANDLE interrupt = nullptr;
  std::atomic<bool> interrupted = false;

  ~System() {
    for (auto& folder : folders) {
      if (folder->handle != INVALID_HANDLE_VALUE) {
        ::CancelIoEx(folder->handle, &folder->overlapped);
        DWORD ignored = 0;
        ::GetOverlappedResult(folder->handle, &folder->overlapped, &ignored, TRUE);
        ::CloseHandle(folder->handle);
      }
      if (folder->done != nullptr) ::CloseHandle(folder->done);
    }
    if (interrupt != nullptr) ::CloseHandle(interrupt);
  }

  // The changes of a completed read, then the next read started.
  void Collect(WatchedFolder& folder, std::vector<Change>& changes) {
    DWORD bytes = 0;
    const bool read = ::GetOverlappedResult(folder.handle, &folder.overlapped, &bytes, FALSE) != 0;
    std::vector<std::string> names;
    if (!read || bytes == 0) {
      names.emplace_back();  // lost changes, or the folder is gone
    } else {
      for (DWORD at = 0;;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(folder.buffer + at);
        const std::wstring name(info->FileName, info->FileNameLength / sizeof(WCHAR));
        names.push_back(PathUtf8(std::filesystem::path(name)));
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
    }
    // A folder that can no longer be read (removed, renamed) is reported
    // once, as a whole, and no longer waited on.
    if (!folder.StartRead()) {
      folder.gone = true;
      names.emplace_back();
    }
    for (const std::size_t index : folder.indices) {
      for (const std::string& name : names) changes.push_back({index, name});
    }
  }
};

FolderWatcher::FolderWatcher(const std::vector<std::filesystem::path>& folders) : system_(std::make_unique<System>()) {
  system_->interrupt = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (system_->interrupt == nullptr) ThrowCannotWatch(FolderToWatch(folders.empty() ? "" : folders[0]), EIO);
  std::map<std::filesystem::path, WatchedFolder*> byPath;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::filesystem::path path = std::filesystem::absolute(FolderToWatch(folders[i])).lexically_normal();
    if (const auto known = byPath.find(path); known != byPath.end()) {
      known->second->indices.push_back(i);
      continue;
    }
    auto folder = std::make_unique<WatchedFolder>();
    folder->handle =
        ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder->handle == INVALID_HANDLE_VALUE) ThrowCannotWatch(path, ErrnoOfLastError());
    folder->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    folder->indices.push_back(i);
    WatchedFolder& started = *folder;
    system_->folders.push_back(std::move(folder));
    if (started.done == nullptr || !started.StartRead()) ThrowCannotWatch(path, ErrnoOfLastError());
    byPath.emplace(path, &started);
  }
}

FolderWatcher::~FolderWatcher() = default;

std::vector<FolderWatcher::Change> FolderWatcher::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::vector<Change> changes;
  if (system_->interrupted) return changes;
  std::vector<HANDLE> handles{system_->interrupt};
  for (const auto& folder : system_->folders) {
    if (!folder->gone) handles.push_back(folder->done);
  }
  const DWORD wait = timeout ? static_cast<DWORD>(timeout->count()) : INFINITE;
  const DWORD woke = ::WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, wait);
  if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED || system_->interrupted) return changes;
  // Every read that completed meanwhile, not only the one that woke the wait.
  for (const auto& folder : system_->folders) {
    if (!folder->gone && ::WaitForSingleObject(folder->done, 0) == WAIT_OBJECT_0) system_->Collect(*folder, changes);
  }
  return changes;
}

void FolderWatcher::Interrupt() {
  system_->interrupted = true;
  ::SetEvent(system_->interrupt);
}

#else

namespace {

constexpr std::uint32_t kWatchedEvents = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE |
                                         IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

struct FolderWatcher::System {
  int inotify = -1;
  int wake = -1;  // an eventfd written by Interrupt
  std::atomic<bool> interrupted = false;
  std::map<int, std::vector<std::size_t>> indices;  // watch descriptor -> folder indices

  ~System() {
    if (inotify >= 0) ::close(inotify);
    if (wake >= 0) ::close(wake);
  }

  // Every event queued now, as changes.
  void Drain(std::vector<Change>& changes) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(inotify, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          for (const auto& [wd, folders] : indices) {
            for (const std::size_t index : folders) changes.push_back({index, ""});
          }
          continue;
        }
        const auto found = indices.find(event->wd);
        if (found == indices.end()) continue;
        const bool folderGone = (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
        const std::string name = folderGone || event->len == 0 ? std::string() : std::string(event->name);
        for (const std::size_t index : found->second) changes.push_back({index, name});
      }
    }
  }
};

FolderWatcher::FolderWatcher(const std::vector<std::filesystem::path>& folders) : system_(std::make_unique<System>()) {
  system_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  system_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (system_->inotify < 0 || system_->wake < 0)
    ThrowCannotWatch(FolderToWatch(folders.empty() ? "" : folders[0]), errno);
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::filesystem::path folder = FolderToWatch(folders[i]);
    // The same folder twice gives the same watch descriptor.
    const int wd = ::inotify_add_watch(system_->inotify, folder.c_str(), kWatchedEvents | IN_ONLYDIR);
    if (wd < 0) ThrowCannotWatch(folder, errno);
    system_->indices[wd].push_back(i);
  }
}

FolderWatcher::~FolderWatcher() = default;

std::vector<FolderWatcher::Change> FolderWatcher::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::vector<Change> changes;
  pollfd fds[2] = {{system_->inotify, POLLIN, 0}, {system_->wake, POLLIN, 0}};
  const int wait = timeout ? static_cast<int>(timeout->count()) : -1;
  int ready = 0;
  do {
    if (system_->interrupted) return changes;
    ready = ::poll(fds, 2, wait);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0 || system_->interrupted) return changes;
  system_->Drain(changes);
  return changes;
}

void FolderWatcher::Interrupt() {
  system_->interrupted = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(system_->wake, &one, sizeof one);
}

#endif

bool FolderWatcher::Interrupted() const { return system_->interrupted; }

}  // namespace tavrin
