// The numbered table of interface texts, GBK, built once at start.
#pragma once

#include <string>

#include "ui/fill_text.h"

namespace mireth {

constexpr int kUiTextCount = 116;

// Texts 0..115; any other number is a programming error and gives "".
const std::string& GetUiText(int n);

// A table text with its "%d" / "%s" filled (numbers and GBK texts).
template <typename... Args>
std::string FormatUiText(int n, const Args&... args) {
  return FillText(GetUiText(n), {TextArg(args)...});
}

}  // namespace mireth
