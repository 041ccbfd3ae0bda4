// Lays arbitrary descriptors and data files out in a folder tree and runs
// the catalogue over it: the scan at start, reading every dictionary, and
// writing the selection back. Besides memory errors and hangs it checks
// that writing the descriptors back keeps every dictionary as it was found.
// One folder (in memory where /dev/shm exists) is reused for every input and
// removed at exit.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/file.h"
#include "dict/catalogue.h"
#include "dict/scan_buffers.h"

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

// POSIX calls, not std::filesystem or stdio: the tree is laid out and
// removed for every input, and their allocations would take most of the
// run under the sanitizers. `made` holds the folders this input made, so
// each is made once.
void WriteFile(const std::string& path, std::string_view bytes, std::vector<std::string>* made) {
  for (size_t slash = path.find('/', Root().size()); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (std::find(made->begin(), made->end(), folder) != made->end()) continue;
    (void)mkdir(folder.c_str(), 0755);
    made->push_back(std::move(folder));
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;  // a name taken by a folder: part of the game
  (void)!write(fd, bytes.data(), bytes.size());
  close(fd);
}

// Empties `dir` (with its trailing "/"), hidden names and what the
// catalogue wrote included.
void Clear(const std::string& dir) {
  std::vector<std::pair<std::string, bool>> names;
  (void)mireth::ForEachName(dir, [&](int, const char* name, unsigned char type) {
    names.emplace_back(name, type == DT_DIR);
  });
  for (const auto& [name, is_dir] : names) {
    const std::string path = dir + name;
    if (is_dir || unlink(path.c_str()) != 0) {
      Clear(path + "/");
      (void)rmdir(path.c_str());
    }
  }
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
  Clear(root);

  // Pieces: selector byte, 2-byte length, bytes.
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> made;
  for (int n = 0; n < 16 && in.size() >= 3; ++n) {
    const uint8_t sel = in[0];
    const size_t len = std::min<size_t>(uint8_t(in[1]) | uint8_t(in[2]) << 8, in.size() - 3);
    WriteFile(root + kFolders[sel % 4] + kNames[(sel / 4) % 8], in.substr(3, len), &made);
    in.remove_prefix(3 + len);
  }

  Catalogue cat(root);
  Seen first = Load(cat);
  size_t sum = 0;
  for (auto& d : cat.Dictionaries()) {
    for (int32_t i = 0; i < d->Count() && i < 64; ++i)
      sum += d->GetTitle(i).size() + d->GetContent(i).size();
    // Through buffers, as the search thread and mireth-cli scan.
    static ScanBuffers buffers;
    for (int32_t r = d->BeginScan("a", kModeInclude, true, &buffers); r >= 0; r = d->ContinueScan())
      sum += r;
  }
  (void)cat.Counts();

  // Writing the selection back must not change what the next start finds.
  if (cat.SaveDescriptors().ok()) {
    Catalogue again(root);
    Check(Load(again) == first);
  }
  return sum == 0xFFFFFFFF ? 1 : 0;
}
