// The missing-character table (Qz, "quezi"): codes that stand in brackets in
// entry texts for characters the code page lacks, each with a glyph picture.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/glyph_code.h"
#include "entry/picture.h"

namespace mireth::entry {

// One table entry.
struct FQzItem {
  std::string Zz;           // the code, without brackets (GBK)
  std::string PicFileName;  // Dir + the file name, as the table gives it
  std::string Folder;       // Dir, a file-system path
  std::string FileName;     // the file name from the table (GBK)
  // The character the code stands for, when the table names one
  // ("code=U+20E95") instead of a picture; 0 otherwise.
  char32_t Char = 0;

  // A new picture of the glyph, read from disk each time; null when it
  // cannot be loaded.
  std::unique_ptr<LoadedPicture> LoadPicture(PictureLoader& loader) const;
};

// Also the table's mapping of codes to characters for everything that
// gives text out in Unicode.
class FQzClass : public glyph::CodeMap {
 public:
  // Lines longer than this are read as several lines.
  static constexpr size_t kMaxLine = 255;
  // Reading stops here: 4 MB holds some 100000 entries, far more than the
  // characters any code page lacks. A longer file is damaged or no table,
  // and reading it whole on the window's thread would stall the window or
  // exhaust the memory. A line cut by the limit is dropped.
  static constexpr size_t kMaxTableBytes = 4u << 20;

  std::string Dir;  // the table's folder, ending in "/"

  // Reads Dir + "qz.ini", at most kMaxTableBytes of it. A missing or
  // unreadable file leaves the table as it was; returns whether the table
  // was replaced.
  bool LoadTable();
  // The same from the file's bytes.
  void LoadFromText(std::string_view text);
  void ClearItems() {
    items_.clear();
    mapped_ = 0;
  }
  FQzItem& AddItem(std::string code, std::string file_name);
  // code "=" file name; false for a line without "=".
  static bool ParseLine(std::string_view line, std::string* code, std::string* file_name);
  // The first entry with exactly this code, or null.
  const FQzItem* FindItem(std::string_view code) const;
  // The first entry with this code that names a picture, or null.
  const FQzItem* FindPicture(std::string_view code) const;
  // The character of the first entry with this code that names one.
  std::optional<char32_t> CharFor(std::string_view code) const override;
  bool Empty() const override { return mapped_ == 0; }
  // The codes mapped to cp, bracketed, in table order.
  std::vector<std::string> CodesFor(char32_t cp) const;
  // Adds to the forms of a search term the same with each Unicode code of a
  // character the table maps written as the table's code, so a search
  // finds the character however an entry writes it (at most kMaxForms).
  static constexpr size_t kMaxForms = 32;
  void AddMappedForms(std::vector<std::string>* forms) const;
  const std::vector<std::unique_ptr<FQzItem>>& Items() const { return items_; }

 private:
  std::vector<std::unique_ptr<FQzItem>> items_;
  size_t mapped_ = 0;  // entries that name a character
};

}  // namespace mireth::entry
