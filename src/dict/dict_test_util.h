// Test helpers: temporary folders and dictionaries written byte by byte.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <memory>

#include "base/file.h"
#include "dict/fzd.h"

namespace mireth::testutil {

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/mireth-test-XXXXXX";
    path_ = std::string(mkdtemp(tmpl)) + "/";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

 private:
  std::string path_;
};

inline std::string Record(uint32_t toff, uint16_t tlen, uint32_t coff, uint16_t clen) {
  char r[12];
  std::memcpy(r, &toff, 4);
  std::memcpy(r + 4, &tlen, 2);
  std::memcpy(r + 6, &coff, 4);
  std::memcpy(r + 10, &clen, 2);
  return std::string(r, 12);
}

struct DictFiles {
  std::string idx, tit, nr;
};

// Lays out entries as the writer would: each string followed by a NUL.
inline DictFiles MakeFiles(const std::vector<std::pair<std::string, std::string>>& entries) {
  DictFiles f;
  for (const auto& [title, content] : entries) {
    f.idx += Record(static_cast<uint32_t>(f.tit.size()), static_cast<uint16_t>(title.size()),
                    static_cast<uint32_t>(f.nr.size()), static_cast<uint16_t>(content.size()));
    f.tit += title + std::string(1, '\0');
    f.nr += content + std::string(1, '\0');
  }
  return f;
}

inline void WriteFiles(const std::string& base, const DictFiles& f) {
  WriteFileAtomic(base + ".idx", f.idx);
  WriteFileAtomic(base + ".tit", f.tit);
  WriteFileAtomic(base + ".nr", f.nr);
}

// Writes the files as dir/name.idx, .tit, .nr and opens them.
inline std::unique_ptr<Fzd> OpenDict(const TempDir& dir, const DictFiles& f,
                                     const std::string& name = "d") {
  WriteFiles(dir / name, f);
  return std::make_unique<Fzd>(dir / (name + ".idx"), dir / (name + ".tit"),
                               dir / (name + ".nr"));
}

}  // namespace mireth::testutil
