// Making a new, empty dictionary of the user's beside the program.
#pragma once

#include <string>

#include "base/status.h"
#include "dict/catalogue.h"

namespace mireth {

struct CreateResult {
  // kAlreadyExists when a folder of that name is there; another code when
  // the folder could not be made (or the name cannot name one).
  Status status;
  Fzd* dict = nullptr;  // the new dictionary, not open until its first import
  // Writing the descriptors afterwards; the dictionary is listed for this
  // run either way, but is found again at the next start only when this is
  // Ok.
  Status saved;
};

// name is the GBK name the user typed; it names the folder, the four files
// and the dictionary. The dictionary starts not selected.
CreateResult CreateDictionary(Catalogue& cat, const std::string& name_gbk);

}  // namespace mireth
