#include "dict/catalogue.h"

#include <strings.h>

#include "base/gbk.h"
#include "base/ini.h"
#include "ui/uitext.h"

namespace mireth {
namespace {

constexpr const char* kSection = "Mireth";

bool EndsWithIni(const std::string& name) {
  return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".ini") == 0;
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
    : exe_dir_(std::move(exe_dir)), port_(port ? port : &null_port_) {
  if (!exe_dir_.empty() && exe_dir_.back() != '/') exe_dir_ += '/';
}

void Catalogue::SetSearchProgress(SearchProgressFn fn) {
  progress_ = std::move(fn);
  for (auto& d : dictionaries_) d->OnSearchProgress = progress_;
}

void Catalogue::SetStopRequest(const std::atomic<bool>* stop) {
  stop_ = stop;
  for (auto& d : dictionaries_) d->StopRequest = stop_;
}

void Catalogue::LoadCatalogue() {
  auto top = ListDir(exe_dir_);
  if (!top.ok()) return;
  for (const DirEntry& folder : *top) {
    if (!folder.is_dir || strcasecmp(folder.name.c_str(), "qz") == 0) continue;
    std::string dir = exe_dir_ + folder.name + "/";
    auto files = ListDir(dir);
    if (!files.ok()) continue;
    for (const DirEntry& f : *files) {
      if (f.is_dir || !EndsWithIni(f.name)) continue;
      std::string ini_path = dir + f.name;
      auto ini = IniFile::Load(ini_path);
      if (!ini.ok() || !ini->HasKeys(kSection)) continue;
      std::string name = ini->Get(kSection, "NAME").value_or("");
      std::string idx = ini->Get(kSection, "INDEXFILE").value_or("");
      std::string tit = ini->Get(kSection, "TITLEFILE").value_or("");
      std::string nr = ini->Get(kSection, "NRFILE").value_or("");
      bool selected = ini->GetInt(kSection, "SELECTED", 0) != 0;
      if (name.empty() || idx.empty() || tit.empty() || nr.empty()) continue;
      AddDictionary(name, ResolveDataPath(dir, idx), ini_path, selected, ResolveDataPath(dir, nr),
                    ResolveDataPath(dir, tit));
    }
  }
}

Fzd& Catalogue::AddDictionary(const std::string& name, const std::string& index_path,
                              const std::string& ini_path, bool selected,
                              const std::string& content_path, const std::string& title_path) {
  auto d = std::make_unique<Fzd>(index_path, title_path, content_path);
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

void Catalogue::RefreshMenuItem(const Fzd& d) {
  port_->SetDictionaryMenuItem(d.Index, "&" + std::to_string(d.Index + 1) + "." + d.ZdName,
                               d.Selected, d.Opened());
}

std::string Catalogue::CountsText() const {
  long open = 0, selected = 0;
  for (const auto& d : dictionaries_) {
    open += d->Opened();
    selected += d->Selected;
  }
  return FormatUiText(16, open, selected);
}

void Catalogue::ShowCounts() { port_->SetPanelText(0, CountsText()); }

void Catalogue::ToggleDictionary(int32_t index) {
  if (index < 0 || size_t(index) >= dictionaries_.size()) return;
  Fzd& d = *dictionaries_[index];
  d.Selected = !d.Selected;
  RefreshMenuItem(d);
  SaveDescriptors();
}

bool Catalogue::SaveDescriptors() {
  bool all = true;
  for (const auto& d : dictionaries_) {
    auto ini = IniFile::Load(d->IniFileName);
    if (!ini.ok()) {
      all = false;
      continue;
    }
    ini->Set(kSection, "NAME", d->ZdName);
    ini->Set(kSection, "INDEXFILE", FileNameToGbk(BaseName(d->Index_FileName)));
    ini->Set(kSection, "TITLEFILE", FileNameToGbk(BaseName(d->Title_FileName)));
    ini->Set(kSection, "NRFILE", FileNameToGbk(BaseName(d->Nr_FileName)));
    ini->Set(kSection, "SELECTED", d->Selected ? "1" : "0");
    if (!ini->Save(d->IniFileName).ok()) all = false;
  }
  return all;
}

bool Catalogue::SaveCatalogue() {
  bool ok = SaveDescriptors();
  ShowCounts();
  return ok;
}

Fzd* Catalogue::FindByName(std::string_view name) const {
  for (const auto& d : dictionaries_)
    if (d->ZdName == name) return d.get();
  return nullptr;
}

}  // namespace mireth
