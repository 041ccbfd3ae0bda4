#include "dict/catalogue.h"

#include <strings.h>

#include <set>

#include "base/gbk.h"
#include "base/ini.h"
#include "dict/format.h"

namespace mireth {
namespace {

constexpr const char* kSection = kDescriptorSection;

bool EndsWithIni(const std::string& name) {
  const size_t n = sizeof(kDescriptorExt) - 1;
  return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, kDescriptorExt) == 0;
}

// Whether path lies in folder or below it: it starts with folder and no
// part of the rest is "..".
bool InsideFolder(std::string_view folder, std::string_view path) {
  if (path.substr(0, folder.size()) != folder) return false;
  std::string_view rest = path.substr(folder.size());
  while (!rest.empty()) {
    size_t slash = rest.find('/');
    if (rest.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

// A data file's name as a descriptor holds it: relative to the descriptor's
// folder, in GBK.
std::string DescriptorFileName(const Fzd& d, const std::string& path) {
  std::string_view rel = path;
  if (!d.Dir.empty() && rel.substr(0, d.Dir.size()) == d.Dir)
    rel.remove_prefix(d.Dir.size());
  else
    rel = BaseName(path);
  return FileNameToGbk(rel);
}

}  // namespace

std::string ResolveDataPath(const std::string& folder, std::string_view gbk_name) {
  auto utf8 = gbk::ToUtf8(gbk_name);
  std::string raw = folder + std::string(gbk_name);
  if (!utf8) return raw;
  std::string converted = folder + *utf8;
  if (converted == raw || PathExists(converted) || !PathExists(raw)) return converted;
  return raw;
}

std::string FileNameToGbk(std::string_view fs_name) {
  auto g = gbk::FromUtf8(fs_name);
  return g ? *g : std::string(fs_name);
}

Catalogue::Catalogue(std::string exe_dir, CataloguePort* port)
    : Catalogue(std::vector<std::string>{std::move(exe_dir)}, port) {}

Catalogue::Catalogue(std::vector<std::string> folders, CataloguePort* port)
    : folders_(std::move(folders)), port_(port ? port : &null_port_) {
  if (folders_.empty()) folders_.emplace_back();
  for (std::string& f : folders_)
    if (!f.empty() && f.back() != '/') f += '/';
  exe_dir_ = folders_.front();
}

void Catalogue::SetSearchProgress(SearchProgressFn fn) {
  progress_ = std::move(fn);
  for (auto& d : dictionaries_) d->OnSearchProgress = progress_;
}

void Catalogue::SetStopRequest(const std::atomic<bool>* stop) {
  stop_ = stop;
  for (auto& d : dictionaries_) d->StopRequest = stop_;
}

Status Catalogue::LoadCatalogue() {
  Status first_error;
  // Names of dictionary folders met in earlier data folders.
  std::set<std::string> taken;
  for (size_t k = 0; k < folders_.size(); ++k) {
    auto top = ListDir(folders_[k]);
    if (!top.ok()) {
      // Only the user's folder must be there; a shared one may be gone, and
      // so may the user's when it could not be made: reading needs none.
      const bool missing = !PathExists(folders_[k]);
      if (k == 0 && (folders_.size() == 1 || !missing)) return top.status();
      if (k == 0) continue;
      if (first_error.ok()) first_error = top.status();
      continue;
    }
    std::vector<std::string> found_here;
    for (const DirEntry& folder : *top) {
      if (!folder.is_dir || strcasecmp(folder.name.c_str(), kQzFolder) == 0) continue;
      if (taken.count(folder.name)) continue;
      std::string dir = folders_[k] + folder.name + "/";
      auto files = ListDir(dir);
      if (!files.ok()) {
        if (first_error.ok()) first_error = files.status();
        continue;
      }
      for (const DirEntry& f : *files) {
        if (f.is_dir || !EndsWithIni(f.name)) continue;
        std::string ini_path = dir + f.name;
        auto ini = IniFile::Load(ini_path);
        if (!ini.ok() || !ini->HasKeys(kSection)) continue;
        // A descriptor makes this a dictionary folder, even one that
        // describes nothing usable: the user's copy still wins.
        if (found_here.empty() || found_here.back() != folder.name)
          found_here.push_back(folder.name);
        std::string name = ini->Get(kSection, kKeyName).value_or("");
        std::string idx = ini->Get(kSection, kKeyIndexFile).value_or("");
        std::string tit = ini->Get(kSection, kKeyTitleFile).value_or("");
        std::string nr = ini->Get(kSection, kKeyNrFile).value_or("");
        bool selected = ini->GetInt(kSection, kKeySelected, 0) != 0;
        if (name.empty() || idx.empty() || tit.empty() || nr.empty()) continue;
        AddDictionary(name, ResolveDataPath(dir, idx), ini_path, selected, ResolveDataPath(dir, nr),
                      ResolveDataPath(dir, tit));
      }
    }
    taken.insert(found_here.begin(), found_here.end());
  }
  return first_error;
}

Fzd& Catalogue::AddDictionary(const std::string& name, const std::string& index_path,
                              const std::string& ini_path, bool selected,
                              const std::string& content_path, const std::string& title_path) {
  // A name that climbs out of the descriptor's folder ("../../x") would
  // have even a read-only listing create or read files elsewhere.
  const std::string_view folder = DirName(ini_path);
  const std::string* outside = nullptr;
  for (const std::string* p : {&index_path, &title_path, &content_path})
    if (!outside && !InsideFolder(folder, *p)) outside = p;
  std::unique_ptr<Fzd> d;
  if (outside) {
    d = std::make_unique<Fzd>();
    d->Index_FileName = index_path;
    d->Title_FileName = title_path;
    d->Nr_FileName = content_path;
    d->Refuse(Status::InvalidArgument("names a file outside its folder: " + *outside));
  } else {
    d = std::make_unique<Fzd>(index_path, title_path, content_path);
  }
  d->IniFileName = ini_path;
  d->Dir = std::string(DirName(ini_path));
  d->OnSearchProgress = progress_;
  d->StopRequest = stop_;
  d->ZdName = name;
  d->Selected = selected;
  dictionaries_.push_back(std::move(d));
  RenumberDictionaries();
  return *dictionaries_.back();
}

void Catalogue::RenumberDictionaries() {
  for (size_t p = 0; p < dictionaries_.size(); ++p) {
    dictionaries_[p]->Index = static_cast<int32_t>(p);
    RefreshMenuItem(*dictionaries_[p]);
  }
  ShowCounts();
}

void Catalogue::RefreshMenuItem(const Fzd& d) { port_->DictionaryChanged(d); }

CatalogueCounts Catalogue::Counts() const {
  CatalogueCounts c;
  for (const auto& d : dictionaries_) {
    c.open += d->Opened();
    c.selected += d->Selected;
  }
  return c;
}

void Catalogue::ShowCounts() {
  CatalogueCounts c = Counts();
  port_->CountsChanged(c.open, c.selected);
}

Status Catalogue::ToggleDictionary(int32_t index) {
  if (index < 0 || size_t(index) >= dictionaries_.size()) {
    return Status::InvalidArgument("no dictionary number " + std::to_string(index));
  }
  Fzd& d = *dictionaries_[index];
  d.Selected = !d.Selected;
  RefreshMenuItem(d);
  return SaveDescriptors();
}

Status Catalogue::SaveDescriptors(int32_t* rewritten) {
  Status first_error;
  if (rewritten) *rewritten = 0;
  for (const auto& d : dictionaries_) {
    if (IsShared(*d)) continue;
    Status s = [&]() -> Status {
      auto ini = IniFile::Load(d->IniFileName);
      MIRETH_RETURN_IF_ERROR(ini);
      const std::string before = ini->Serialize();
      // The names stay as they were read ("data/d.idx" names a file in a
      // subfolder); only a descriptor written for the first time gets them.
      auto set_missing = [&](const char* key, const std::string& value) {
        if (ini->Get(kSection, key).value_or("").empty()) ini->Set(kSection, key, value);
      };
      set_missing(kKeyName, d->ZdName);
      set_missing(kKeyIndexFile, DescriptorFileName(*d, d->Index_FileName));
      set_missing(kKeyTitleFile, DescriptorFileName(*d, d->Title_FileName));
      set_missing(kKeyNrFile, DescriptorFileName(*d, d->Nr_FileName));
      ini->Set(kSection, kKeySelected, d->Selected ? "1" : "0");
      // One dictionary ticked among hundreds rewrites (and syncs) its own
      // descriptor only; the others stay as they are, byte for byte.
      if (ini->Serialize() == before) return Status::Ok();
      if (rewritten) ++*rewritten;
      return ini->Save(d->IniFileName);
    }();
    if (!s.ok() && first_error.ok()) {
      // Base messages do not always name the file (a read says only why).
      first_error = s.message().find(d->IniFileName) == std::string::npos
                        ? Status(s.code(), "descriptor " + d->IniFileName + ": " + s.message())
                        : s;
    }
  }
  return first_error;
}

Status Catalogue::SaveCatalogue() {
  Status s = SaveDescriptors();
  ShowCounts();
  return s;
}

bool Catalogue::IsShared(const Fzd& dict) const {
  return folders_.size() > 1 && !InsideFolder(exe_dir_, dict.IniFileName);
}

Fzd* Catalogue::FindByName(std::string_view name) const {
  for (const auto& d : dictionaries_)
    if (d->ZdName == name) return d.get();
  return nullptr;
}

}  // namespace mireth
