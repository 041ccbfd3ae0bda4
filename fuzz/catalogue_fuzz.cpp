// Lays arbitrary descriptors and data files out in a folder tree and runs
// the catalogue over it: the scan at start, reading every dictionary, and
// writing the selection back. Besides memory errors and hangs it checks
// that writing the descriptors back keeps every dictionary as it was found.
// One folder (in memory where /dev/shm exists) is reused for every input and
// removed at exit.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/file.h"
#include "dict/catalogue.h"

namespace {

namespace fs = std::filesystem;

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::string& Root() {
  // Never destroyed: the exit handler that removes the folder runs after
  // the statics are gone.
  static const std::string* root = [] {
    std::string tmpl = (fs::is_directory("/dev/shm") ? "/dev/shm" : "/tmp") +
                       std::string("/mireth-catalogue-fuzz-XXXXXX");
    if (!mkdtemp(tmpl.data())) std::abort();
    auto* r = new std::string(tmpl + "/");
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(Root(), ec);
    });
    return r;
  }();
  return *root;
}

// Where a piece of the input goes: a folder and a file name in it.
constexpr const char* kFolders[] = {"a/", "b/", "qz/", "a/sub/"};
constexpr const char* kNames[] = {"d.ini", "e.INI", "d.idx", "d.tit", "d.nr", "x", ".h.ini", "sub"};

void WriteFile(const std::string& path, std::string_view bytes) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;  // a name taken by a folder: part of the game
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// What a start finds. Entry counts are left out: a descriptor may name
// itself as a data file, and then writing it changes that file.
using Seen = std::vector<std::tuple<std::string, std::string, std::string, std::string, bool>>;

Seen Load(mireth::Catalogue& cat) {
  (void)cat.LoadCatalogue();
  Seen seen;
  for (auto& d : cat.Dictionaries()) {
    seen.emplace_back(d->ZdName, d->Index_FileName, d->Title_FileName, d->Nr_FileName, d->Selected);
  }
  return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace mireth;
  const std::string& root = Root();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(root, ec)) fs::remove_all(e.path(), ec);

  // Pieces: selector byte, 2-byte length, bytes.
  std::string_view in(reinterpret_cast<const char*>(data), size);
  for (int n = 0; n < 16 && in.size() >= 3; ++n) {
    const uint8_t sel = in[0];
    const size_t len = std::min<size_t>(uint8_t(in[1]) | uint8_t(in[2]) << 8, in.size() - 3);
    WriteFile(root + kFolders[sel % 4] + kNames[(sel / 4) % 8], in.substr(3, len));
    in.remove_prefix(3 + len);
  }

  Catalogue cat(root);
  Seen first = Load(cat);
  size_t sum = 0;
  for (auto& d : cat.Dictionaries()) {
    for (int32_t i = 0; i < d->Count() && i < 64; ++i)
      sum += d->GetTitle(i).size() + d->GetContent(i).size();
    for (int32_t r = d->BeginScan("a", kModeInclude, true); r >= 0; r = d->ContinueScan()) sum += r;
  }
  (void)cat.Counts();

  // Writing the selection back must not change what the next start finds.
  if (cat.SaveDescriptors().ok()) {
    Catalogue again(root);
    Check(Load(again) == first);
  }
  return sum == 0xFFFFFFFF ? 1 : 0;
}
