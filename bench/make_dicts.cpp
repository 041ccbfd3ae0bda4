// Writes a collection of short-entry dictionaries for the whole-process
// benchmarks: DIR/dNN/dNN.ini, .idx, .tit, .nr, each selected. With
// "collection", the entries of MakeCollectionDict (terms with hits in
// Chinese and Latin).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/file.h"
#include "bench/dict_gen.h"

int main(int argc, char** argv) {
  using namespace mireth;
  // Any argument count other than three, or a fourth argument other than "collection", prints the
  // usage line and exits with 2.
  const bool collection = argc == 5 && std::string(argv[4]) == "collection";
  if (argc != 4 && !collection) {
    std::fprintf(stderr, "usage: make_dicts DIR COUNT ENTRIES [collection]\n");
    return 2;
  }
  std::string dir = std::string(argv[1]) + "/";
  // atoi gives 0 for a non-number, so COUNT of 0 writes nothing and still returns 0.
  int count = std::atoi(argv[2]), entries = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    char name[16];
    // Two-digit padding: i = 7 gives "d07", which names both the folder and each of its files.
    std::snprintf(name, sizeof name, "d%02d", i);
    std::string folder = dir + name + "/";
    // Seed 1000 + i makes each dictionary differ from the others but stay the same on every run.
    bench::DictBytes d = collection ? bench::MakeCollectionDict(entries, 1000 + i)
                                    : bench::MakeShortDict(entries, 1000 + i);
    std::string ini = std::string("[") + kDescriptorSection + "]\n" + kKeyName + "=" + name + "\n" +
                      kKeyIndexFile + "=" + name + kIndexExt + "\n" + kKeyTitleFile + "=" + name +
                      kTitleExt + "\n" + kKeyNrFile + "=" + name + kNrExt + "\n" + kKeySelected +
                      "=1\n";
    // The list is built first, so all five calls run before any status is checked; the first
    // failure then ends the program with 1.
    for (Status s : {MakeDir(folder), WriteFileAtomic(folder + name + kDescriptorExt, ini),
                     WriteFileAtomic(folder + name + kIndexExt, d.idx),
                     WriteFileAtomic(folder + name + kTitleExt, d.tit),
                     WriteFileAtomic(folder + name + kNrExt, d.nr)}) {
      if (!s.ok()) {
        std::fprintf(stderr, "make_dicts: %s\n", s.message().c_str());
        return 1;
      }
    }
  }
  return 0;
}
