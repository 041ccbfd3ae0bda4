// Appends entries to a dictionary's three data files. Contents and titles
// are written as they come; the index records are held back and written
// only after the bytes they point to are on disk, so an interrupted or
// failed import never leaves a record that points outside its data file
// (at worst the data files carry bytes no record names, which is harmless,
// and the next writer writes over them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/status.h"
#include "dict/format.h"

namespace mireth {

class DictWriter {
 public:
  // Opens the three files for appending. The index is opened first and is
  // not created: when it cannot be opened nothing else is touched. Title and
  // content files are created when missing.
  //
  // One writer at a time per dictionary, across processes: the writer locks
  // the index file for its whole life, and a second one is refused at once
  // with kBusy (waiting would freeze the window that asked), before it
  // touches anything. File sizes are read only once the lock is held.
  static Result<DictWriter> Open(const std::string& index_path, const std::string& title_path,
                                 const std::string& content_path);

  // Records in the index, counting those not yet written.
  int32_t count() const { return count_; }

  // One record for title and content. Fails with kTooLong when a string is
  // over 65535 bytes, kFull when the dictionary would pass its entry limit or
  // an offset would overflow; neither writes anything and later appends may
  // go on. An IOError is final: later appends fail too.
  Status AppendEntry(std::string_view title, std::string_view content);
  // Two records sharing one content: first the item, then the Chinese term.
  // Written whole or not at all.
  Status AppendPair(std::string_view item, std::string_view term, std::string_view content);
  // Any number of records sharing one content, in the order given (a
  // headword and its synonyms). Written whole or not at all.
  Status AppendShared(const std::vector<std::string_view>& titles, std::string_view content) {
    if (titles.empty()) return Status::Ok();
    return Append(titles.data(), static_cast<int>(titles.size()), content);
  }

  // Puts everything appended so far on disk: data files first, synced, then
  // the index records. Called by the destructor when the caller has not.
  Status Flush();

  DictWriter(DictWriter&&) = default;
  DictWriter& operator=(DictWriter&&) = default;
  ~DictWriter();

 private:
  DictWriter() = default;
  Status Append(const std::string_view* titles, int ntitles, std::string_view content);
  Status WriteData();  // buffered contents and titles to their files
  // Where the bytes that records name end in the title and content files.
  Result<std::pair<uint64_t, uint64_t>> UsedEnds(uint64_t title_size, uint64_t content_size) const;

  File index_, title_, content_;
  uint64_t index_size_ = 0;                       // bytes of whole records on disk
  uint64_t title_size_ = 0, content_size_ = 0;    // bytes written, buffers excluded
  uint64_t title_floor_ = 0, content_floor_ = 0;  // the files' lengths at opening
  std::string title_buf_, content_buf_;
  std::string records_;       // index records not yet written
  size_t records_ready_ = 0;  // bytes of records_ whose data is written
  int32_t count_ = 0;
  bool failed_ = false;
  bool dirty_ = false;
};

}  // namespace mireth
