#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace mireth {
namespace fs = std::filesystem;
namespace {

Status Errno(const std::string& what) {
  return Status::IOError(what + ": " + std::strerror(errno));
}

Status FromErrorCode(const std::string& path, std::error_code ec) {
  std::string m = path + ": " + ec.message();
  if (ec == std::errc::no_such_file_or_directory) return Status::NotFound(std::move(m));
  return Status::IOError(std::move(m));
}

// The process's umask without changing it (umask() would, racing other
// threads that create files meanwhile).
mode_t CurrentUmask() {
  mode_t mask = 022;
  if (FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned value;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "Umask: %o", &value) == 1) {
        mask = static_cast<mode_t>(value & 0777);
        break;
      }
    std::fclose(f);
  }
  return mask;
}

// Makes a rename in dir durable. File systems that cannot sync a folder
// say EINVAL; the rename itself has then still happened.
Status SyncDir(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Errno(dir);
  File d(fd);
  if (::fsync(fd) != 0 && errno != EINVAL) return Errno(dir);
  return d.Close();
}

}  // namespace

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    static_cast<void>(Close());
    fd_ = o.fd_;
    size_at_open_ = o.size_at_open_;
    o.fd_ = -1;
  }
  return *this;
}

Status File::Close() {
  if (fd_ < 0) return Status::Ok();
  int r = ::close(fd_);
  fd_ = -1;
  if (r != 0 && errno != EINTR) return Errno("close");
  return Status::Ok();
}

// Opening a pipe waits for its other end, and a device or folder is no data
// file: only regular files are taken, and the open itself never waits.
Result<File> File::OpenRegular(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0644);
  if (fd < 0) return errno == ENOENT ? Status::NotFound(path) : Errno(path);
  File f(fd);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Errno(path);
  if (!S_ISREG(st.st_mode)) return Status::InvalidArgument(path + ": not a regular file");
  f.size_at_open_ = static_cast<uint64_t>(st.st_size);
  // Reads of a regular file ignore O_NONBLOCK (open(2)): a file opened to
  // read keeps it, sparing a call per file when hundreds of dictionaries
  // open. A writer's says what is meant; none of the flags F_SETFL sets is
  // opened with here, so clearing them all clears O_NONBLOCK in one call.
  if ((flags & O_ACCMODE) != O_RDONLY) ::fcntl(fd, F_SETFL, 0);
  return f;
}

Result<File> File::OpenRead(const std::string& path) { return OpenRegular(path, O_RDONLY); }

Result<File> File::OpenReadWrite(const std::string& path, bool create) {
  auto f = OpenRegular(path, O_RDWR);
  if (f.ok() || !create || f.status().code() != Code::kNotFound) return f;
  // A missing file is made here, never through a dangling link: that would
  // create the link's target, wherever it points.
  auto made = OpenRegular(path, O_RDWR | O_CREAT | O_EXCL);
  if (made.ok()) return made;
  // Another writer may have made it meanwhile; a link standing there is
  // still refused.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) return OpenRegular(path, O_RDWR);
  return made;
}

Result<File> File::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Errno(path);
  return File(fd);
}

Result<File> File::CreateNew(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Errno(path);
  return File(fd);
}

Result<uint64_t> File::Size() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return Errno("fstat");
  return static_cast<uint64_t>(st.st_size);
}

Result<size_t> File::ReadAt(uint64_t offset, char* buf, size_t len) const {
  size_t done = 0;
  while (done < len) {
    ssize_t r = ::pread(fd_, buf + done, len - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (done) break;
      return Errno("read");
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

Status File::WriteAt(uint64_t offset, std::string_view data) const {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t r =
        ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return Errno("write");
    }
    done += static_cast<size_t>(r);
  }
  return Status::Ok();
}

Status File::WriteAll(std::string_view data) const {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t r = ::write(fd_, data.data() + done, data.size() - done);
    if (r < 0) {
      if (errno == EINTR) continue;
      return Errno("write");
    }
    done += static_cast<size_t>(r);
  }
  return Status::Ok();
}

Status File::Truncate(uint64_t size) const {
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return Errno("truncate");
  return Status::Ok();
}

Status File::TryLockExclusive(const std::string& what) const {
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return Status::Busy(what + ": in use by another writer");
    return Errno(what);
  }
  return Status::Ok();
}

void File::StartWriteback(uint64_t offset, uint64_t len) const {
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(len),
                    SYNC_FILE_RANGE_WRITE);
}

Status File::Sync() const {
  if (::fsync(fd_) != 0) return Errno("fsync");
  return Status::Ok();
}

namespace {

// The watched mappings, read by the fault handler without a lock. A slot is
// free while begin is 0 and being filled while it is 1.
struct WatchSlot {
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};  // rounded up to a page
  std::atomic<bool> faulted{false};
};
constexpr int kWatchSlots = 16384;  // three per dictionary
WatchSlot g_watch[kWatchSlots];
std::atomic<int> g_watch_top{0};  // slots in use lie below
// No slot below it was free when last looked: a collection of hundreds of
// dictionaries maps its files without trying every taken slot each time.
std::atomic<int> g_watch_free{0};
struct sigaction g_prev_bus;
uintptr_t g_page = 4096;

// A fault that is not ours goes where it went before: a handler installed
// earlier (a sanitizer's), or the default end of the process.
void PassOnBus(int sig, siginfo_t* info, void* ctx) {
  if (g_prev_bus.sa_flags & SA_SIGINFO) {
    if (g_prev_bus.sa_sigaction) return g_prev_bus.sa_sigaction(sig, info, ctx);
  } else if (g_prev_bus.sa_handler != SIG_DFL && g_prev_bus.sa_handler != SIG_IGN) {
    return g_prev_bus.sa_handler(sig);
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGBUS, &dfl, nullptr);
  // A fault is taken again on return; a signal sent by kill is not.
  if (info->si_code <= 0) ::raise(SIGBUS);
}

// A page past the end of a file cut short: the rest of the mapping becomes
// zero pages, so the read that faulted and every later one read NULs.
void OnBus(int sig, siginfo_t* info, void* ctx) {
  const int saved_errno = errno;
  const auto addr = reinterpret_cast<uintptr_t>(info->si_addr);
  if (info->si_code > 0) {
    const int top = g_watch_top.load(std::memory_order_acquire);
    for (int k = 0; k < top; ++k) {
      WatchSlot& w = g_watch[k];
      const uintptr_t b = w.begin.load(std::memory_order_acquire);
      if (b <= 1 || addr < b || addr >= w.end.load(std::memory_order_relaxed)) continue;
      const uintptr_t page = addr & ~(g_page - 1);
      void* p = ::mmap(reinterpret_cast<void*>(page), w.end.load(std::memory_order_relaxed) - page,
                       PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
      if (p == MAP_FAILED) break;
      w.faulted.store(true, std::memory_order_release);
      errno = saved_errno;
      return;
    }
  }
  errno = saved_errno;
  PassOnBus(sig, info, ctx);
}

void WatchFaults() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction sa {};
    sa.sa_sigaction = OnBus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGBUS, &sa, &g_prev_bus);
  });
}

int Watch(const char* data, size_t size) {
  // From the hint first; a slot freed while another was taken may lie
  // below it, so a full pass follows before giving up.
  const int hint = g_watch_free.load(std::memory_order_relaxed);
  for (int from : {hint, 0}) {
    for (int k = from; k < kWatchSlots; ++k) {
      uintptr_t expected = 0;
      if (!g_watch[k].begin.compare_exchange_strong(expected, 1, std::memory_order_acq_rel))
        continue;
      const auto b = reinterpret_cast<uintptr_t>(data);
      g_watch[k].end.store((b + size + g_page - 1) & ~(g_page - 1), std::memory_order_relaxed);
      g_watch[k].faulted.store(false, std::memory_order_relaxed);
      g_watch[k].begin.store(b, std::memory_order_release);
      g_watch_free.store(k + 1, std::memory_order_relaxed);
      int top = g_watch_top.load(std::memory_order_relaxed);
      while (top < k + 1 &&
             !g_watch_top.compare_exchange_weak(top, k + 1, std::memory_order_acq_rel)) {
      }
      return k;
    }
    if (hint == 0) break;
  }
  return -1;
}

}  // namespace

MappedFile::MappedFile(MappedFile&& o) noexcept
    : data_(o.data_), size_(o.size_), slot_(o.slot_), faulted_(o.faulted_) {
  o.data_ = nullptr;
  o.size_ = 0;
  o.slot_ = -1;
  o.faulted_ = nullptr;
}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  if (this != &o) {
    Reset();
    data_ = o.data_;
    size_ = o.size_;
    slot_ = o.slot_;
    faulted_ = o.faulted_;
    o.data_ = nullptr;
    o.size_ = 0;
    o.slot_ = -1;
    o.faulted_ = nullptr;
  }
  return *this;
}

void MappedFile::Reset() {
  // Unwatched first: the addresses may be handed out again once unmapped.
  if (slot_ >= 0) {
    g_watch[slot_].begin.store(0, std::memory_order_release);
    int low = g_watch_free.load(std::memory_order_relaxed);
    while (slot_ < low &&
           !g_watch_free.compare_exchange_weak(low, slot_, std::memory_order_relaxed)) {
    }
  }
  slot_ = -1;
  faulted_ = nullptr;
  if (data_) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

Result<MappedFile> MappedFile::Map(const File& file) {
  MIRETH_ASSIGN_OR_RETURN(uint64_t size, file.Size());
  return Map(file, size);
}

Result<MappedFile> MappedFile::Map(const File& file, uint64_t size) {
  WatchFaults();
  if (size == 0) return Status::InvalidArgument("empty file cannot be mapped");
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, file.fd(), 0);
  if (p == MAP_FAILED) return Errno("mmap");
  MappedFile m;
  m.data_ = static_cast<const char*>(p);
  m.size_ = size;
  m.slot_ = Watch(m.data_, m.size_);
  // Unwatched, a file cut short would end the process.
  if (m.slot_ < 0) return Status::IOError("too many files mapped at once");
  m.faulted_ = &g_watch[m.slot_].faulted;
  return m;
}

Result<MappedFile> MappedFile::Open(const std::string& path) {
  MIRETH_ASSIGN_OR_RETURN(File f, File::OpenRead(path));
  return Map(f);  // the mapping outlives the descriptor
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  auto st = fs::status(path, ec);
  return fs::exists(st) && !fs::is_directory(st);
}

bool DirExists(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

bool PathExists(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec);
}

Status MakeDir(const std::string& path) {
  std::error_code ec;
  if (fs::create_directory(path, ec)) return Status::Ok();
  // The standard call calls an existing folder success; callers creating a
  // new dictionary folder rely on hearing that it was already there.
  if (!ec) ec = std::make_error_code(std::errc::file_exists);
  return FromErrorCode(path, ec);
}

Result<std::string> ReadWholeFile(const std::string& path) {
  MIRETH_ASSIGN_OR_RETURN(File f, File::OpenRead(path));
  std::string out;
  char buf[65536];
  for (uint64_t off = 0;;) {
    MIRETH_ASSIGN_OR_RETURN(size_t got, f.ReadAt(off, buf, sizeof buf));
    if (got == 0) break;
    out.append(buf, got);
    off += got;
  }
  return out;
}

Result<File> LockBeside(const std::string& path, int wait_ms) {
  const std::string lock = std::string(DirName(path)) + "." + std::string(BaseName(path)) + ".lock";
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return Errno(lock);
  File f(fd);
  for (int waited = 0;; waited += 5) {
    Status s = f.TryLockExclusive(lock);
    if (s.ok()) return f;
    if (s.code() != Code::kBusy || waited >= wait_ms) return s;
    ::usleep(5000);
  }
}

Status WriteFileAtomic(const std::string& path, std::string_view data, Durability durability) {
  auto r = FileReplacer::Begin(path);
  MIRETH_RETURN_IF_ERROR(r);
  MIRETH_RETURN_IF_ERROR(r->Write(data));
  return r->Commit(durability);
}

Result<FileReplacer> FileReplacer::Begin(const std::string& path) {
  // Through a symbolic link the file it names is replaced, not the link.
  std::string target = path;
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    fs::path real = fs::canonical(path, ec);
    // A link to nothing: neither its target is made nor the link replaced.
    if (ec) return Status::IOError(path + ": a symbolic link to nothing");
    target = real.string();
  }
  // A file the user made read-only stays unwritten, as an in-place write
  // would; a writable one keeps its permissions across the replacement.
  struct stat old;
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Errno(path);
  // A device, pipe or folder would be swapped for a plain file.
  if (existed && !S_ISREG(old.st_mode))
    return Status::InvalidArgument(path + ": not a regular file");
  const mode_t mode = existed ? (old.st_mode & 07777) : (0644 & ~CurrentUmask());

  std::string dir(DirName(target));
  // Hidden, so a leftover after a crash stays out of folder listings; the
  // name is cut so that the suffix cannot push it past the name limit.
  std::string tmp = dir + "." + std::string(BaseName(target).substr(0, 200)) + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Errno(path);
  FileReplacer r;
  r.file_ = File(fd);
  r.path_ = path;
  r.target_ = std::move(target);
  r.tmp_ = std::move(tmp);
  // Permission bits are kept where the folder's file system allows it.
  ::fchmod(fd, mode);
  return r;
}

FileReplacer::FileReplacer(FileReplacer&& o) noexcept
    : file_(std::move(o.file_)),
      path_(std::move(o.path_)),
      target_(std::move(o.target_)),
      tmp_(std::move(o.tmp_)) {
  o.tmp_.clear();
}

FileReplacer::~FileReplacer() {
  if (tmp_.empty()) return;
  static_cast<void>(file_.Close());
  ::unlink(tmp_.c_str());
}

Status FileReplacer::Write(std::string_view data) {
  if (tmp_.empty()) return Status::InvalidArgument(path_ + ": already committed");
  return file_.WriteAll(data);
}

Status FileReplacer::Commit(Durability durability) {
  if (tmp_.empty()) return Status::InvalidArgument(path_ + ": already committed");
  const bool synced = durability == Durability::kSynced;
  if (synced) MIRETH_RETURN_IF_ERROR(file_.Sync());
  MIRETH_RETURN_IF_ERROR(file_.Close());
  if (::rename(tmp_.c_str(), target_.c_str()) != 0) return Errno(path_);
  tmp_.clear();
  if (!synced) return Status::Ok();
  std::string dir(DirName(target_));
  return SyncDir(dir.empty() ? "." : dir);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

Status ForEachName(
    const std::string& dir,
    const std::function<void(int dir_fd, const char* name, unsigned char type)>& each) {
  // getdents64 into a buffer on the stack, not opendir: the catalogue lists
  // every folder at start (its fuzz target thousands a second), and opendir
  // allocates 32 KB per folder, which the sanitizers fill and quarantine.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return FromErrorCode(dir, std::error_code(errno, std::generic_category()));
  const File closes(fd);  // also when `each` throws
  alignas(dirent64) char buf[8192];
  int err = 0;
  for (;;) {
    const ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : 0;
      break;
    }
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(buf + at);
      at += e->d_reclen;
      const char* name = e->d_name;
      if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
      each(fd, name, e->d_type);
    }
  }
  if (err) return FromErrorCode(dir, std::error_code(err, std::generic_category()));
  return Status::Ok();
}

Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  // Not std::filesystem: its path objects cost allocations per name.
  std::vector<DirEntry> out;
  Status st = ForEachName(dir, [&](int dir_fd, const char* name, unsigned char type) {
    if (name[0] == '.' || name[0] == '\0') return;
    bool is_dir = type == DT_DIR;
    if (type == DT_LNK || type == DT_UNKNOWN) {
      // A link counts as what it points to; a dangling one is simply not a folder.
      struct stat st;
      is_dir = fstatat(dir_fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
    }
    out.push_back({std::string(name), is_dir});
  });
  if (!st.ok()) return st;
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string ProgramDir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "./";
  return std::string(DirName(exe.string()));
}

std::string_view BaseName(std::string_view path) {
  size_t p = path.rfind('/');
  return p == std::string_view::npos ? path : path.substr(p + 1);
}

std::string_view DirName(std::string_view path) {
  size_t p = path.rfind('/');
  return p == std::string_view::npos ? std::string_view() : path.substr(0, p + 1);
}

}  // namespace mireth
