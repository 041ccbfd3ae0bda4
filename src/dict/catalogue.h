// The ordered list of installed dictionaries: discovery beside the program,
// numbering, selection, the counts text and writing the descriptors back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dict/fzd.h"

namespace mireth {

// How the catalogue reaches the window; every call has a no-op default so
// the terminal program and tests can leave out what they do not show. The
// port carries data: the window turns it into captions and texts.
class CataloguePort {
 public:
  virtual ~CataloguePort() = default;
  // A dictionary's number, name, selection or open state may have changed;
  // its menu item is created on first mention.
  virtual void DictionaryChanged(const Fzd& dict) {}
  // Dictionaries open, and dictionaries selected (open or not).
  virtual void CountsChanged(int32_t open, int32_t selected) {}
};

struct CatalogueCounts {
  int32_t open = 0;
  int32_t selected = 0;
};

class Catalogue {
 public:
  // exe_dir is the program's folder with its trailing "/".
  explicit Catalogue(std::string exe_dir, CataloguePort* port = nullptr);
  // Several data folders, the first the user's (the one written to); a
  // dictionary folder name in an earlier folder hides it in later ones.
  explicit Catalogue(std::vector<std::string> folders, CataloguePort* port = nullptr);

  // Where new dictionaries go: the first data folder.
  const std::string& ExeDir() const { return exe_dir_; }
  const std::vector<std::string>& Folders() const { return folders_; }
  std::vector<std::unique_ptr<Fzd>>& Dictionaries() { return dictionaries_; }
  const std::vector<std::unique_ptr<Fzd>>& Dictionaries() const { return dictionaries_; }

  // Wired into every dictionary, present and future.
  void SetSearchProgress(SearchProgressFn fn);
  void SetStopRequest(const std::atomic<bool>* stop);

  // Registers every dictionary found one folder below each data folder, in
  // folder order, each folder's in byte order. Descriptors
  // that describe no dictionary are passed over; a folder that cannot be
  // listed is reported (the first such), after the rest were loaded.
  Status LoadCatalogue();
  // Paths are file-system paths, the name GBK.
  Fzd& AddDictionary(const std::string& name, const std::string& index_path,
                     const std::string& ini_path, bool selected, const std::string& content_path,
                     const std::string& title_path);
  void RenumberDictionaries();
  void RefreshMenuItem(const Fzd& dict);
  CatalogueCounts Counts() const;
  void ShowCounts();
  // Flips the selection and writes every descriptor; a failed write leaves
  // the selection for this run only.
  Status ToggleDictionary(int32_t index);
  // Writes every descriptor it can; returns the first failure. Those in the
  // shared (later) data folders are left alone: they belong to every user.
  // A descriptor that would not change is not written; `rewritten`, when
  // given, counts those it wrote or tried to.
  Status SaveDescriptors(int32_t* rewritten = nullptr);
  // Whether dict lies in a shared (later) data folder, which belongs to
  // every user: its descriptor is never written and nothing is imported
  // into it.
  bool IsShared(const Fzd& dict) const;
  Status SaveCatalogue();

  // The first dictionary whose display name is name (GBK), or null.
  Fzd* FindByName(std::string_view name) const;

 private:
  std::string exe_dir_;
  std::vector<std::string> folders_;
  CataloguePort* port_;
  CataloguePort null_port_;
  std::vector<std::unique_ptr<Fzd>> dictionaries_;
  SearchProgressFn progress_;
  const std::atomic<bool>* stop_ = nullptr;
};

// Turns a GBK file name taken from a descriptor or a typed name into a path
// under folder: the UTF-8 form when that exists (or when neither exists),
// else the raw bytes, as dictionaries copied from elsewhere carry either.
std::string ResolveDataPath(const std::string& folder, std::string_view gbk_name);
// The GBK text of a file-system name, for writing it into a descriptor.
std::string FileNameToGbk(std::string_view fs_name);

}  // namespace mireth
