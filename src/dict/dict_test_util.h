// Test helpers: dictionaries written byte by byte, in temporary folders.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/status.h"
#include "dict/format.h"
#include "dict/fzd.h"
#include "testing/temp_dir.h"

// A fixture that cannot be written makes the rest of the test meaningless.
#define ASSERT_OK(expr)                                           \
  do {                                                            \
    const ::mireth::Status assert_ok_ = ::mireth::ToStatus(expr); \
    ASSERT_TRUE(assert_ok_.ok()) << assert_ok_.message();         \
  } while (0)

namespace mireth::testutil {

using ::mireth::testing::TempDir;

inline std::string Record(uint32_t toff, uint16_t tlen, uint32_t coff, uint16_t clen) {
  std::string out;
  AppendRecord(out, {toff, tlen, coff, clen});
  return out;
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

// Writes base.idx, .tit and .nr. Call through ASSERT_NO_FATAL_FAILURE where
// the test should stop at once.
inline void WriteFiles(const std::string& base, const DictFiles& f) {
  ASSERT_OK(WriteFileAtomic(base + kIndexExt, f.idx));
  ASSERT_OK(WriteFileAtomic(base + kTitleExt, f.tit));
  ASSERT_OK(WriteFileAtomic(base + kNrExt, f.nr));
}

// A dictionary folder as the catalogue finds it: folder/d.idx, .tit, .nr and
// the descriptor folder/d.ini naming them. name is GBK.
inline void AddDictFolder(const std::string& folder, const std::string& name, bool selected,
                          const std::vector<std::pair<std::string, std::string>>& entries) {
  ASSERT_OK(MakeDir(folder));
  ASSERT_NO_FATAL_FAILURE(WriteFiles(folder + "/d", MakeFiles(entries)));
  ASSERT_OK(WriteFileAtomic(folder + "/d.ini", "[Mireth]\r\nNAME=" + name +
                                                   "\r\nINDEXFILE=d.idx\r\nTITLEFILE=d.tit\r\n"
                                                   "NRFILE=d.nr\r\nSELECTED=" +
                                                   (selected ? "1" : "0") + "\r\n"));
}

// Writes the files as dir/name.idx, .tit, .nr and opens them. A write
// failure is recorded as a fatal failure of the test.
inline std::unique_ptr<Fzd> OpenDict(const TempDir& dir, const DictFiles& f,
                                     const std::string& name = "d") {
  WriteFiles(dir / name, f);
  return std::make_unique<Fzd>(dir / (name + kIndexExt), dir / (name + kTitleExt),
                               dir / (name + kNrExt));
}

// Holds the process's file-size limit low for one scope, the way a full
// disk would stop writes part way.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit l = old_;
    l.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &l);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_;
  sighandler_t old_handler_;
};

}  // namespace mireth::testutil
