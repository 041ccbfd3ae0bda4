#include "entry/qz_table.h"

#include "base/file.h"

namespace mireth::entry {

std::unique_ptr<LoadedPicture> FQzItem::LoadPicture(PictureLoader& loader) const {
  const std::string file = WithSlashes(FileName);
  if (!HasPictureExtension(file) || !StaysInFolder(file)) return nullptr;
  return loader.Load(PicturePath(Folder, file));
}

bool FQzClass::LoadTable() {
  const std::string path = Dir + "qz.ini";
  auto f = File::OpenRead(path);
  if (!f.ok()) return false;
  std::string text(kMaxTableBytes + 1, '\0');
  auto got = f->ReadAt(0, text.data(), text.size());
  if (!got.ok()) return false;
  text.resize(*got);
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

}  // namespace mireth::entry
