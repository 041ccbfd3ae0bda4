// The two conversions tests write their GBK texts with.
#pragma once

#include <string>
#include <string_view>

#include "base/gbk.h"

namespace mireth::testing {

// A UTF-8 literal as the GBK the core holds ('?' for a character GBK lacks).
inline std::string G(std::string_view utf8) { return gbk::FromUtf8Lossy(utf8); }
// A GBK text as UTF-8, for comparisons and failure messages ('?' for a bad
// byte).
inline std::string U(std::string_view gbk_text) { return gbk::ToUtf8Lossy(gbk_text); }

}  // namespace mireth::testing
