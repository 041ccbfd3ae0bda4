// What one thread's scans read through. The thread that scans owns one (the
// search thread for its whole life, mireth-cli for a lookup) and hands it
// to every scan it begins; only that thread touches it, and no dictionary
// keeps it past the scan that was given it. A scan given none reads the
// index and titles in place and each content apart.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/file.h"
#include "dict/format.h"

namespace mireth {

class ScanBuffers {
 public:
  ScanBuffers();
  ~ScanBuffers();
  ScanBuffers(const ScanBuffers&) = delete;
  ScanBuffers& operator=(const ScanBuffers&) = delete;

  // Test seam: how many bytes a file window reads at once; tiny sizes put
  // texts across its edges. 0 restores the usual size.
  void SetWindowBytesForTesting(size_t bytes);

 private:
  friend class Fzd;
  friend class Scanner;

  // Small enough to stay in the processor's nearer cache between refills.
  static constexpr int32_t kWindowRecords = 4096;
  struct RecordWindow {
    uint64_t opening = 0;  // whose records it holds; 0 for none
    int32_t first = 0, end = 0;
    char bytes[kWindowRecords * kRecordSize];
  };
  // Record i of the opening, when the window holds it.
  const char* HeldRecord(uint64_t opening, int32_t i) const {
    const RecordWindow* w = records_.get();
    if (w && w->opening == opening && i >= w->first && i < w->end)
      return w->bytes + size_t(i - w->first) * kRecordSize;
    return nullptr;
  }
  std::unique_ptr<RecordWindow> records_;  // made at the first scan that reads through it

  // Include and full-text scans read titles (and contents) through these
  // rather than mappings: the pattern loop then runs over bytes in the
  // cache, and nothing of the files stays in the process.
  // Bytes [lo, lo + len) of one file of one opening, read at their place.
  class FileWindow {
   public:
    // Where the file's bytes [lo, hi) lie, read when not held: at least
    // `chunk` bytes from lo, never at or past `limit` (hi <= limit <= the
    // file's size at opening). A file shorter now than then raises
    // `short_read` and reads zeros.
    const char* Get(const File& file, uint64_t opening, size_t lo, size_t hi, size_t limit,
                    size_t chunk, std::atomic<bool>& short_read);
    // The end of what it holds from `at` on; 0 when it does not hold `at`.
    size_t HeldEnd(uint64_t opening, size_t at) const {
      return opening == opening_ && at >= lo_ && at < lo_ + len_ ? lo_ + len_ : 0;
    }
    // Where byte `at` lies when held; nullptr when not.
    const char* HeldAt(uint64_t opening, size_t at) const {
      return HeldEnd(opening, at) ? bytes_.get() + (at - lo_) : nullptr;
    }

   private:
    uint64_t opening_ = 0;  // whose bytes it holds; 0 for none
    size_t lo_ = 0, len_ = 0, cap_ = 0;
    std::unique_ptr<char[]> bytes_;
  };
  // A window per file and per term a scan for several forms searches in
  // turn, so the terms do not read over one another.
  enum WindowKind { kTitles = 0, kContents = 1, kKinds = 2 };
  FileWindow& Window(size_t term, WindowKind kind) {
    const size_t k = term * kKinds + kind;
    if (windows_.size() <= k) windows_.resize(k + 1);
    if (!windows_[k]) windows_[k] = std::make_unique<FileWindow>();
    return *windows_[k];
  }
  std::vector<std::unique_ptr<FileWindow>> windows_;
  FileWindow hit_titles_;  // the titles of hits, read for the caller
  size_t window_bytes_;    // how much a window reads at once, at most
};

}  // namespace mireth
