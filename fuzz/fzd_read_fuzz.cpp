// Feeds arbitrary bytes to a dictionary as its index, title and content
// files, then reads every entry and runs every kind of scan over it. The
// files live in memory (memfd) and are rewritten in place for each input, so
// a run costs no disk and leaves nothing behind.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dict/fzd.h"

namespace {

// One in-memory file, opened by the dictionary through its /proc path.
struct MemFile {
  explicit MemFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {
    if (fd < 0) std::abort();  // without its files the run would test nothing
    path = "/proc/self/fd/" + std::to_string(fd);
  }
  void Set(std::string_view bytes) const {
    if (ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
      std::abort();
  }
  int fd;
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  static const MemFile idx_file("f.idx"), tit_file("f.tit"), nr_file("f.nr");
  if (size < 5) return 0;
  // Layout: index length (2 bytes), title length (2 bytes), term length
  // (low three bits) and the full-text scan's mode (the next two), then
  // index, titles, term and contents.
  std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
  size_t il = std::min<size_t>(data[0] | data[1] << 8, rest.size());
  std::string_view idx = rest.substr(0, il);
  rest.remove_prefix(il);
  size_t tl = std::min<size_t>(data[2] | data[3] << 8, rest.size());
  std::string_view tit = rest.substr(0, tl);
  rest.remove_prefix(tl);
  size_t kl = std::min<size_t>(data[4] % 8, rest.size());
  std::string term(rest.substr(0, kl));
  std::string_view nr = rest.substr(kl);
  idx_file.Set(idx);
  tit_file.Set(tit);
  nr_file.Set(nr);

  Fzd dict(idx_file.path, tit_file.path, nr_file.path);
  size_t sum = 0;
  for (int32_t i = -1; i <= dict.Count(); ++i)
    sum += dict.GetTitle(i).size() + dict.GetContent(i).size();
  for (uint8_t mode = 0; mode < 4; ++mode)
    for (int32_t r = dict.BeginScan(term, mode, false); r >= 0; r = dict.ContinueScan()) sum += r;
  // Full text searches as include does whatever the mode: one scan of each
  // case rule, in the mode the input names, reads every content once each.
  const auto full_mode = static_cast<uint8_t>((data[4] >> 3) % 4);
  for (bool ignore_case : {true, false}) {
    SetCaseInsensitiveSearchAvailable(ignore_case);
    for (int32_t r = dict.BeginScan(term, full_mode, true); r >= 0; r = dict.ContinueScan())
      sum += r;
  }
  SetCaseInsensitiveSearchAvailable(true);
  return sum == 0xFFFFFFFF ? 1 : 0;
}
