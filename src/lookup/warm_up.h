// Once the window is shown and idle, a thread of its own, at the lowest
// priority, brings into memory what the first title lookups will read, so
// the first lookup after start costs what the next one does: each
// dictionary's title cache (built first when missing or stale), or, where
// there can be no cache, its index and title files. It works on copies of
// the paths only, never on the open dictionaries, so it shares nothing with
// the other threads but the files; a search or closing cancels it at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace mireth::lookup {

struct WarmUpDict {
  std::string index_path, title_path;
  // The dictionary's mappings that lookups and the list read (its titles
  // and records), as plain numbers: their pages are entered in the page
  // tables by the system (madvise), never read by the warm-up, so a
  // dictionary closed meanwhile costs nothing but a refused call.
  struct Range {
    uintptr_t at = 0;
    size_t size = 0;
  };
  std::vector<Range> mapped = {};
};

class WarmUp {
 public:
  // Starts the thread. cache_dir empty: no caches, the data files are read
  // in. first runs on the thread before the files (loading what the first
  // lookup would otherwise load); it should be short.
  WarmUp(std::string cache_dir, std::vector<WarmUpDict> dicts, std::function<void()> first = {});
  ~WarmUp();  // Cancel, then join: at most one read or one cache build
  WarmUp(const WarmUp&) = delete;
  WarmUp& operator=(const WarmUp&) = delete;

  // Returns at once; the thread stops before its next read or build.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }
  // The thread has ended (done or cancelled), so joining is immediate.
  bool Ended() const { return ended_.load(std::memory_order_acquire); }
  // It went through every dictionary without being cancelled.
  bool Finished() const { return finished_.load(std::memory_order_acquire); }
  void Wait();  // joins

  // What it did, readable once it has ended.
  struct Counts {
    int caches_built = 0;   // missing or stale, now written
    int caches_read = 0;    // read into memory
    int files_read = 0;     // dictionaries read without a cache
    int ranges_mapped = 0;  // mappings whose pages were mapped in
  };
  Counts counts() const { return counts_; }

 private:
  void Run();
  // Reads the file through a small buffer so its pages are in memory;
  // false when it cannot be read or the warm-up was cancelled.
  bool ReadIn(const std::string& path);
  // Has the range's pages mapped in, piece by piece; false when cancelled.
  bool MapIn(const WarmUpDict::Range& r);
  // Waits, giving way at once to a cancel; false when cancelled.
  bool Pause(std::chrono::milliseconds how_long);

  std::string cache_dir_;
  std::vector<WarmUpDict> dicts_;
  std::function<void()> first_;
  std::atomic<bool> cancel_{false}, ended_{false}, finished_{false};
  Counts counts_;
  std::thread thread_;  // last: started once everything above exists
};

}  // namespace mireth::lookup
