// Filling a dictionary from a tagged-text file: every entry of the file is
// appended to the dictionary's data files, then the dictionary is opened
// again so lookups see the new entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "base/status.h"
#include "dict/fzd.h"

namespace mireth {

// pos and max in bytes of the source. The first call, (0, max), is when the
// window shows its progress window; it closes it after the import returns.
using ImportProgressFn = std::function<void(int64_t pos, int64_t max)>;
// Called before each block so the window can handle pending events.
using PumpFn = std::function<void()>;

// Where an import stopped. Reading the source fails before the dictionary
// is touched; a write failure or a full dictionary (status kFull) keeps what
// was written before it, and so does a source that another program changed
// or cut while it was read (kSourceChanged).
// kSourceNotText: the source is neither GBK nor UTF-8 (nor UTF-16 with a
// byte-order mark); nothing was touched.
enum class ImportStep : uint8_t {
  kDone,
  kReadSource,
  kWriteDictionary,
  kSourceChanged,
  kSourceNotText
};

struct ImportResult {
  ImportStep failed_at = ImportStep::kDone;
  Status status;              // Ok exactly when failed_at is kDone
  int32_t entries_added = 0;  // blocks written (a bilingual one counts once)
  int32_t records_added = 0;  // index records written
  // Entries left out because a title or content is over 65535 bytes; the
  // import goes on without them.
  int32_t skipped = 0;
  std::string first_skipped_title;  // GBK, whole
  // A UTF-8 or UTF-16 source is converted to GBK: each character GBK
  // cannot write is kept as its glyph code (counted in kept), and entries
  // holding broken sequences are imported with "?" in their place.
  const char* source_encoding = "GBK";
  int32_t unwritable = 0;
  std::string first_unwritable_title;  // GBK, whole
  int32_t kept = 0;                    // characters written as codes
};

// The source's encoding as the user gives it. kAuto: a byte-order mark
// says it; without one the text is GBK, the format's own encoding, unless
// it is UTF-8 beyond what GBK gives by chance (see GuessEncoding). kUtf8
// drops a UTF-8 byte-order mark; kUtf16 takes the byte order from a mark,
// else from where ASCII's zero bytes stand, else little-endian.
enum class ImportEncoding : uint8_t { kAuto, kGbk, kUtf8, kUtf16 };

// What kAuto takes a text without a byte-order mark for: kUtf8 when it is
// well-formed UTF-8 that GBK cannot be, or when its UTF-8 reading is made
// of characters a Chinese dictionary holds, with at least one three- or
// four-byte one, while its GBK reading has a character outside GB 2312's
// symbols and level-1 hanzi; else kGbk when it is GBK; else kAuto (neither).
// The text ends at its first NUL.
ImportEncoding GuessEncoding(std::string_view text);

// path is a file-system path.
ImportResult ImportTaggedText(Fzd& dict, const std::string& source_path,
                              const ImportProgressFn& progress = nullptr,
                              const PumpFn& pump = nullptr,
                              ImportEncoding encoding = ImportEncoding::kAuto);

}  // namespace mireth
