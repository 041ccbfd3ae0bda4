// What one thread's scans read through. The thread that scans owns one (the
// search thread for its whole life, mireth-cli for a lookup) and hands it
// to every scan it begins; only that thread touches it, and no dictionary
// keeps it past the scan that was given it. A scan given none reads the
// index in place.
#pragma once

#include <cstdint>
#include <memory>

#include "dict/format.h"

namespace mireth {

class ScanBuffers {
 public:
  ScanBuffers();
  ~ScanBuffers();
  ScanBuffers(const ScanBuffers&) = delete;
  ScanBuffers& operator=(const ScanBuffers&) = delete;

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
};

}  // namespace mireth
