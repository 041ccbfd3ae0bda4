/*
 * Loads Dir + "qz.ini", a table of code=file lines, into owned items. An item whose file name
 * parses as a code value names a character; any other item names a picture. mapped_ counts the
 * character items, so lookups by character return at once when there are none. Lookups scan the
 * items in table order and take the first match.
 */
#include "entry/qz_table.h"

#include <algorithm>

#include "base/file.h"
#include "base/gbk.h"

namespace mireth::entry {

std::unique_ptr<LoadedPicture> FQzItem::LoadPicture(PictureLoader& loader) const {
  const std::string file = WithSlashes(FileName);
  // Backslashes become slashes before the checks, so ".." or a leading separator is refused in
  // either form.
  if (!HasPictureExtension(file) || !StaysInFolder(file)) return nullptr;
  return loader.Load(PicturePath(Folder, file));
}

bool FQzClass::LoadTable() {
  const std::string path = Dir + "qz.ini";
  auto f = File::OpenRead(path);
  if (!f.ok()) return false;
  auto size = f->Size();
  if (!size.ok()) return false;
  // Only what the file holds, up to the cap: a small table must not cost a
  // buffer of the cap's size at every start.
  std::string text(static_cast<size_t>(std::min<uint64_t>(*size, kMaxTableBytes + 1)), '\0');
  auto got = f->ReadAt(0, text.data(), text.size());
  if (!got.ok()) return false;
  text.resize(*got);
  // Reading cap + 1 bytes tells a file of exactly the cap from a longer one; only a longer file is
  // cut back to its last LF.
  if (text.size() > kMaxTableBytes) {
    text.resize(kMaxTableBytes);
    text.resize(text.rfind('\n') + 1);  // npos + 1: no whole line at all
  }
  LoadFromText(text);
  return true;
}

void FQzClass::LoadFromText(std::string_view text) {
  ClearItems();
  size_t pos = 0;
  std::string code, file;
  while (pos < text.size()) {
    // A line ends at LF or after kMaxLine bytes; the rest of a long line is
    // read as the next one.
    size_t end = pos;
    while (end < text.size() && end - pos < kMaxLine && text[end] != '\n') ++end;
    std::string_view line = text.substr(pos, end - pos);
    // A 300-byte line without an LF is read as 255 bytes and then 45 bytes.
    pos = (end < text.size() && text[end] == '\n') ? end + 1 : end;
    if (ParseLine(line, &code, &file)) AddItem(code, file);
  }
}

FQzItem& FQzClass::AddItem(std::string code, std::string file_name) {
  auto item = std::make_unique<FQzItem>();
  item->Zz = std::move(code);
  item->PicFileName = Dir + file_name;
  item->Folder = Dir;
  item->FileName = std::move(file_name);
  // A name that is a code such as U+20E95 was never a picture (it has no
  // picture extension): it names the character.
  if (auto cp = glyph::CodeValue(item->FileName)) {
    item->Char = *cp;
    ++mapped_;
  }
  items_.push_back(std::move(item));
  return *items_.back();
}

bool FQzClass::ParseLine(std::string_view line, std::string* code, std::string* file_name) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view file = line.substr(eq + 1);
  while (!file.empty() && (file.back() == '\r' || file.back() == '\n')) file.remove_suffix(1);
  code->assign(line.substr(0, eq));
  file_name->assign(file);
  return true;
}

const FQzItem* FQzClass::FindItem(std::string_view code) const {
  for (const auto& item : items_)
    if (item->Zz == code) return item.get();
  return nullptr;
}

const FQzItem* FQzClass::FindPicture(std::string_view code) const {
  for (const auto& item : items_)
    if (item->Char == 0 && item->Zz == code) return item.get();
  return nullptr;
}

std::optional<char32_t> FQzClass::CharFor(std::string_view code) const {
  if (mapped_ == 0) return std::nullopt;
  for (const auto& item : items_)
    if (item->Char != 0 && item->Zz == code) return item->Char;
  return std::nullopt;
}

void FQzClass::AddMappedForms(std::vector<std::string>* forms) const {
  if (mapped_ == 0) return;
  // The bound rereads size(), so forms appended here are scanned as well.
  for (size_t f = 0; f < forms->size() && forms->size() < kMaxForms; ++f) {
    // This is a copy because push_back below may reallocate the vector.
    const std::string form = (*forms)[f];
    for (size_t p = form.find("[U+"); p != std::string::npos; p = form.find("[U+", p + 1)) {
      char32_t cp;
      const size_t len = glyph::CodeAt(form, p, &cp);
      // Skips a "[U+" at the second byte of a double-byte character. For example, "a[U+20E95]"
      // with the line "xx=U+20E95" adds "a[xx]".
      if (len == 0 || !gbk::IsCharStart(form, p)) continue;
      for (const std::string& code : CodesFor(cp)) {
        std::string other = form.substr(0, p) + code + form.substr(p + len);
        if (forms->size() < kMaxForms &&
            std::find(forms->begin(), forms->end(), other) == forms->end())
          forms->push_back(std::move(other));
      }
    }
  }
}

std::vector<std::string> FQzClass::CodesFor(char32_t cp) const {
  std::vector<std::string> out;
  if (mapped_ == 0) return out;
  for (const auto& item : items_)
    if (item->Char == cp && CharFor(item->Zz) == cp) {
      std::string code = "[" + item->Zz + "]";
      if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(std::move(code));
    }
  return out;
}

}  // namespace mireth::entry
