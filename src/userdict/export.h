// Writing a dictionary out as tagged text, every entry in index order, in a
// form the import reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dict/fzd.h"

namespace mireth {

// pos is the entry index written, max the entry count. The first call,
// (0, max), is when the window shows its progress window.
using ExportProgressFn = std::function<void(int64_t pos, int64_t max)>;

struct ExportResult {
  // 0 when done (success is silent), 38 dictionary not open, 31 the output
  // file could not be created.
  int message = 0;
  std::string text;  // the GBK message to show; empty when done
  int32_t entries_written = 0;
  // A write failed after the file was created. The user is not told (the
  // file holds what could be written), but the terminal can say so.
  bool write_failed = false;
  std::string error;
};

// out_path is a file-system path.
ExportResult ExportTaggedText(Fzd& dict, const std::string& out_path,
                              const ExportProgressFn& progress = nullptr);

}  // namespace mireth
