#include "userdict/create.h"

#include <limits.h>
#include <strings.h>
#include <unistd.h>

#include <optional>

#include "base/file.h"
#include "base/gbk.h"
#include "base/ini.h"
#include "dict/format.h"

namespace mireth {
namespace {

// Names the catalogue would never show, or that would break the
// descriptor's lines or the file system's limit, are refused before
// anything is written.
Status CheckName(const std::string& utf8) {
  auto refuse = [&](const char* why) {
    return Status::InvalidArgument(std::string(why) + ": " + utf8);
  };
  if (utf8.front() == '.') return refuse("a name starting with \".\" is hidden");
  if (strcasecmp(utf8.c_str(), kQzFolder) == 0) return refuse("the glyph folder has that name");
  for (unsigned char c : utf8)
    if (c < 0x20 || c == 0x7F) return refuse("a name cannot hold control characters");
  if (utf8.front() == ' ' || utf8.back() == ' ')
    return refuse("a name cannot start or end with a space");
  // The longest file name made from it is the name and a 4-byte extension.
  if (utf8.size() + 4 > NAME_MAX) return refuse("the name is too long");
  return Status::Ok();
}

}  // namespace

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
  // A shared folder of that name would be hidden by the new one from the
  // next start on: the name is taken there too.
  for (const std::string& data_folder : cat.Folders()) {
    if (DirExists(data_folder + *name + "/")) {
      r.status = Status::AlreadyExists("folder exists: " + data_folder + *name + "/");
      return r;
    }
  }
  if (cat.FindByName(name_gbk)) {
    r.status = Status::AlreadyExists("another dictionary has that name: " + *name);
    return r;
  }
  if (Status s = CheckName(*name); !s.ok()) {
    r.status = std::move(s);
    r.failed_at = CreateStep::kName;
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
