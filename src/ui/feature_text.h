// Interface texts of the reading aids that go beyond the numbered table
// (script-insensitive and passage lookup). Kept apart so the numbered table
// stays exactly as it is. GBK, like the numbered texts.
#pragma once

#include <string>

namespace mireth {

enum class FeatureText {
  // Script-insensitive lookup.
  kVariantsMenu,     // the Option menu's check item
  kVariantsMissing,  // OpenCC's data cannot be loaded

  // Passage lookup.

  kCount
};

const std::string& GetFeatureText(FeatureText t);

}  // namespace mireth
