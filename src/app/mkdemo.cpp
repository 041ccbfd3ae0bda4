// Builds the bundled demo data beside the programs with the same create and
// import the user has, so the demo is a dictionary like any other:
//   mireth-mkdemo OUT_DIR SOURCE_UTF8 IMAGES_DIR QZ_DIR [NAME]
// The dictionary folder OUT_DIR/NAME is made anew on every run; OUT_DIR/qz
// receives the glyph table (converted to GBK) and its pictures.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "base/file.h"
#include "base/gbk.h"
#include "messages/messages.h"
#include "userdict/create.h"
#include "userdict/import.h"

namespace fs = std::filesystem;
using namespace mireth;

namespace {

constexpr char kDefaultName[] = "佛学小辞典";
constexpr char kQzSource[] = "qz.utf8.ini";  // Qz: the missing-character table (quezi)

int Fail(const std::string& what) {
  std::fprintf(stderr, "mireth-mkdemo: %s\n", what.c_str());
  return 1;
}

// The repository keeps texts in UTF-8 so they can be read and edited; the
// program reads GBK.
bool ConvertFile(const std::string& from, const std::string& to, std::string* error) {
  auto text = ReadWholeFile(from);
  if (!text.ok()) {
    *error = text.status().message();
    return false;
  }
  auto g = gbk::FromUtf8(*text);
  if (!g) {
    *error = from + ": holds a character the GBK code page lacks";
    return false;
  }
  Status st = WriteFileAtomic(to, *g);
  if (!st.ok()) *error = st.message();
  return st.ok();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    return Fail("usage: mireth-mkdemo OUT_DIR SOURCE_UTF8 IMAGES_DIR QZ_DIR [NAME]");
  }
  const std::string out_dir = std::string(argv[1]) + "/";
  const std::string source = argv[2], images = argv[3], qz = argv[4];
  const std::string name = argc == 6 ? argv[5] : kDefaultName;
  std::string error;

  std::error_code ec;
  fs::create_directories(out_dir, ec);
  fs::remove_all(out_dir + name, ec);
  if (ec) return Fail(out_dir + name + ": " + ec.message());

  const std::optional<std::string> name_gbk = gbk::FromUtf8(name);
  if (!name_gbk) return Fail(name + ": not a GBK name");
  Catalogue cat(out_dir);
  CreateResult created = CreateDictionary(cat, *name_gbk);
  if (!created.status.ok()) {
    return Fail("create: " + gbk::ToUtf8Lossy(CreateMessage(created)) + " (" +
                created.status.message() + ")");
  }

  char tmp[] = "/tmp/mireth-mkdemo-XXXXXX";
  int fd = mkstemp(tmp);
  if (fd < 0) return Fail("cannot make a temporary file");
  close(fd);
  bool converted = ConvertFile(source, tmp, &error);
  ImportResult imported;
  if (converted) imported = ImportTaggedText(*created.dict, tmp);
  std::remove(tmp);
  if (!converted) return Fail(error);
  if (!imported.status.ok() || imported.skipped != 0) {
    std::string why;
    for (const std::string& m : ImportMessages(imported)) why += " " + gbk::ToUtf8Lossy(m);
    if (!imported.status.ok()) why += " (" + imported.status.message() + ")";
    return Fail("import:" + why);
  }

  created.dict->Selected = true;
  Status saved = cat.SaveCatalogue();
  if (!saved.ok()) return Fail("cannot write the descriptor: " + saved.message());

  const std::string dict_dir = out_dir + name + "/";
  fs::copy(images, dict_dir + "images", fs::copy_options::recursive, ec);
  if (ec) return Fail(images + ": " + ec.message());

  const std::string qz_dir = out_dir + "qz/";
  fs::create_directories(qz_dir, ec);
  if (ec) return Fail(qz_dir + ": " + ec.message());
  for (const auto& e : fs::directory_iterator(qz, ec)) {
    const std::string file = e.path().filename().string();
    if (file == kQzSource) continue;
    fs::copy_file(e.path(), qz_dir + file, fs::copy_options::overwrite_existing, ec);
    if (ec) return Fail(file + ": " + ec.message());
  }
  if (ec) return Fail(qz + ": " + ec.message());
  if (!ConvertFile(qz + "/" + kQzSource, qz_dir + "qz.ini", &error)) return Fail(error);

  std::printf("%s: %d entries, %d records\n", dict_dir.c_str(), imported.entries_added,
              imported.records_added);
  return 0;
}
