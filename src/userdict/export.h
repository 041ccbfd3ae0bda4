// Writing a dictionary out as tagged text, every entry in index order, in a
// form the import reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/glyph_code.h"
#include "base/status.h"
#include "dict/catalogue.h"
#include "dict/fzd.h"

namespace mireth {

// pos is the entry index written, max the entry count. The first call,
// (0, max), is when the window shows its progress window.
using ExportProgressFn = std::function<void(int64_t pos, int64_t max)>;

// Where an export stopped; the user is told of the first two only (the
// file then holds what could be written).
// kTargetIsDictionaryFile: the output path names one of the files of the
// dictionary or of the catalogue; nothing was written.
enum class ExportStep : uint8_t {
  kDone,
  kDictionaryNotOpen,
  kCreateFile,
  kWrite,
  kTargetIsDictionaryFile
};

struct ExportResult {
  ExportStep failed_at = ExportStep::kDone;
  Status status;  // Ok exactly when failed_at is kDone
  int32_t entries_written = 0;
  // Entries written that an import would not read back as they are: a tag
  // of the format in a title, or "<#BLOCK>" or "<#HZ>" in a content. They
  // are written all the same; the user is told.
  int32_t unfaithful = 0;
  std::string first_unfaithful_title;  // GBK, whole
};

// out_path is a file-system path. The text is written beside it and takes
// its place only when complete, so a failed export leaves an existing file
// as it was. It never lands on a file of dict, nor, when catalogue is given,
// of any dictionary the catalogue holds.
// Whether path names a file of d: the same file on disk, or (for a file not
// there yet) the same path.
bool IsFileOf(const Fzd& d, const std::string& path);

// utf8: the text is written in UTF-8 (with a byte-order mark), each glyph
// code import would write back, and each code codes maps, as the
// character; otherwise in GBK as stored, codes and all.
ExportResult ExportTaggedText(Fzd& dict, const std::string& out_path,
                              const ExportProgressFn& progress = nullptr,
                              const Catalogue* catalogue = nullptr, bool utf8 = false,
                              const glyph::CodeMap* codes = nullptr);

}  // namespace mireth
