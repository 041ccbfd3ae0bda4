// Helpers shared by the user-dictionary tests.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/file.h"
#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "dict/format.h"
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
  if (idx.size() % kRecordSize != 0)
    return ::testing::AssertionFailure() << "index size " << idx.size();
  for (size_t i = 0; i < idx.size(); i += kRecordSize) {
    const IndexRecord r = DecodeRecord(&idx[i]);
    if (uint64_t{r.title_offset} + r.title_length >= tit.size() ||
        tit[r.title_offset + r.title_length] != '\0' ||
        uint64_t{r.content_offset} + r.content_length >= nr.size() ||
        nr[r.content_offset + r.content_length] != '\0') {
      return ::testing::AssertionFailure()
             << "record " << i / kRecordSize << " points outside its files";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mireth::testutil
