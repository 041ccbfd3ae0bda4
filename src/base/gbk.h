// GBK byte strings: character boundaries, case folding, substring search and
// conversion to and from UTF-8. Every text of the core is GBK; conversion
// happens only at the edges (window, terminal, file names).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mireth::gbk {

// A byte of 0x80 or more leads a two-byte character.
inline bool IsLead(unsigned char b) { return b >= 0x80; }

// Length in bytes of the character starting at s[i] (1 or 2; 1 when a lead
// byte is the last byte of the text).
inline size_t CharLen(std::string_view s, size_t i) {
  return (IsLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
}

// Compares a[0..n) with b[0..n) ignoring case (ASCII letters and the
// double-byte full-width Latin, Greek and Cyrillic letters). The caller
// guarantees both hold n bytes.
bool EqualNoCase(const char* a, const char* b, size_t n);

// Whole-string equality ignoring case.
inline bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && EqualNoCase(a.data(), b.data(), a.size());
}

// Case-insensitive, double-byte-aware search: the position of the first
// occurrence of needle in hay that starts on a character boundary, or npos.
// An empty needle or empty hay finds nothing.
size_t FindNoCase(std::string_view hay, std::string_view needle);

// Case-sensitive fallback with the same boundary rule.
size_t FindExact(std::string_view hay, std::string_view needle);

// A term prepared for searching many texts laid one after another, where
// character boundaries are not known yet: for each position of the term, the
// bytes that may stand there in a match. Every place where FindNoCase (or,
// built case-sensitive, FindExact) would report the term is a candidate; a
// candidate at a character boundary of its text is such a match.
class BytePattern {
 public:
  BytePattern() = default;
  BytePattern(std::string_view term, bool ignore_case);

  // Lets any byte of `also` stand where the term holds the byte `at`.
  void Allow(char at, std::string_view also);

  // One pattern for several of one size (the forms of one term), so a
  // search reads the text once for all: each position allows what any
  // member allows, and a place counts only where one member matches whole
  // (one member's bytes mixed with another's are no candidate).
  static BytePattern AnyOf(std::vector<BytePattern> members);
  const std::vector<BytePattern>& members() const { return members_; }
  // How many positions Next tests many bytes at a time (0 to 2): fewer
  // means more places checked one by one.
  int probes() const { return probes_; }

  size_t size() const { return allowed_.size(); }
  // Whether the size() bytes at p are each allowed at their position (and,
  // for AnyOf, whether one member matches them).
  bool Matches(const char* p) const;
  // The first candidate start in [from, end - size()], reading only
  // base[from, end); npos when there is none.
  size_t Next(const char* base, size_t from, size_t end) const;

 private:
  void ChooseProbes();
  size_t NextWide(const char* base, size_t& p, size_t last) const;
  template <int kValues>
  size_t NextWideOf(const char* base, size_t& p, size_t last) const;
  bool Allowed(size_t i, unsigned char b) const { return (allowed_[i][b >> 6] >> (b & 63)) & 1; }

  std::vector<std::array<uint64_t, 4>> allowed_;  // a bit per byte value
  std::vector<BytePattern> members_;              // AnyOf's; empty otherwise
  // Up to two of the rarest positions, tested many bytes at a time; each
  // allows at most three byte values.
  int probes_ = 0;
  size_t probe_at_[2] = {0, 0};
  unsigned char probe_val_[2][3] = {};
  int probe_values_ = 3;  // how many of the three differ, at most
};

// Test seam: the loops BytePattern::Next may take. Normally it takes the
// widest the processor has (kBest); tests force each in turn so every loop
// is checked against the plain definition. Forcing one the processor lacks
// changes nothing and answers false.
enum class SearchPath { kBest, kScalar, kSse2, kAvx2 };
bool ForceSearchPathForTesting(SearchPath path);
// The loops this processor can run, kScalar first.
std::vector<SearchPath> AvailableSearchPaths();

// Whether position pos of s starts a character (walking back only as far as
// needed).
bool IsCharStart(std::string_view s, size_t pos);

// Conversions; nullopt when the input is not valid in the source encoding.
std::optional<std::string> ToUtf8(std::string_view gbk);
std::optional<std::string> FromUtf8(std::string_view utf8);

// Lenient forms for display: invalid bytes become '?'.
std::string ToUtf8Lossy(std::string_view gbk);
// For writers of many short texts: ToUtf8Lossy written at out, which has
// room for Utf8Room(gbk.size()) bytes. Returns the end of what it wrote, or
// nullptr for a text that only the string form can convert.
char* ToUtf8Lossy(std::string_view gbk, char* out);
constexpr size_t Utf8Room(size_t gbk_size) { return gbk_size + gbk_size / 2 + 1; }
// The system converter behind the GBK-to-UTF-8 tables, which must give
// exactly what it gives (strict as ToUtf8, else as ToUtf8Lossy).
std::optional<std::string> ToUtf8ByConverter(std::string_view gbk, bool strict);
std::string FromUtf8Lossy(std::string_view utf8);

}  // namespace mireth::gbk
