// Writing a dictionary out as a StarDict dictionary: FILE.ifo, FILE.idx,
// FILE.syn (for bilingual pairs) and the dictzip FILE.dict.dz, pictures in
// res/ beside them. Entries that share a title become one article.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/status.h"
#include "dict/catalogue.h"
#include "dict/fzd.h"
#include "userdict/export.h"

namespace mireth {

struct StarDictExportResult {
  ExportStep failed_at = ExportStep::kDone;
  Status status;
  int32_t entries_written = 0;   // records
  int32_t articles = 0;          // headwords in FILE.idx
  int32_t synonyms = 0;          // in FILE.syn
  int32_t untitled = 0;          // entries with an empty title: no headword to file them under
  int32_t pictures = 0;          // copied into res/
  int32_t missing_pictures = 0;  // named by an entry but not in images/
};

// The four file names written for ifo_path (ifo first, then idx, syn,
// dict.dz).
std::vector<std::string> StarDictFiles(const std::string& ifo_path);

// Each file is written beside its target and renamed into place once
// whole; none lands on a file of dict or, when catalogue is given, of any
// dictionary it holds.
StarDictExportResult ExportStarDict(Fzd& dict, const std::string& ifo_path,
                                    const ExportProgressFn& progress = nullptr,
                                    const Catalogue* catalogue = nullptr);

// Dictzip: a gzip file whose extra field holds the table of its chunks,
// each deflated apart from the others so a reader can seek (exposed for
// tests and benchmarks).
Result<std::string> DictzipCompress(std::string_view data, int level = 9);

}  // namespace mireth
