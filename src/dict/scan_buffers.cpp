#include "dict/scan_buffers.h"

#include <algorithm>
#include <cstring>

namespace mireth {
namespace {

// Measured with bench/collection_bench.sh against grep over the same files:
// small enough that what is read is still in the processor's cache when
// the pattern loop reaches it, large enough that reads are few.
constexpr size_t kWindowBytes = size_t{256} << 10;

}  // namespace

ScanBuffers::ScanBuffers() : window_bytes_(kWindowBytes) {}
ScanBuffers::~ScanBuffers() = default;

void ScanBuffers::SetWindowBytesForTesting(size_t bytes) {
  window_bytes_ = bytes == 0 ? kWindowBytes : bytes;
}

const char* ScanBuffers::FileWindow::Get(const File& file, uint64_t opening, size_t lo, size_t hi,
                                         size_t limit, size_t chunk,
                                         std::atomic<bool>& short_read) {
  if (opening == opening_ && lo >= lo_ && hi <= lo_ + len_) return bytes_.get() + (lo - lo_);
  const size_t want = std::max(hi, std::min(limit, lo + std::max(chunk, hi - lo))) - lo;
  if (want > cap_ || !bytes_) {
    // A text longer than the window (a long content, a tiny test window)
    // grows it to hold the text whole.
    cap_ = std::max(want, size_t{1});
    bytes_ = std::make_unique_for_overwrite<char[]>(cap_);
  }
  size_t n = 0;
  if (file.valid())
    if (auto got = file.ReadAt(lo, bytes_.get(), want); got.ok()) n = *got;
  if (n < want) {
    short_read.store(true, std::memory_order_relaxed);
    std::memset(bytes_.get() + n, 0, want - n);
  }
  opening_ = opening;
  lo_ = lo;
  len_ = want;
  return bytes_.get();
}

}  // namespace mireth
