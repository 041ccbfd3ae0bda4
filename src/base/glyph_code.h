// Glyph codes for Unicode characters: in a GBK text, "[U+20E95]" stands for
// a character GBK cannot write. Import writes such codes, the window draws
// them as the characters, and every way out of the program in Unicode (copy,
// terminal, UTF-8 export) gives the characters back.
//
// A code is "[" "U+" 4 to 6 upper-case hex digits "]" naming a value of at
// most 0x10FFFF that is not a surrogate; it starts at a character start of
// the GBK text and ends at its first "]". Anything else ("[u+4e00]",
// "[U+D800]", "[U+1234567]") is no code and stays plain text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mireth::glyph {

// Whether an installed font can draw cp. The window installs its test;
// without one every character counts as drawable.
using DrawableTest = bool (*)(char32_t cp);
void SetDrawableTest(DrawableTest test);
bool Drawable(char32_t cp);

// The longest code, "[U+10FFFF]".
constexpr size_t kMaxCodeLen = 10;

// The character a code names, given the text between the brackets
// ("U+20E95"); nullopt when it is no code.
std::optional<char32_t> CodeValue(std::string_view inside);

// Whether a code starts at text[pos] (which the caller knows to be a
// character start): its length in bytes (the brackets included), and the
// character at *cp; 0 when none starts there.
size_t CodeAt(std::string_view text, size_t pos, char32_t* cp);

// The code written for cp: "[U+" upper-case hex, at least 4 digits, "]".
std::string CodeFor(char32_t cp);
void AppendCode(char32_t cp, std::string* out);

// Whether the text holds a code (a quick test before converting).
bool HasCode(std::string_view gbk);

// Whether GBK can write cp as a character of its own.
bool GbkCanWrite(char32_t cp);
// The GBK bytes of cp at out (room for 2): how many, or 0 when GBK cannot
// write it. The system converter's answer, asked once per character and
// then kept, so long texts convert without a converter call per refusal.
size_t GbkOf(char32_t cp, char* out);

// UTF-8 decoding of one character at p: its length, with the value at *cp;
// 0 for a broken, overlong or cut sequence, or a surrogate.
size_t DecodeUtf8(const char* p, size_t left, char32_t* cp);
void AppendUtf8(char32_t cp, std::string* out);

// UTF-8 to GBK keeping every character: one GBK cannot write becomes its
// code (counted in kept); a broken sequence becomes one "?" (counted in
// broken), so broken == 0 means nothing was lost.
struct GbkText {
  std::string text;
  size_t kept = 0;
  size_t broken = 0;
};
GbkText FromUtf8KeepingCodes(std::string_view utf8);

// A table's mapping of other codes (the bytes between the brackets) to
// characters.
class CodeMap {
 public:
  virtual ~CodeMap() = default;
  virtual std::optional<char32_t> CharFor(std::string_view code) const = 0;
  // Whether any code is mapped: without one, texts need no bracket scan.
  virtual bool Empty() const = 0;
};

// Which codes GBK-with-codes to UTF-8 turns into characters.
enum class CodeUse {
  // Every code, and every code map gives (copy, terminal, drawing).
  kAll,
  // Only what importing the result writes back as the same bytes: a code in
  // the form import writes (CodeFor) of a character GBK cannot write, and
  // every code the map gives. A code of a GBK character, or one with
  // leading zeros, stays written out (UTF-8 export).
  kReversible,
};

// GBK text with codes to UTF-8; invalid GBK bytes become "?", as
// gbk::ToUtf8Lossy does. A code of a control character stays written out.
std::string ToUtf8WithCodes(std::string_view gbk, CodeUse use = CodeUse::kAll,
                            const CodeMap* map = nullptr);

// A bracketed table code at text[pos] (a "[" at a character start), read
// as entry texts read it: up to the first "]" ("]]" stands for a "]" that
// ends the code); no code when another "[" or the end comes first. Its
// length in bytes and the code without the brackets.
size_t BracketAt(std::string_view text, size_t pos, std::string* code);

}  // namespace mireth::glyph
