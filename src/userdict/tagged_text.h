// The tagged-text exchange form: "<#BLOCK>" opens an entry, "<#NR>" parts
// its title from its content, "<#HZ>" parts a foreign item from its Chinese
// term. Parsing is a pure function of the bytes so the import, the fuzz
// target and the tests share it; nothing here touches a file.
#pragma once

#include <cstddef>
#include <string_view>

namespace mireth {

inline constexpr std::string_view kTagBlock = "<#BLOCK>";
inline constexpr std::string_view kTagNr = "<#NR>";  // Nr: content (neirong)
inline constexpr std::string_view kTagHz = "<#HZ>";  // Hz: the Chinese term (hanzi)

// One entry as found in the text. The views point into the source.
struct TaggedEntry {
  std::string_view title;    // the item, for a bilingual entry
  std::string_view term;     // the Chinese term; empty for a plain entry
  std::string_view content;  // without any header line
};

// Splits a block body, the bytes between two "<#BLOCK>" tags. A tag right
// at the start of the body counts as absent, so "<#NR>x" is all title.
// Parts are returned untrimmed.
TaggedEntry ParseBlockBody(std::string_view body);

// Cuts trailing spaces, CR and LF; leading ones stay.
std::string_view TrimTrailingBreaks(std::string_view s);

// Walks a source text block by block in one forward pass. The text ends at
// its first NUL byte. Each tag is searched for once: the tag that closes a
// block is remembered as the opening of the next.
class TaggedTextReader {
 public:
  explicit TaggedTextReader(std::string_view source);

  // The next entry, its parts trimmed. False at the end of the import: when
  // no block is closed by a further "<#BLOCK>", or a block's body is empty.
  bool Next(TaggedEntry* entry);

  // Byte offset of the "<#BLOCK>" the walk stands on: the tag that closed
  // the last block read. What the progress bar shows.
  size_t position() const { return cursor_; }
  // Whether the walk stopped at an empty body rather than at the end.
  bool stopped_at_empty_body() const { return empty_body_; }

 private:
  std::string_view text_;
  size_t cursor_ = 0;
  bool done_ = false;
  bool empty_body_ = false;
};

}  // namespace mireth
