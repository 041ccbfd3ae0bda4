// Filling a dictionary from a StarDict dictionary (.ifo, .idx, optional
// .syn, .dict or .dict.dz, optional res/ pictures). Each headword becomes an
// entry, each of its synonyms a further record sharing the entry's content,
// in the order of the .idx. A dictionary that fills up is continued in
// NAME-2, NAME-3, ... made as the manager makes dictionaries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/status.h"
#include "dict/catalogue.h"
#include "dict/fzd.h"
#include "userdict/import.h"

namespace mireth {

struct StarDictImportResult {
  // kReadSource: the files are unreadable or inconsistent; nothing was
  // touched. kSourceChanged: the data went bad part way (a corrupt dictzip
  // chunk); what was written before it stays. kWriteDictionary: a write
  // failed, or the dictionary is full and could not be continued.
  ImportStep failed_at = ImportStep::kDone;
  Status status;
  int32_t entries_added = 0;  // headwords written
  int32_t records_added = 0;  // headwords and synonyms
  // Entries left out: over 65535 bytes once in GBK.
  int32_t skipped = 0;
  std::string first_skipped_title;  // GBK
  // Articles whose fields could not be parsed, or with no headword: left out.
  int32_t bad_articles = 0;
  // Fields of types that hold no text (sound, pictures as data, ...).
  int32_t skipped_fields = 0;
  // Entries holding characters GBK cannot write, kept as glyph codes.
  int32_t coded = 0;
  int32_t pictures = 0;  // copied into images/
  // The dictionaries the import went on into, in order (GBK names).
  std::vector<std::string> continued_into;
};

// Whether path names a StarDict .ifo (by its extension, any case).
bool IsStarDictPath(const std::string& path);

// catalogue may be null: a full dictionary then ends the import.
StarDictImportResult ImportStarDict(Catalogue* catalogue, Fzd& dict, const std::string& ifo_path,
                                    const ImportProgressFn& progress = nullptr,
                                    const PumpFn& pump = nullptr);

}  // namespace mireth
