#include "base/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace mireth {
namespace {

Status Errno(const std::string& what) { return Status::IOError(what + ": " + std::strerror(errno)); }

}  // namespace

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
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

Result<File> File::OpenRead(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Status::NotFound(path) : Errno(path);
  return File(fd);
}

Result<File> File::OpenReadWrite(const std::string& path, bool create) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0644);
  if (fd < 0) return errno == ENOENT ? Status::NotFound(path) : Errno(path);
  return File(fd);
}

Result<File> File::Create(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
    ssize_t r = ::pwrite(fd_, data.data() + done, data.size() - done,
                         static_cast<off_t>(offset + done));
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

void File::StartWriteback(uint64_t offset, uint64_t len) const {
  ::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(len), SYNC_FILE_RANGE_WRITE);
}

Status File::Sync() const {
  if (::fsync(fd_) != 0) return Errno("fsync");
  return Status::Ok();
}

MappedFile::MappedFile(MappedFile&& o) noexcept : data_(o.data_), size_(o.size_) {
  o.data_ = nullptr;
  o.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& o) noexcept {
  if (this != &o) {
    Reset();
    data_ = o.data_;
    size_ = o.size_;
    o.data_ = nullptr;
    o.size_ = 0;
  }
  return *this;
}

void MappedFile::Reset() {
  if (data_) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
}

Result<MappedFile> MappedFile::Map(const File& file) {
  auto size = file.Size();
  if (!size.ok()) return size.status();
  if (*size == 0) return Status::InvalidArgument("empty file cannot be mapped");
  void* p = ::mmap(nullptr, *size, PROT_READ, MAP_SHARED, file.fd(), 0);
  if (p == MAP_FAILED) return Errno("mmap");
  MappedFile m;
  m.data_ = static_cast<const char*>(p);
  m.size_ = *size;
  return m;
}

Result<MappedFile> MappedFile::Open(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f.ok()) return f.status();
  return Map(*f);  // the mapping outlives the descriptor
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

Status MakeDir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) return Errno(path);
  return Status::Ok();
}

Result<std::string> ReadWholeFile(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f.ok()) return f.status();
  std::string out;
  char buf[65536];
  for (uint64_t off = 0;;) {
    auto r = f->ReadAt(off, buf, sizeof buf);
    if (!r.ok()) return r.status();
    if (*r == 0) break;
    out.append(buf, *r);
    off += *r;
  }
  return out;
}

Status WriteFileAtomic(const std::string& path, std::string_view data) {
  // A file the user made read-only stays unwritten, as an in-place write
  // would; a writable one keeps its permissions across the replacement.
  struct stat old;
  bool existed = ::stat(path.c_str(), &old) == 0;
  if (existed && ::access(path.c_str(), W_OK) != 0) return Errno(path);
  std::string tmp = path + ".tmp~";
  {
    auto f = File::Create(tmp);
    if (!f.ok()) return f.status();
    if (existed) ::fchmod(f->fd(), old.st_mode & 07777);
    Status s = f->WriteAll(data);
    if (s.ok()) s = f->Sync();
    if (!s.ok()) {
      ::unlink(tmp.c_str());
      return s;
    }
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    Status s = Errno(path);
    ::unlink(tmp.c_str());
    return s;
  }
  return Status::Ok();
}

Result<std::vector<DirEntry>> ListDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return Errno(dir);
  std::vector<DirEntry> out;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    DirEntry de;
    de.name = e->d_name;
    std::string full = dir;
    if (!full.empty() && full.back() != '/') full += '/';
    de.is_dir = DirExists(full + de.name);
    out.push_back(std::move(de));
  }
  ::closedir(d);
  std::sort(out.begin(), out.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return out;
}

std::string ProgramDir() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "./";
  return std::string(DirName(std::string_view(buf, static_cast<size_t>(n))));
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
