// File helpers: descriptors, mappings, positioned reads, appends and atomic
// replacement on POSIX; existence, folders and listings through
// std::filesystem.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace mireth {

// An owned file descriptor.
class File {
 public:
  File() = default;
  explicit File(int fd) : fd_(fd) {}
  File(File&& o) noexcept : fd_(o.fd_), size_at_open_(o.size_at_open_) { o.fd_ = -1; }
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Nobody hears a close error here: writers that care call Close() first.
  ~File() { static_cast<void>(Close()); }

  // Both opens take regular files only (kInvalidArgument for a pipe, device
  // or folder) and never wait for a pipe's other end.
  static Result<File> OpenRead(const std::string& path);
  // Read and write, created when missing (mode 0644), not truncated.
  static Result<File> OpenReadWrite(const std::string& path, bool create);
  // Created or truncated.
  static Result<File> Create(const std::string& path);
  // Created, and only when nothing (not even a dangling link) has the name.
  static Result<File> CreateNew(const std::string& path);

  bool valid() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Fails when the system reports an error on close (a delayed write error).
  Status Close();

  Result<uint64_t> Size() const;
  // The size seen when OpenRead or OpenReadWrite took the file: opening a
  // collection asks it of every file, and asking the system again costs a
  // call each time. 0 for files made otherwise.
  uint64_t SizeAtOpen() const { return size_at_open_; }
  // Reads up to len bytes at offset; returns how many were read (short at
  // the end of the file). Never moves a shared position.
  Result<size_t> ReadAt(uint64_t offset, char* buf, size_t len) const;
  // Writes all of data at offset.
  Status WriteAt(uint64_t offset, std::string_view data) const;
  Status WriteAll(std::string_view data) const;  // at the current position
  Status Truncate(uint64_t size) const;
  // An exclusive lock on the file, shared with no other open of it in any
  // process, held until this descriptor closes. Never waits: kBusy when
  // someone else holds it.
  Status TryLockExclusive(const std::string& what) const;
  Status Sync() const;
  // Starts writing a range to disk without waiting, so a later Sync has
  // little left to do. Only a hint: failures are ignored.
  void StartWriteback(uint64_t offset, uint64_t len) const;

 private:
  static Result<File> OpenRegular(const std::string& path, int flags);

  int fd_ = -1;
  uint64_t size_at_open_ = 0;
};

// A read-only mapping of a whole file. An empty file cannot be mapped.
//
// Another program may cut the file short while it is mapped; a read of a
// page past the new end would then end the process (SIGBUS). Every mapping
// is therefore watched: such a fault, on whichever thread takes it, turns
// the rest of the mapping into zero bytes and marks it faulted, so the read
// goes on, sees NULs, and the owner learns from Faulted() that what it read
// is not the file.
class MappedFile {
 public:
  MappedFile() = default;
  MappedFile(MappedFile&& o) noexcept;
  MappedFile& operator=(MappedFile&& o) noexcept;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile() { Reset(); }

  static Result<MappedFile> Open(const std::string& path);
  static Result<MappedFile> Map(const File& file);
  // The first `size` bytes, a size just read from the system.
  static Result<MappedFile> Map(const File& file, uint64_t size);

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }
  bool valid() const { return data_ != nullptr; }
  // Whether a read of the mapping faulted since it was made. Inline: scans
  // ask it for every hit.
  bool Faulted() const { return faulted_ != nullptr && faulted_->load(std::memory_order_acquire); }
  void Reset();

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
  int slot_ = -1;                               // in the table of watched mappings
  const std::atomic<bool>* faulted_ = nullptr;  // that slot's flag
};

bool FileExists(const std::string& path);  // a regular file (or anything not a folder)
bool DirExists(const std::string& path);
bool PathExists(const std::string& path);
Status MakeDir(const std::string& path);
Result<std::string> ReadWholeFile(const std::string& path);
// How a replacement reaches the disk. kSynced: the new file is on disk
// before the rename and the rename after it. kUnsynced: still atomic for
// every reader, but after a system crash the file may be empty or cut
// short; for files that check themselves and are rebuilt (caches), where a
// sync would cost more than the file is worth.
enum class Durability { kSynced, kUnsynced };

// Replaces path with data: a uniquely named temporary file beside it,
// fsync, rename, fsync of the folder. A read-only file is refused; an
// existing file keeps its permission bits; a symbolic link keeps pointing
// at the replaced file.
Status WriteFileAtomic(const std::string& path, std::string_view data,
                       Durability durability = Durability::kSynced);

// A file's new text written beside it, put in its place only once whole:
// until Commit the old file stays as it was, and a failed or abandoned
// replacement leaves nothing behind. Same rules as WriteFileAtomic.
class FileReplacer {
 public:
  static Result<FileReplacer> Begin(const std::string& path);
  FileReplacer(FileReplacer&& o) noexcept;
  FileReplacer& operator=(FileReplacer&&) = delete;
  FileReplacer(const FileReplacer&) = delete;
  ~FileReplacer();  // removes the temporary file unless committed

  Status Write(std::string_view data);  // appends
  // Syncs, renames over the target and syncs the folder (kUnsynced: only
  // renames).
  Status Commit(Durability durability = Durability::kSynced);

 private:
  FileReplacer() = default;
  File file_;
  std::string path_, target_, tmp_;
};

// An exclusive lock shared by every program that writes path by reading
// it, merging and replacing it whole: replacement gives the file a new
// inode, so the lock is taken on a hidden file beside it ("." + name +
// ".lock"), made when missing. Waits up to wait_ms for another holder;
// kBusy after that. Held until the returned descriptor closes.
Result<File> LockBeside(const std::string& path, int wait_ms);

// Whether two paths name the same file (device and inode), following
// symbolic links; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Calls `each` with every name in `dir` but "." and "..", hidden ones
// included, in the folder's own order, with its type as the folder gives it
// (DT_UNKNOWN where it does not) and the folder open for *at calls.
Status ForEachName(
    const std::string& dir,
    const std::function<void(int dir_fd, const char* name, unsigned char type)>& each);

struct DirEntry {
  std::string name;
  bool is_dir = false;
};
// Entries of a folder sorted by name in byte order, without ".", ".." and
// hidden entries (names starting with ".").
Result<std::vector<DirEntry>> ListDir(const std::string& dir);

// The folder of the running program, with a trailing "/".
std::string ProgramDir();
// The part of a path after its last "/".
std::string_view BaseName(std::string_view path);
// The part up to and including the last "/" (empty when there is none).
std::string_view DirName(std::string_view path);

}  // namespace mireth
