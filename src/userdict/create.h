// Making a new, empty dictionary of the user's in the user's data folder.
#pragma once

#include <cstdint>
#include <string>

#include "base/status.h"
#include "dict/catalogue.h"

namespace mireth {

// Where a creation stopped. Nothing is left behind by a failed one.
// kName: a name the catalogue would never show (hidden, the glyph folder's,
// control characters, leading or trailing spaces) or too long for its files.
enum class CreateStep : uint8_t { kDone, kName, kMakeFolder, kWriteFiles };

struct CreateResult {
  // kAlreadyExists when a folder of that name is there; another code when
  // the folder could not be made (or the name cannot name one), or when one
  // of its four files could not be written (failed_path names it).
  Status status;
  CreateStep failed_at = CreateStep::kDone;
  std::string failed_path;  // file-system path
  Fzd* dict = nullptr;      // the new dictionary, not open until its first import
  // Writing the descriptors afterwards; the dictionary is listed for this
  // run either way, but is found again at the next start only when this is
  // Ok.
  Status saved;
};

// name is the GBK name the user typed; it names the folder, the four files
// and the dictionary. The dictionary starts not selected. It is added to the
// catalogue only once its folder, data files and descriptor are all on
// disk; when any of them cannot be written, what was made is removed again,
// so a later attempt with the same name is not refused.
CreateResult CreateDictionary(Catalogue& cat, const std::string& name_gbk);

}  // namespace mireth
