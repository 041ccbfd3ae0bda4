#include "userdict/create.h"

#include <optional>

#include "base/file.h"
#include "base/gbk.h"
#include "ui/uitext.h"

namespace mireth {
namespace {

constexpr char kCreateDirError[] = "Create Directory Error!";

CreateResult Failed(int ui_text, std::string message) {
  CreateResult r;
  r.ui_text = ui_text;
  r.message = std::move(message);
  return r;
}

}  // namespace

CreateResult CreateDictionary(Catalogue& cat, const std::string& name_gbk) {
  // File names on this system are UTF-8. A name that is not valid GBK, or
  // that would reach outside one folder level, cannot name a folder.
  std::optional<std::string> name = gbk::ToUtf8(name_gbk);
  const std::string folder = cat.ExeDir() + (name ? *name : std::string()) + "/";
  if (name && DirExists(folder)) return Failed(106, GetUiText(106));
  if (!name || name->find('/') != std::string::npos || name->find('\0') != std::string::npos ||
      !MakeDir(folder).ok()) {
    return Failed(-1, kCreateDirError);
  }

  const std::string base = folder + *name;
  const std::string index_path = base + ".idx", title_path = base + ".tit",
                    content_path = base + ".nr", ini_path = base + ".ini";
  // A file that cannot be made is not reported: the dictionary is still
  // listed and simply stays closed.
  for (const std::string* p : {&index_path, &title_path, &content_path}) (void)File::Create(*p);

  CreateResult r;
  r.ok = true;
  r.dict = &cat.AddDictionary(name_gbk, index_path, ini_path, false, content_path, title_path);
  cat.SaveCatalogue();
  return r;
}

}  // namespace mireth
