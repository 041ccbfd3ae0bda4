// Interface texts of the reading aids that go beyond the numbered table
// (script-insensitive and passage lookup) and of the installed layout. Kept apart so the numbered
// table stays exactly as it is. GBK, like the numbered texts.
#pragma once

#include <string>

#include "ui/fill_text.h"

namespace mireth {

enum class FeatureText {
  // Script-insensitive lookup.
  kVariantsMenu,     // the Option menu's check item
  kVariantsMissing,  // OpenCC's data cannot be loaded

  // Passage lookup.
  kPassageMode,     // the Option menu's fourth search mode
  kPassageDone,     // %d: terms found
  kPassageNone,     // a passage that holds no title
  kPassageTooLong,  // %d: the limit in bytes, %d: the passage's bytes

  // Installed layout.
  kSharedImport,  // %s: the user's data folder

  // The desktop could not open the user guide or the web address.
  kDesktopOpenFailed,  // %s: the file's path or the address
  // Chinese line breaking.
  kLineBreakRule,  // the options dialog's check box

  // Page bitmaps.
  kBitmapsWritten,  // %s: the files written, %s: the folder they are in
  // A dictionary whose files changed while it was open.
  kDictionaryChanged,  // %s: the dictionary's name
  // Import.
  kImportEncoding,      // the import dialog's label before the encoding choice
  kImportEncodingAuto,  // its first choice: decided from the file
  kUserFolderUnmade,    // %s: the user's data folder, which cannot be made

  kCount
};

const std::string& GetFeatureText(FeatureText t);

// A feature text with its "%d" / "%s" filled (numbers and GBK texts).
template <typename... Args>
std::string FormatFeatureText(FeatureText t, const Args&... args) {
  return FillText(GetFeatureText(t), {TextArg(args)...});
}

}  // namespace mireth
