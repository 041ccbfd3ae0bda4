#include "lookup/warm_up.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "base/file.h"
#include "dict/title_cache.h"

namespace mireth::lookup {

WarmUp::WarmUp(std::string cache_dir, std::vector<WarmUpDict> dicts, std::function<void()> first)
    : cache_dir_(std::move(cache_dir)), dicts_(std::move(dicts)), first_(std::move(first)) {
  thread_ = std::thread([this] { Run(); });
}

WarmUp::~WarmUp() {
  Cancel();
  Wait();
}

void WarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

bool WarmUp::ReadIn(const std::string& path) {
  auto f = File::OpenRead(path);
  if (!f.ok()) return false;
  // Small pieces: a cancel is seen between any two.
  constexpr size_t kPiece = size_t{1} << 18;
  auto buf = std::make_unique<char[]>(kPiece);
  for (uint64_t off = 0;;) {
    if (cancel_.load(std::memory_order_relaxed)) return false;
    auto got = f->ReadAt(off, buf.get(), kPiece);
    if (!got.ok()) return false;
    if (*got == 0) return true;
    off += *got;
  }
}

bool WarmUp::MapIn(const WarmUpDict::Range& r) {
  constexpr uintptr_t kPage = 4096, kPiece = uintptr_t{1} << 20;
  const uintptr_t end = r.at + r.size;
  for (uintptr_t at = r.at & ~(kPage - 1); at < end; at += kPiece) {
    if (cancel_.load(std::memory_order_relaxed)) return false;
    // Fails harmlessly (ENOMEM) where the mapping has gone, and never
    // raises a fault for a file cut short.
    (void)::madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kPiece, end - at),
                    MADV_POPULATE_READ);
  }
  return true;
}

bool WarmUp::Pause(std::chrono::milliseconds how_long) {
  const auto until = std::chrono::steady_clock::now() + how_long;
  while (!cancel_.load(std::memory_order_relaxed)) {
    if (std::chrono::steady_clock::now() >= until) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

void WarmUp::Run() {
  // Behind everything else, for the processor and for the disk (the idle
  // I/O class); where the system refuses, it still runs, only less politely.
  (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
#if defined(SYS_ioprio_set)
  constexpr int kWhoProcess = 1, kClassIdle = 3, kClassShift = 13;
  (void)::syscall(SYS_ioprio_set, kWhoProcess, ::gettid(), kClassIdle << kClassShift);
#endif
  if (first_ && !cancel_.load(std::memory_order_relaxed)) first_();
  bool all = true;
  for (const WarmUpDict& d : dicts_) {
    if (cancel_.load(std::memory_order_relaxed)) {
      all = false;
      break;
    }
    bool cached = false;
    if (!cache_dir_.empty()) {
      cached = TitleCacheMatches(cache_dir_, d.index_path, d.title_path);
      if (!cached) {
        Status built =
            WriteTitleCache(cache_dir_, d.index_path, d.title_path, kCacheSettle, &cancel_);
        // Written a moment ago (an import just ended): built once it has settled.
        if (built.code() == Code::kBusy && Pause(kCacheSettle))
          built = WriteTitleCache(cache_dir_, d.index_path, d.title_path, kCacheSettle, &cancel_);
        if (built.ok()) {
          ++counts_.caches_built;
          cached = true;
        }
      }
      if (cached && ReadIn(TitleCachePath(cache_dir_, d.index_path, d.title_path)))
        ++counts_.caches_read;
    }
    if (!cached && ReadIn(d.index_path) && ReadIn(d.title_path)) ++counts_.files_read;
    for (const WarmUpDict::Range& r : d.mapped)
      if (r.size > 0 && MapIn(r)) ++counts_.ranges_mapped;
  }
  finished_.store(all && !cancel_.load(std::memory_order_relaxed), std::memory_order_release);
  ended_.store(true, std::memory_order_release);
}

}  // namespace mireth::lookup
