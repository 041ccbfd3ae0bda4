#include "userdict/create.h"

#include <optional>

#include "base/file.h"
#include "base/gbk.h"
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
  if (!r.status.ok()) return r;

  const std::string base = folder + *name;
  const std::string index_path = base + kIndexExt, title_path = base + kTitleExt,
                    content_path = base + kNrExt, ini_path = base + kDescriptorExt;
  // A file that cannot be made is not reported: the dictionary is still
  // listed and simply stays closed, and its OpenStatus says why.
  for (const std::string* p : {&index_path, &title_path, &content_path}) (void)File::Create(*p);

  r.dict = &cat.AddDictionary(name_gbk, index_path, ini_path, false, content_path, title_path);
  r.saved = cat.SaveCatalogue();
  return r;
}

}  // namespace mireth
