#include "common/FolderWatcher.h"

#ifdef _WIN32
#include "common/WindowsApi.h"
#elif defined(__EMSCRIPTEN__)
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <variant>

#include "common/Error.h"
#include "common/FileIO.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/Translate.h"

namespace tavrin {
namespace {

[[noreturn]] void ThrowNoWatcher(int errnoValue) {
  throw Error(FormatText(Tr("Cannot watch folders for changes. %1"), SystemReason(errnoValue)));
}

}  // namespace

#ifdef _WIN32

namespace {

// Room for a few thousand names between two waits; past that the system
// reports an overflow and the folder counts as changed as a whole.
constexpr DWORD kNotifyBufferBytes = 64 * 1024;
constexpr DWORD kNameFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME;
constexpr DWORD kWriteFilter = FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_CREATION;

DWORD FilterFor(const FolderToWatch& folder) { return kNameFilter | (folder.namesOnly ? 0 : kWriteFilter); }

// One wait covers at most this many handles, the interrupt's among them.
constexpr std::size_t kMostFolders = MAXIMUM_WAIT_OBJECTS - 1;

int ErrnoOfLastError() { return ErrnoOfSystemError(::GetLastError()); }

// Which folder a handle is open on: two paths of one folder give the same.
struct FolderId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FolderId&) const = default;
};

// One folder with its read of changes always pending.
struct WatchedFolder {
  HANDLE handle = INVALID_HANDLE_VALUE;
  HANDLE done = nullptr;  // signalled when the pending read completes
  FolderId id;
  DWORD filter = kNameFilter;  // what the pending read tells of
  OVERLAPPED overlapped{};
  alignas(DWORD) std::byte buffer[kNotifyBufferBytes];
  std::vector<std::size_t> indices;
  bool reading = false;
  bool gone = false;  // the folder can no longer be read: reported once

  WatchedFolder() = default;
  WatchedFolder(const WatchedFolder&) = delete;
  WatchedFolder& operator=(const WatchedFolder&) = delete;
  ~WatchedFolder() {
    if (reading) {
      ::CancelIoEx(handle, &overlapped);
      DWORD ignored = 0;
      ::GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
    }
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    if (done != nullptr) ::CloseHandle(done);
  }

  bool StartRead() {
    overlapped = {};
    overlapped.hEvent = done;
    reading =
        ::ReadDirectoryChangesW(handle, buffer, kNotifyBufferBytes, FALSE, filter, nullptr, &overlapped, nullptr) != 0;
    return reading;
  }
};

// The folder a path leads to now, opened to be watched; its errno value when
// there is none to watch.
std::variant<std::unique_ptr<WatchedFolder>, int> OpenFolder(const std::filesystem::path& folder) {
  auto opened = std::make_unique<WatchedFolder>();
  const std::filesystem::path path = std::filesystem::absolute(FolderOrCurrent(folder)).lexically_normal();
  opened->handle =
      ::CreateFileW(path.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (opened->handle == INVALID_HANDLE_VALUE) return ErrnoOfLastError();
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(opened->handle, &info) == 0) return ErrnoOfLastError();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return ENOTDIR;
  opened->id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return opened;
}

}  // namespace

struct FolderWatcher::System {
  std::vector<std::unique_ptr<WatchedFolder>> folders;
  HANDLE interrupt = nullptr;
  std::atomic<bool> interrupted = false;

  ~System() {
    folders.clear();
    if (interrupt != nullptr) ::CloseHandle(interrupt);
  }

  // The watch already on a folder for what filter asks, taken out of list;
  // null when none is.
  static std::unique_ptr<WatchedFolder> TakeWatching(std::vector<std::unique_ptr<WatchedFolder>>& list,
                                                     const FolderId& id, DWORD filter) {
    for (auto& folder : list) {
      if (folder && !folder->gone && folder->id == id && folder->filter == filter) return std::move(folder);
    }
    return nullptr;
  }

  // The changes of a completed read, then the next read started.
  void Collect(WatchedFolder& folder, std::vector<Change>& changes) {
    DWORD bytes = 0;
    const bool read = ::GetOverlappedResult(folder.handle, &folder.overlapped, &bytes, FALSE) != 0;
    folder.reading = false;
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
    // A folder that can no longer be read (removed) is reported once, as a
    // whole, and no longer waited on.
    if (!folder.StartRead()) {
      folder.gone = true;
      names.emplace_back();
    }
    for (const std::size_t index : folder.indices) {
      for (const std::string& name : names) changes.push_back({index, name});
    }
  }
};

FolderWatcher::FolderWatcher() : system_(std::make_unique<System>()) {
  system_->interrupt = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (system_->interrupt == nullptr) ThrowNoWatcher(ErrnoOfLastError());
}

FolderWatcher::~FolderWatcher() = default;

std::vector<int> FolderWatcher::Watch(const std::vector<FolderToWatch>& folders) {
  std::vector<int> results;
  // Each folder once, with every index naming it and everything they ask.
  std::vector<std::unique_ptr<WatchedFolder>> opened;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    auto folder = OpenFolder(folders[i].path);
    if (const int* reason = std::get_if<int>(&folder)) {
      results.push_back(*reason);
      continue;
    }
    results.push_back(0);
    std::unique_ptr<WatchedFolder>& named = std::get<0>(folder);
    const auto known = std::find_if(opened.begin(), opened.end(), [&](const auto& f) { return f->id == named->id; });
    WatchedFolder& watched = known != opened.end() ? **known : *opened.emplace_back(std::move(named));
    watched.indices.push_back(i);
    watched.filter |= FilterFor(folders[i]);
  }
  std::vector<std::unique_ptr<WatchedFolder>> next;
  for (std::unique_ptr<WatchedFolder>& folder : opened) {
    // A folder watched before for the same keeps its pending read, and what
    // it saw.
    if (auto watching = System::TakeWatching(system_->folders, folder->id, folder->filter)) {
      watching->indices = std::move(folder->indices);
      folder = std::move(watching);
    } else if (next.size() == kMostFolders) {
      for (const std::size_t index : folder->indices) results[index] = ENOSPC;
      continue;
    } else {
      folder->done = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
      if (folder->done == nullptr || !folder->StartRead()) {
        const int reason = ErrnoOfLastError();
        for (const std::size_t index : folder->indices) results[index] = reason;
        continue;
      }
    }
    next.push_back(std::move(folder));
  }
  system_->folders = std::move(next);
  return results;
}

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

#elif defined(__EMSCRIPTEN__)

// WebAssembly has no notice of changes to files (neither Node's file system
// nor a page's files give one through emscripten): a watch is refused at its
// start with the system's reason, as where inotify is missing.
struct FolderWatcher::System {
  std::atomic<bool> interrupted = false;
};

FolderWatcher::FolderWatcher() : system_(std::make_unique<System>()) { ThrowNoWatcher(ENOSYS); }

FolderWatcher::~FolderWatcher() = default;

std::vector<int> FolderWatcher::Watch(const std::vector<FolderToWatch>& folders) {
  return std::vector<int>(folders.size(), ENOSYS);
}

std::vector<FolderWatcher::Change> FolderWatcher::Wait(std::optional<std::chrono::milliseconds>) { return {}; }

void FolderWatcher::Interrupt() { system_->interrupted = true; }

#else

namespace {

// An entry made, removed, renamed, or its mode changed; the folder itself gone.
constexpr std::uint32_t kNameEvents =
    IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kWriteEvents = IN_CLOSE_WRITE | IN_MODIFY;

std::uint32_t EventsFor(const FolderToWatch& folder) { return kNameEvents | (folder.namesOnly ? 0 : kWriteEvents); }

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

  void ReportEveryFolder(std::vector<Change>& changes) const {
    for (const auto& [wd, folders] : indices) {
      for (const std::size_t index : folders) changes.push_back({index, ""});
    }
  }

  // Every event queued now, as changes. Events of a watch since removed are
  // dropped: naming the folders again counts as a change of its own.
  void Drain(std::vector<Change>& changes) {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      const ssize_t got = ::read(inotify, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          ReportEveryFolder(changes);
          continue;
        }
        const auto found = indices.find(event->wd);
        if (found == indices.end()) continue;
        const bool folderGone = (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
        // Of the folder's own events only its going away counts (not a
        // change of its mode or times).
        if (!folderGone && event->len == 0) continue;
        const std::string name = folderGone ? std::string() : std::string(event->name);
        for (const std::size_t index : found->second) changes.push_back({index, name});
        // The system ended this watch (its folder was removed).
        if ((event->mask & IN_IGNORED) != 0) indices.erase(found);
      }
    }
  }
};

FolderWatcher::FolderWatcher() : system_(std::make_unique<System>()) {
  system_->inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (system_->inotify < 0) ThrowNoWatcher(errno);
  system_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (system_->wake < 0) ThrowNoWatcher(errno);
}

FolderWatcher::~FolderWatcher() = default;

std::vector<int> FolderWatcher::Watch(const std::vector<FolderToWatch>& folders) {
  std::vector<int> results;
  std::map<int, std::vector<std::size_t>> next;
  // By watch descriptor: the events all its names asked for, those the
  // latest asked (what the watch has now), and that name's index.
  struct Asked {
    std::uint32_t all = 0;
    std::uint32_t latest = 0;
    std::size_t index = 0;
  };
  std::map<int, Asked> asked;
  for (std::size_t i = 0; i < folders.size(); ++i) {
    // A folder watched already (by this path or another) gives its own watch
    // descriptor back, and keeps what it queued; the events asked now take
    // the place of those asked before.
    const std::uint32_t events = EventsFor(folders[i]);
    const int wd = ::inotify_add_watch(system_->inotify, FolderOrCurrent(folders[i].path).c_str(), events | IN_ONLYDIR);
    results.push_back(wd < 0 ? errno : 0);
    if (wd < 0) continue;
    next[wd].push_back(i);
    Asked& folder = asked[wd];
    folder = {folder.all | events, events, i};
  }
  // A folder whose last name asked for less than another: everything asked.
  for (const auto& [wd, folder] : asked) {
    if (folder.all == folder.latest) continue;
    const int again = ::inotify_add_watch(system_->inotify, FolderOrCurrent(folders[folder.index].path).c_str(),
                                          folder.all | IN_ONLYDIR | IN_MASK_ADD);
    // The path leads to another folder by now (this one was replaced, and
    // tells of its going): that one is not watched.
    if (again >= 0 && !next.contains(again)) ::inotify_rm_watch(system_->inotify, again);
  }
  for (const auto& [wd, unused] : system_->indices) {
    if (!next.contains(wd)) ::inotify_rm_watch(system_->inotify, wd);
  }
  system_->indices = std::move(next);
  return results;
}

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
