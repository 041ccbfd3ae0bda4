// Making a new, empty dictionary of the user's beside the program.
#pragma once

#include <string>

#include "dict/catalogue.h"

namespace mireth {

struct CreateResult {
  bool ok = false;
  // 106 when the folder exists; -1 otherwise (also for the literal text).
  int ui_text = -1;
  std::string message;  // GBK text to show; empty on success
  Fzd* dict = nullptr;  // the new dictionary, not open until its first import
};

// name is the GBK name the user typed; it names the folder, the four files
// and the dictionary. The dictionary starts not selected.
CreateResult CreateDictionary(Catalogue& cat, const std::string& name_gbk);

}  // namespace mireth
