// A per-character fold of GBK text: each character is compared as the
// character the table maps it to. Passage lookup folds both the passage and
// the titles with it, so a fold that keeps every character's length keeps
// offsets in the passage valid. An empty table folds nothing.
#pragma once

#include <cstdint>
#include <vector>

namespace mireth::lookup {

struct CharFold {
  // Indexed by a double-byte character's code (lead << 8 | trail); 0 means
  // "unchanged". Single-byte characters are never folded.
  std::vector<uint16_t> to;

  bool Empty() const { return to.empty(); }
  uint16_t Fold(uint16_t code) const {
    if (code < to.size() && to[code] != 0) return to[code];
    return code;
  }
};

}  // namespace mireth::lookup
