// Texts written over ones read in place: an owner (a line, a value) keeps
// an index into a list of strings, and writing again reuses its slot, so a
// long session does not pile texts up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mireth {

// Puts text into the owner's slot, giving it one (own >= 0) when it has none.
inline void SetSlot(std::vector<std::string>& texts, int32_t& own, std::string text) {
  if (own >= 0) {
    texts[static_cast<size_t>(own)] = std::move(text);
    return;
  }
  own = static_cast<int32_t>(texts.size());
  texts.push_back(std::move(text));
}

}  // namespace mireth
