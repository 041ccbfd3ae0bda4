// Helpers shared by the user-dictionary tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "dict/fzd.h"

namespace mireth::testutil {

// Test texts are written in UTF-8 and stored as GBK, as the files would be.
inline std::string G(std::string_view utf8) { return *gbk::FromUtf8(utf8); }

inline std::string Slurp(const std::string& path) {
  auto r = ReadWholeFile(path);
  return r.ok() ? *r : std::string("<missing>");
}

// A dictionary "d" in dir with empty data files, as creation leaves it.
inline std::unique_ptr<Fzd> EmptyDict(const TempDir& dir, const std::string& name = "d") {
  return OpenDict(dir, DictFiles{}, name);
}

// Every record must point inside its data files at a string ended by NUL.
inline ::testing::AssertionResult RecordsInsideFiles(const std::string& base) {
  std::string idx = Slurp(base + ".idx"), tit = Slurp(base + ".tit"), nr = Slurp(base + ".nr");
  if (idx.size() % 12 != 0) return ::testing::AssertionFailure() << "index size " << idx.size();
  for (size_t i = 0; i < idx.size(); i += 12) {
    uint32_t toff, coff;
    uint16_t tlen, clen;
    std::memcpy(&toff, &idx[i], 4);
    std::memcpy(&tlen, &idx[i + 4], 2);
    std::memcpy(&coff, &idx[i + 6], 4);
    std::memcpy(&clen, &idx[i + 10], 2);
    if (uint64_t{toff} + tlen >= tit.size() || tit[toff + tlen] != '\0' ||
        uint64_t{coff} + clen >= nr.size() || nr[coff + clen] != '\0') {
      return ::testing::AssertionFailure() << "record " << i / 12 << " points outside its files";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mireth::testutil
