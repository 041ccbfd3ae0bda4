// Lays arbitrary descriptors and data files out in a folder tree and runs
// the catalogue over it: the scan at start, reading every dictionary, and
// writing the selection back. Besides memory errors and hangs it checks
// that writing the descriptors back keeps every dictionary as it was found.
// One folder (in memory where /dev/shm exists) is reused for every input and
// removed at exit; each input changes in it only what differs from the last.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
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

// What the tree holds after an input is laid out: paths under the root, a
// file with its bytes, a folder with none.
using Tree = std::map<std::string, std::optional<std::string>, std::less<>>;

// The tree the pieces make when written one after another into an empty
// folder: folders are made on the way, and a piece whose path runs into a
// file, or names a folder, is not written. Part of the game.
Tree Plan(std::string_view in) {
  Tree tree;
  for (int n = 0; n < 16 && in.size() >= 3; ++n) {
    const uint8_t sel = in[0];
    const size_t len = std::min<size_t>(uint8_t(in[1]) | uint8_t(in[2]) << 8, in.size() - 3);
    const std::string path = std::string(kFolders[sel % 4]) + kNames[(sel / 4) % 8];
    const std::string_view bytes = in.substr(3, len);
    in.remove_prefix(3 + len);
    bool blocked = false;
    for (size_t slash = path.find('/'); slash != std::string::npos && !blocked;
         slash = path.find('/', slash + 1)) {
      auto [it, made] = tree.try_emplace(path.substr(0, slash));
      blocked = !made && it->second.has_value();
    }
    if (blocked) continue;
    auto [it, made] = tree.try_emplace(path, std::string(bytes));
    if (!made && it->second) it->second->assign(bytes);
  }
  return tree;
}

// Brings the folder from `have` to `want` with the fewest file operations:
// consecutive inputs mostly differ in a piece or two, and under the
// sanitizers writing and removing the whole tree for every input took a
// third of the run. POSIX calls, not std::filesystem or stdio, for their
// allocations. False when the folder may not be what `want` says.
bool Lay(const Tree& want, const Tree& have) {
  const std::string& root = Root();
  bool ok = true;
  // Children sort after their folder, so this removes them first.
  for (auto it = have.rbegin(); it != have.rend(); ++it) {
    auto w = want.find(it->first);
    if (w != want.end() && w->second.has_value() == it->second.has_value()) continue;
    const std::string path = root + it->first;
    ok &= (it->second ? unlink(path.c_str()) : rmdir(path.c_str())) == 0;
  }
  for (const auto& [name, bytes] : want) {
    auto h = have.find(name);
    const bool kept = h != have.end() && h->second.has_value() == bytes.has_value();
    if (kept && (!bytes || *h->second == *bytes)) continue;
    const std::string path = root + name;
    if (!bytes) {
      ok &= mkdir(path.c_str(), 0755) == 0;
      continue;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok &= fd >= 0 && write(fd, bytes->data(), bytes->size()) == ssize_t(bytes->size());
    if (fd >= 0) close(fd);
  }
  return ok;
}

// The names in `dir` (with its trailing "/"), hidden ones and what the
// catalogue wrote included, each with whether it is a folder.
std::vector<std::pair<std::string, bool>> Names(const std::string& dir) {
  std::vector<std::pair<std::string, bool>> names;
  (void)mireth::ForEachName(dir, [&](int, const char* name, unsigned char type) {
    names.emplace_back(name, type == DT_DIR);
  });
  return names;
}

// What `dir` holds, as Plan describes a tree; names under `rel`.
void Walk(const std::string& dir, const std::string& rel, Tree* out) {
  for (const auto& [name, is_dir] : Names(dir)) {
    if (is_dir) {
      (*out)[rel + name] = std::nullopt;
      Walk(dir + name + "/", rel + name + "/", out);
    } else {
      auto bytes = mireth::ReadWholeFile(dir + name);
      (*out)[rel + name] = bytes.ok() ? std::move(*bytes) : std::string("(unreadable)");
    }
  }
}

// Empties `dir`.
void Clear(const std::string& dir) {
  for (const auto& [name, is_dir] : Names(dir)) {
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
  // What the folder holds, unless the last input left it unknown.
  static std::optional<Tree> have;

  // Pieces: selector byte, 2-byte length, bytes.
  Tree want = Plan(std::string_view(reinterpret_cast<const char*>(data), size));
  bool laid = have && Lay(want, *have);
  if (!laid) {
    // Made from nothing, as the input alone would be.
    Clear(root);
    laid = Lay(want, {});
  }
  if (laid) {
    have = std::move(want);
  } else {
    have.reset();
  }

  Catalogue cat(root);
  Seen first = Load(cat);
  // Opening makes a missing title file: the folder then holds more than
  // was laid out.
  for (auto& d : cat.Dictionaries()) {
    const std::string_view name = d->Title_FileName;
    if (have && !(name.starts_with(root) && have->contains(name.substr(root.size())))) have.reset();
  }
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
  // With nothing written the tree is as the first start found it.
  int32_t rewritten = 0;
  const bool saved = cat.SaveDescriptors(&rewritten).ok();
  if (!saved || rewritten > 0) have.reset();
  if (saved && rewritten > 0) {
    Catalogue again(root);
    Check(Load(again) == first);
  }
  // Now and then the folder is read back: an input must find what it would
  // find alone, so anything else that writes there has to be known above.
  static uint32_t runs = 0;
  if (have && ++runs % 64 == 0) {
    Tree found;
    Walk(root, "", &found);
    if (found != *have) {
      std::fprintf(stderr, "the fuzz folder holds what this harness did not lay out\n");
      std::abort();
    }
  }
  return sum == 0xFFFFFFFF ? 1 : 0;
}
