#include "userdict/create.h"

#include <unistd.h>

#include <optional>

#include "base/file.h"
#include "base/gbk.h"
#include "base/ini.h"
#include "dict/format.h"

namespace mireth {

CreateResult CreateDictionary(Catalogue& cat, const std::string& name_gbk) {
  CreateResult r;
  // File names on this system are UTF-8. A name that is not valid GBK, or
  // that would reach outside one folder level, cannot name a folder.
  std::optional<std::string> name = gbk::ToUtf8(name_gbk);
  if (!name) {
    r.status = Status::InvalidArgument("the name is not a GBK text");
    return r;
  }
  const std::string folder = cat.ExeDir() + *name + "/";
  if (DirExists(folder)) {
    r.status = Status::AlreadyExists("folder exists: " + folder);
    return r;
  }
  if (name->find('/') != std::string::npos || name->find('\0') != std::string::npos) {
    r.status = Status::InvalidArgument("a name cannot hold \"/\": " + *name);
    return r;
  }
  r.status = MakeDir(folder);
  if (!r.status.ok()) {
    r.failed_at = CreateStep::kMakeFolder;
    return r;
  }

  const std::string base = folder + *name;
  const std::string index_path = base + kIndexExt, title_path = base + kTitleExt,
                    content_path = base + kNrExt, ini_path = base + kDescriptorExt;
  // A folder without its descriptor is invisible to the catalogue yet
  // blocks the name, and one without its index can never be filled: either
  // way the creation failed, and what it made goes again.
  auto undo = [&](const std::string& path, Status why) {
    for (const std::string* p : {&ini_path, &content_path, &title_path, &index_path})
      ::unlink(p->c_str());
    ::rmdir(folder.c_str());
    r.status = std::move(why);
    r.failed_at = CreateStep::kWriteFiles;
    r.failed_path = path;
    return r;
  };
  for (const std::string* p : {&index_path, &title_path, &content_path}) {
    auto f = File::Create(*p);
    if (!f.ok()) return undo(*p, f.status());
    if (Status closed = f->Close(); !closed.ok()) return undo(*p, closed);
  }
  IniFile ini;
  ini.Set(kDescriptorSection, kKeyName, name_gbk);
  ini.Set(kDescriptorSection, kKeyIndexFile, name_gbk + kIndexExt);
  ini.Set(kDescriptorSection, kKeyTitleFile, name_gbk + kTitleExt);
  ini.Set(kDescriptorSection, kKeyNrFile, name_gbk + kNrExt);
  ini.Set(kDescriptorSection, kKeySelected, "0");
  if (Status s = ini.Save(ini_path); !s.ok()) return undo(ini_path, s);

  r.dict = &cat.AddDictionary(name_gbk, index_path, ini_path, false, content_path, title_path);
  r.saved = cat.SaveCatalogue();
  return r;
}

}  // namespace mireth
