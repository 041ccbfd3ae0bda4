// Feeds arbitrary bytes to the tagged-text walk. Besides memory errors it
// checks what the import relies on: every part lies inside the source text
// before its first NUL, carries no tag that should have split it, and the
// walk only moves forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "userdict/tagged_text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Inside(std::string_view part, std::string_view text) {
  return part.empty() ||
         (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

bool EndsTrimmed(std::string_view s) {
  return s.empty() || (s.back() != ' ' && s.back() != '\r' && s.back() != '\n');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);
  const void* nul = std::memchr(data, 0, size);
  const std::string_view text =
      nul ? source.substr(0, static_cast<const uint8_t*>(nul) - data) : source;

  mireth::TaggedTextReader reader(source);
  mireth::TaggedEntry e;
  size_t last = 0;
  int blocks = 0;
  while (reader.Next(&e)) {
    ++blocks;
    Check(reader.position() > last || blocks == 1);
    Check(reader.position() + mireth::kTagBlock.size() <= text.size());
    last = reader.position();
    for (std::string_view part : {e.title, e.term, e.content}) {
      Check(Inside(part, text));
      Check(EndsTrimmed(part));
      Check(part.find(mireth::kTagBlock) == std::string_view::npos);
    }
    // A bilingual entry's item never holds "<#HZ>": the first one split it.
    if (!e.term.empty()) Check(e.title.find(mireth::kTagHz) == std::string_view::npos);
  }
  Check(!reader.Next(&e));
  return 0;
}
