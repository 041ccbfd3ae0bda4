// The numbered table of interface texts, GBK, built once at start.
#pragma once

#include <string>

namespace mireth {

constexpr int kUiTextCount = 116;

// Texts 0..115; any other number is a programming error and gives "".
const std::string& GetUiText(int n);

// printf-style formatting of a table text with its "%d" / "%s" filled.
std::string FormatUiText(int n, long a);
std::string FormatUiText(int n, long a, long b);
std::string FormatUiText(int n, const std::string& s);
std::string FormatUiText(int n, const std::string& s1, const std::string& s2);

}  // namespace mireth
