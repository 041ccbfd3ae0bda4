// The reference a result row carries to its entry: dictionary number times
// 16777216 plus entry index. Held in 64 bits, so it stays exact for any
// number of dictionaries (32 bits, signed, would only reach number 127).
#pragma once

#include <cstdint>

namespace mireth {

struct HitRef {
  int32_t dict = 0;
  int32_t entry = 0;
  bool operator==(const HitRef&) const = default;
};

constexpr uint64_t kHitRefDictUnit = 16777216;

constexpr uint64_t EncodeHitRef(HitRef h) {
  return static_cast<uint64_t>(static_cast<uint32_t>(h.dict)) * kHitRefDictUnit +
         static_cast<uint32_t>(h.entry);
}

constexpr HitRef DecodeHitRef(uint64_t v) {
  return {static_cast<int32_t>(v / kHitRefDictUnit), static_cast<int32_t>(v % kHitRefDictUnit)};
}

}  // namespace mireth
