/*
 * Reads a StarDict dictionary's files into memory, checks that every word's article lies inside
 * the article data, then appends each headword and its synonyms as records sharing one content
 * through a DictWriter. OpenSource fills a Source completely before OpenTarget touches the
 * dictionary, so a read fault leaves the dictionary as it was. OpenTarget closes the dictionary's
 * own files while the writer holds them, and CloseTarget flushes the writer and reopens them. When
 * a catalogue is given and the next entry would pass kMaxEntries, the current target is closed and
 * the import goes on in a newly created NAME-k. Pictures named in article text are copied from
 * res/ into the current target's images folder, at most once per target.
 */
#include "userdict/stardict_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "base/file.h"
#include "base/glyph_code.h"
#include "dict/format.h"
#include "dict/writer.h"
#include "userdict/create.h"
#include "userdict/stardict.h"

namespace mireth {
namespace {

// Word lists are read whole; a real one is a few megabytes.
constexpr uint64_t kMaxListFile = uint64_t{256} << 20;
// Caps passed to ReadList: an .ifo over 1 MB and a picture over 32 MB are refused before they are
// read.
constexpr uint64_t kMaxIfo = 1 << 20;
constexpr uint64_t kMaxPicture = uint64_t{32} << 20;
// Article data up to this size is inflated whole before the import;
// larger data is read chunk by chunk as the words ask for it.
constexpr uint64_t kMaxPreload = uint64_t{512} << 20;

// end must already be lower case, because only the characters of s are lowered; "D/X.IFO" against
// ".ifo" gives true.
bool EndsWithNoCase(std::string_view s, std::string_view end) {
  if (s.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    char a = s[s.size() - end.size() + i];
    // Only ASCII capitals are lowered; bytes of 0x80 and above are compared unchanged.
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
    if (a != end[i]) return false;
  }
  return true;
}

// A list file read whole, refused (before it is read) when it is no
// regular file or too large.
Result<std::string> ReadList(const std::string& path, uint64_t max) {
  auto f = File::OpenRead(path);
  if (!f.ok()) return Status(f.status().code(), path + ": " + f.status().message());
  // The size is checked before the buffer is allocated, so a file over max costs no memory; a
  // sparse 2 GB index is refused this way.
  auto size = f->Size();
  MIRETH_RETURN_IF_ERROR(size);
  if (*size > max)
    return Status::InvalidArgument(path + ": " + std::to_string(*size) + " bytes, more than the " +
                                   std::to_string(max >> 20) + " MB a StarDict file may have here");
  std::string data(*size, '\0');
  auto got = f->ReadAt(0, data.data(), data.size());
  if (!got.ok()) return Status(got.status().code(), path + ": " + got.status().message());
  // A short read means the file shrank between Size and ReadAt.
  if (*got != data.size()) return Status::IOError(path + ": changed while it was read");
  return data;
}

// Everything the import reads, checked whole before anything is written.
struct Source {
  StarDictInfo info;
  std::string idx_bytes, syn_bytes;
  std::vector<StarDictWord> words;
  std::vector<StarDictSynonym> syns;
  std::optional<StarDictData> data;
  std::string res_dir;
};

Status OpenSource(const std::string& ifo_path, Source& src) {
  auto ifo = ReadList(ifo_path, kMaxIfo);
  MIRETH_RETURN_IF_ERROR(ifo);
  auto info = ParseStarDictIfo(*ifo, ifo_path);
  MIRETH_RETURN_IF_ERROR(info);
  src.info = std::move(*info);
  // Assumes a four-character extension, which IsStarDictPath checks in any case: "d/sd.ifo" gives
  // "d/sd", and "d/SD.IFO" gives "d/SD".
  const std::string base = ifo_path.substr(0, ifo_path.size() - 4);

  const std::string idx_path = base + ".idx";
  // The plain .idx wins; it is also read when neither file exists, so a missing index is reported
  // under the .idx name.
  if (PathExists(idx_path) || !PathExists(base + ".idx.gz")) {
    auto idx = ReadList(idx_path, kMaxListFile);
    MIRETH_RETURN_IF_ERROR(idx);
    src.idx_bytes = std::move(*idx);
  } else {
    auto packed = ReadList(base + ".idx.gz", kMaxListFile);
    MIRETH_RETURN_IF_ERROR(packed);
    auto d = StarDictData::FromBytes(std::move(*packed), base + ".idx.gz");
    MIRETH_RETURN_IF_ERROR(d);
    // The inflated size is checked before Read, so the uint32_t cast below always fits: 256 MB is
    // well under 4 GB.
    if (d->size() > kMaxListFile) return Status::InvalidArgument(base + ".idx.gz: too large");
    MIRETH_RETURN_IF_ERROR(d->Read(0, static_cast<uint32_t>(d->size()), &src.idx_bytes));
  }
  // Errors are reported under idx_path even when the bytes came from .idx.gz.
  auto words = ParseStarDictIdx(src.idx_bytes, src.info, idx_path);
  MIRETH_RETURN_IF_ERROR(words);
  src.words = std::move(*words);

  const std::string syn_path = base + ".syn";
  if (PathExists(syn_path)) {
    auto syn = ReadList(syn_path, kMaxListFile);
    MIRETH_RETURN_IF_ERROR(syn);
    src.syn_bytes = std::move(*syn);
    auto syns = ParseStarDictSyn(src.syn_bytes, src.info, syn_path);
    MIRETH_RETURN_IF_ERROR(syns);
    src.syns = std::move(*syns);
  }

  std::string dict_path = base + ".dict.dz";
  // A .dict.dz is preferred; without it the plain .dict is opened.
  if (!PathExists(dict_path)) dict_path = base + ".dict";
  auto data = StarDictData::Open(dict_path);
  MIRETH_RETURN_IF_ERROR(data);
  // The .idx is in word order, the data usually (not always) too.
  MIRETH_RETURN_IF_ERROR(data->Preload(kMaxPreload));
  for (size_t i = 0; i < src.words.size(); ++i) {
    const StarDictWord& w = src.words[i];
    // offset is compared first so that size - offset cannot wrap: for 2 bytes of data and a word
    // at offset 0 of size 3, 2 - 0 < 3 and the import stops here.
    if (w.offset > data->size() || data->size() - w.offset < w.size)
      return Status::Corruption(idx_path + ": word " + std::to_string(i + 1) +
                                " points past the end of " + dict_path + " (" +
                                std::to_string(data->size()) + " bytes)");
  }
  // data enters Source only after every word has been checked against it.
  src.data.emplace(std::move(*data));
  src.res_dir = std::string(DirName(ifo_path)) + "res/";
  return Status::Ok();
}

// The dictionary being written and where its pictures go.
struct Target {
  Fzd* dict = nullptr;
  std::optional<DictWriter> writer;
  std::set<std::string> pictures;  // names already copied into this one
};

// A refused dictionary is never opened for writing; its own status is returned unchanged.
Status OpenTarget(Fzd& dict, Target& t) {
  if (!dict.Refusal().ok()) return dict.Refusal();
  // The dictionary's files are closed before the writer opens the same three files; on failure
  // they are reopened so the dictionary stays readable.
  dict.CloseFiles();
  auto w = DictWriter::Open(dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName);
  if (!w.ok()) {
    (void)dict.OpenFiles();
    return {w.status().code(), "cannot append to the dictionary: " + w.status().message()};
  }
  t.dict = &dict;
  t.writer.emplace(std::move(*w));
  t.pictures.clear();
  return Status::Ok();
}

// Returns Ok when no writer is open, so it can run both after a failed switch and at the end. The
// flush status is returned only after the dictionary has been reopened.
Status CloseTarget(Target& t) {
  if (!t.writer) return Status::Ok();
  Status s = t.writer->Flush();
  t.writer.reset();
  (void)t.dict->OpenFiles();
  return s;
}

// The next NAME-k the catalogue does not hold yet, made empty.
Result<Fzd*> NextDictionary(Catalogue& cat, const std::string& name, int& k,
                            std::vector<std::string>& made) {
  // k carries over between calls and starts at 2. Names the catalogue already holds, or that
  // CreateDictionary reports as existing, are skipped; after a success k moves past the name it
  // used. With "big-2" taken, this creates "big-3" and leaves k at 4.
  for (; k < 10000; ++k) {
    const std::string next = name + "-" + std::to_string(k);
    if (cat.FindByName(next)) continue;
    CreateResult r = CreateDictionary(cat, next);
    if (r.status.code() == Code::kAlreadyExists) continue;
    if (!r.status.ok()) return r.status;
    made.push_back(next);
    ++k;
    return r.dict;
  }
  return Status(Code::kFull, "no free name to continue " + name + " in");
}

// A picture of res/ copied into the target's images folder; its name there.
std::optional<std::string> CopyPicture(const std::string& res_dir, Target& t, std::string_view src,
                                       int32_t& copied) {
  // Names that are empty, hold "..", start with '/' or hold ':' give no picture, which keeps the
  // read inside res/.
  if (src.empty() || src.find("..") != std::string_view::npos || src[0] == '/' ||
      src.find(':') != std::string_view::npos)
    return std::nullopt;
  std::string name(src);
  for (char& c : name) {
    // A subpath is flattened: "a/b.png" is read from res/a/b.png but stored as images/a_b.png.
    if (c == '/') c = '_';
    // Picture names in entry text are GBK; other names would need a
    // conversion the file system does not know.
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
      return std::nullopt;
  }
  // A name already copied into this target is returned without being read again, and it is not
  // counted again.
  if (t.pictures.count(name)) return name;
  auto bytes = ReadList(res_dir + std::string(src), kMaxPicture);
  // Any failure here drops the picture rather than ending the import.
  if (!bytes.ok()) return std::nullopt;
  const std::string folder = t.dict->Dir + "images/";
  if (!DirExists(folder) && !MakeDir(folder).ok()) return std::nullopt;
  if (!WriteFileAtomic(folder + name, *bytes).ok()) return std::nullopt;
  t.pictures.insert(name);
  ++copied;
  return name;
}

}  // namespace

// The extension is matched in any case.
bool IsStarDictPath(const std::string& path) { return EndsWithNoCase(path, ".ifo"); }

StarDictImportResult ImportStarDict(Catalogue* catalogue, Fzd& dict, const std::string& ifo_path,
                                    const ImportProgressFn& progress, const PumpFn& pump) {
  StarDictImportResult result;
  Source src;
  // This fails before OpenTarget, so the dictionary is not touched.
  if (Status s = OpenSource(ifo_path, src); !s.ok()) {
    result.failed_at = ImportStep::kReadSource;
    result.status = s;
    return result;
  }
  // max is the headword count; progress is reported with the index of each word before that word
  // is written.
  const int64_t max = static_cast<int64_t>(src.words.size());
  if (progress) progress(0, max);

  Target target;
  if (Status s = OpenTarget(dict, target); !s.ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = s;
    return result;
  }
  // Holds, for each headword index, the positions of its synonyms in .syn order. ParseStarDictSyn
  // refuses an index at or past wordcount, so every index here is in range.
  std::vector<std::vector<uint32_t>> syns_of(src.words.size());
  for (uint32_t k = 0; k < src.syns.size(); ++k) syns_of[src.syns[k].index].push_back(k);

  const std::string base_name = dict.ZdName;
  // The first continuation is NAME-2.
  int next_k = 2;
  std::string article;
  std::vector<glyph::GbkText> titles;
  std::vector<std::string_view> views;
  // The lambda reads target when it is called, so after a switch pictures go into the new
  // dictionary.
  auto picture = [&](std::string_view s) {
    return CopyPicture(src.res_dir, target, s, result.pictures);
  };
  for (size_t i = 0; i < src.words.size(); ++i) {
    if (pump) pump();
    if (progress) progress(static_cast<int64_t>(i), max);
    const StarDictWord& w = src.words[i];
    // Reads can still fail after the checks in OpenSource, for example on a corrupt dictzip chunk.
    // The loop then breaks rather than returning, so CloseTarget still keeps what was written.
    if (Status s = src.data->Read(w.offset, w.size, &article); !s.ok()) {
      result.failed_at = ImportStep::kSourceChanged;
      result.status = s;
      break;
    }
    // A headword and its synonyms go into one dictionary: when they would
    // pass its limit, the series goes on in the next one first, so the
    // entry's pictures are copied where it lands.
    const int64_t records = 1 + static_cast<int64_t>(syns_of[i].size());
    // Without a catalogue no switch happens; the writer then refuses with kFull, and the error
    // path below ends the import. count() > 0 keeps an entry that is too large for even an empty
    // dictionary from making a new dictionary on every word.
    if (target.writer->count() > 0 && target.writer->count() + records > kMaxEntries && catalogue) {
      Status closed = CloseTarget(target);
      // A failed close becomes the Result, so one path below reports either failure.
      Result<Fzd*> next = closed.ok()
                              ? NextDictionary(*catalogue, base_name, next_k, result.continued_into)
                              : Result<Fzd*>(closed);
      if (next.ok()) closed = OpenTarget(**next, target);
      if (!next.ok() || !closed.ok()) {
        result.failed_at = ImportStep::kWriteDictionary;
        result.status = next.ok() ? closed : next.status();
        return result;
      }
    }
    StarDictArticle a = StarDictArticleText(article, src.info.sametypesequence, picture);
    result.skipped_fields += a.skipped_fields;
    // The headword's synonyms are dropped with it.
    if (a.bad || w.word.empty()) {
      ++result.bad_articles;
      continue;
    }
    // Characters GBK cannot write are kept as codes; for example 𠀀 becomes "[U+20000]", and kept
    // counts them.
    glyph::GbkText content = glyph::FromUtf8KeepingCodes(a.text);
    titles.clear();
    titles.push_back(glyph::FromUtf8KeepingCodes(w.word));
    // Synonyms with an empty word are left out, while the headword is still written.
    for (uint32_t k : syns_of[i])
      if (!src.syns[k].word.empty())
        titles.push_back(glyph::FromUtf8KeepingCodes(src.syns[k].word));
    // views is filled only after titles is complete, because a push_back into titles may move the
    // strings the views point into.
    views.clear();
    bool coded = content.kept > 0;
    for (const auto& t : titles) {
      views.push_back(t.text);
      coded = coded || t.kept > 0;
    }
    // Each title becomes a record pointing at the same stored content.
    Status st = target.writer->AppendShared(views, content.text);
    if (st.ok()) {
      ++result.entries_added;
      result.records_added += static_cast<int32_t>(views.size());
      if (coded) ++result.coded;
      continue;
    }
    // An entry too long for the format, or a kFull while this dictionary is still empty, is
    // counted and skipped; only the first such title, in GBK, is kept.
    if (st.code() == Code::kTooLong || (st.code() == Code::kFull && target.writer->count() == 0)) {
      if (result.skipped++ == 0) result.first_skipped_title = titles[0].text;
      continue;
    }
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = st;
    break;
  }
  // The close always runs; its error is reported only when nothing failed earlier.
  if (Status s = CloseTarget(target); !s.ok() && result.status.ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = s;
  }
  return result;
}

}  // namespace mireth
