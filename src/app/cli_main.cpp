// mireth-cli: the dictionary core from a terminal. Terms, names and output
// are UTF-8; the dictionaries stay GBK.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "base/glyph_code.h"
#include "dict/catalogue.h"
#include "dict/data_folders.h"
#include "dict/title_cache.h"
#include "entry/qz_table.h"
#include "lookup/passage.h"
#include "lookup/variants.h"
#include "messages/messages.h"
#include "ui/feature_text.h"
#include "ui/uitext.h"
#include "userdict/create.h"
#include "userdict/export.h"
#include "userdict/import.h"
#include "userdict/stardict_export.h"
#include "userdict/stardict_import.h"

// Sanitized builds look for leaks and settle their exit status at exit:
// they need the whole teardown.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MIRETH_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer) || \
    __has_feature(thread_sanitizer)
#define MIRETH_SANITIZED 1
#endif
#endif
#ifndef MIRETH_SANITIZED
#define MIRETH_SANITIZED 0
#endif

namespace mireth {
namespace {

constexpr const char* kUsage =
    "usage: mireth-cli lookup [--dir DIR] [--mode normal|exact|include] [--fulltext] [--variants]\n"
    "                          TERM\n"
    "       mireth-cli list [--dir DIR] [--verbose]\n"
    "       mireth-cli show [--dir DIR] NAME INDEX\n"
    "       mireth-cli create [--dir DIR] NAME\n"
    "       mireth-cli import [--dir DIR] [--encoding gbk|utf-8|utf-16] NAME FILE\n"
    "       mireth-cli export [--dir DIR] [--utf8] NAME FILE\n"
    "       mireth-cli parse [--dir DIR] [--variants] TEXT\n"
    "parse cuts TEXT into the longest titles of the selected dictionaries and prints\n"
    "offset<TAB>term<TAB>dictionary<TAB>index per entry of each term, offset in bytes of\n"
    "TEXT in GBK (two per Chinese character) from 0; TEXT takes at most 5000 such bytes.\n"
    "import and export read and write tagged text, or a StarDict dictionary when FILE\n"
    "ends in .ifo (FILE.idx, FILE.syn and FILE.dict.dz or FILE.dict beside it).\n";

std::string Out(std::string_view gbk_text) { return gbk::ToUtf8Lossy(gbk_text); }

// The glyph table, for the codes it maps to characters.
entry::FQzClass g_qz;

// Entry text gives back the characters its glyph codes stand for.
std::string OutText(std::string_view gbk_text) {
  return glyph::ToUtf8WithCodes(gbk_text, glyph::CodeUse::kAll, &g_qz);
}

void AppendHex(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

// Line-based output: a title may hold any byte but NUL, and a line break or
// TAB in it would break the line or its columns. Such bytes (0x01..0x1F,
// 0x7F) are written as C escapes (\t, \r, \n, else \xHH), and a backslash
// is doubled so that the escapes read back without doubt.
bool NeedsEscape(std::string_view utf8) {
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || c == '\\') return true;
  }
  return false;
}

std::string EscapeField(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 8);
  for (char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (u < 0x20 || u == 0x7F) {
      AppendHex(out, u);
    } else {
      out += c;
    }
  }
  return out;
}

// A GBK title or name as one field of a line.
std::string Field(std::string_view gbk_text) {
  std::string s = Out(gbk_text);
  return NeedsEscape(s) ? EscapeField(s) : s;
}

// A title: its glyph codes given back as characters, then escaped as a
// field.
std::string FieldText(std::string_view gbk_text) {
  std::string s = OutText(gbk_text);
  return NeedsEscape(s) ? EscapeField(s) : s;
}

// Messages echo what the user gave (names, paths, options), which need not
// be UTF-8: bytes that are not, and control bytes, are shown as \xHH so the
// terminal gets text.
std::string Shown(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 0;
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      unsigned char lo = 0x80, hi = 0xBF;
      if (k == 1 && c == 0xE0) lo = 0xA0;  // no overlong forms
      if (k == 1 && c == 0xED) hi = 0x9F;  // no surrogates
      if (k == 1 && c == 0xF0) lo = 0x90;
      if (k == 1 && c == 0xF4) hi = 0x8F;
      ok = t >= lo && t <= hi;
    }
    if (ok && n == 1 && (c < 0x20 || c == 0x7F) && c != '\t') ok = false;
    if (!ok) {
      AppendHex(out, c);
      ++i;
      continue;
    }
    out.append(s.substr(i, n));
    i += n;
  }
  return out;
}

int Fail(const std::string& utf8_message) {
  std::fprintf(stderr, "mireth-cli: %s\n", Shown(utf8_message).c_str());
  return 1;
}

int FailUi(int n) { return Fail(Out(GetUiText(n))); }

struct Args {
  std::string command;
  std::string dir;
  uint8_t mode = kModeNormal;
  bool fulltext = false;
  bool verbose = false;
  bool variants = false;  // lookup, parse: also the term's simplified and traditional forms
  ImportEncoding encoding = ImportEncoding::kAuto;
  bool utf8 = false;  // export: UTF-8 text, glyph codes as characters
  std::vector<std::string> rest;
  std::string error;
};

Args Parse(int argc, char** argv) {
  Args a;
  if (argc < 2) {
    a.error = "no command";
    return a;
  }
  a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::string s = argv[i];
    if (s == "--dir" || (s == "--mode" && a.command == "lookup") ||
        (s == "--encoding" && a.command == "import")) {
      if (i + 1 >= argc) {
        a.error = s + " needs a value";
        return a;
      }
      std::string v = argv[++i];
      if (s == "--dir") {
        a.dir = v;
      } else if (s == "--encoding") {
        if (v == "gbk" || v == "GBK") {
          a.encoding = ImportEncoding::kGbk;
        } else if (v == "utf-8" || v == "UTF-8") {
          a.encoding = ImportEncoding::kUtf8;
        } else if (v == "utf-16" || v == "UTF-16") {
          a.encoding = ImportEncoding::kUtf16;
        } else {
          a.error = "unknown encoding: " + v;
          return a;
        }
      } else if (v == "normal") {
        a.mode = kModeNormal;
      } else if (v == "exact") {
        a.mode = kModeExact;
      } else if (v == "include") {
        a.mode = kModeInclude;
      } else {
        a.error = "unknown mode: " + v;
        return a;
      }
    } else if (s == "--fulltext" && a.command == "lookup") {
      a.fulltext = true;
    } else if (s == "--utf8" && a.command == "export") {
      a.utf8 = true;
    } else if (s == "--verbose" && a.command == "list") {
      a.verbose = true;
    } else if (s == "--variants" && (a.command == "lookup" || a.command == "parse")) {
      a.variants = true;
    } else if (s == "--") {
      for (++i; i < argc; ++i) a.rest.push_back(argv[i]);
    } else if (s.size() > 2 && s.compare(0, 2, "--") == 0) {
      a.error = "unknown option: " + s;
      return a;
    } else {
      a.rest.push_back(s);
    }
  }
  if (!a.dir.empty() && a.dir.back() != '/') a.dir += '/';
  return a;
}

// Progress on stderr, only when someone watches it.
class ProgressBar {
 public:
  ProgressBar() : shown_(isatty(STDERR_FILENO)) {}
  ~ProgressBar() { Done(); }
  void Update(int64_t pos, int64_t max) {
    if (!shown_ || max <= 0) return;
    int pct = static_cast<int>(pos * 100 / max);
    if (pct == last_) return;
    last_ = pct;
    int fill = pct / 4;
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", fill, "#########################", 25 - fill, "",
                 pct);
    drawn_ = true;
  }
  void Done() {
    if (drawn_) std::fputs("\n", stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  int last_ = -1;
};

// Why the output first failed, for the message at the end; 0 while it has not.
int g_output_errno = 0;

// fwrite to stdout, noting why the first write that failed did.
void PutOut(const char* bytes, size_t n) {
  if (std::fwrite(bytes, 1, n, stdout) != n && g_output_errno == 0) g_output_errno = errno;
}

// A lookup may print hundreds of thousands of lines: each is written in
// place in one buffer, which goes out in pieces. The buffer stays small:
// every fresh page of a larger one costs a fault, and on some machines
// (guests whose page tables the host shadows) a megabyte of such pages
// took longer than printing a lookup's 2 MB of lines.
class LineWriter {
 public:
  LineWriter() : buf_(new char[kSize]) {}
  ~LineWriter() { Flush(); }
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  void Flush() {
    PutOut(buf_.get(), used_);
    used_ = 0;
  }
  // At least n bytes to write at; Commit then says where the writing ended.
  char* Room(size_t n) {
    if (kSize - used_ < n) {
      Flush();
      if (kSize < n) {
        big_.reset(new char[n]);
        return big_.get();
      }
    }
    return buf_.get() + used_;
  }
  void Commit(char* end) {
    if (big_) {
      PutOut(big_.get(), static_cast<size_t>(end - big_.get()));
      big_.reset();
    } else {
      used_ = static_cast<size_t>(end - buf_.get());
    }
  }

 private:
  static constexpr size_t kSize = size_t{1} << 16;
  std::unique_ptr<char[]> buf_, big_;
  size_t used_ = 0;
};

std::optional<std::string> ToGbk(const std::string& utf8, const char* what) {
  auto g = gbk::FromUtf8(utf8);
  if (!g) Fail(std::string(what) + " cannot be written in GBK: " + utf8);
  return g;
}

// A term or text to look for: characters GBK lacks are looked for as the
// glyph codes import writes for them.
std::optional<std::string> ToGbkWithCodes(const std::string& utf8, const char* what) {
  glyph::GbkText g = glyph::FromUtf8KeepingCodes(utf8);
  if (g.broken != 0) {
    Fail(std::string(what) + " is not UTF-8 text: " + utf8);
    return std::nullopt;
  }
  return std::move(g.text);
}

// Trims bytes 0..32 from both ends, as the window does with a typed term.
std::string TrimTerm(std::string s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

int Lookup(Catalogue& cat, const Args& a) {
  const auto started = std::chrono::steady_clock::now();
  if (a.rest.size() != 1) return Fail("lookup needs one TERM");
  auto term = ToGbkWithCodes(TrimTerm(a.rest[0]), "the term");
  if (!term) return 1;
  if (term->empty()) return FailUi(17);
  bool any = false;
  for (auto& d : cat.Dictionaries()) any = any || d->Selected;
  if (!any) return FailUi(18);
  std::vector<std::string> forms{*term};
  if (a.variants) {
    lookup::ScriptVariants variants;
    forms = variants.Forms(*term);
    // Without OpenCC's data the term alone is searched; the output stays
    // what scripts read, the reason goes to stderr.
    if (!variants.status().ok())
      std::fprintf(stderr, "mireth-cli: %s\n", variants.status().message().c_str());
  }
  g_qz.AddMappedForms(&forms);
  LineWriter out;
  int status = 0;
  // Exact and starts-with lookups read each dictionary's title cache when it
  // matches; one missing or stale is built once the hits are out.
  const std::string cache_dir =
      TitleCacheServes(a.mode, a.fulltext) ? DefaultTitleCacheDir() : std::string();
  std::vector<const Fzd*> uncached;
  ScanBuffers buffers;
  for (auto& d : cat.Dictionaries()) {
    if (!d->Selected) continue;
    const std::string name = Field(d->ZdName);
    // False once the dictionary was cut short under the lookup.
    auto put = [&](int32_t r, std::string_view title) {
      if (d->Changed()) return false;
      char* p = out.Room(name.size() + 16 + gbk::Utf8Room(title.size()));
      p = std::copy(name.begin(), name.end(), p);
      *p++ = '\t';
      p = std::to_chars(p, p + 12, r).ptr;
      *p++ = '\t';
      char* end = nullptr;
      if (g_qz.Empty() && title.find("[U+") == std::string_view::npos)
        end = gbk::ToUtf8Lossy(title, p);
      if (end && !NeedsEscape(std::string_view(p, static_cast<size_t>(end - p)))) {
        p = end;
      } else {
        const std::string t = FieldText(title);
        out.Commit(p);
        p = std::copy(t.begin(), t.end(), out.Room(t.size() + 1));
      }
      *p++ = '\n';
      out.Commit(p);
      return true;
    };
    // The cache's titles are printed as they are: the lookup then touches
    // none of the dictionary's pages.
    std::optional<std::vector<TitleHit>> cached;
    if (!cache_dir.empty()) {
      cached = CachedTitleHits(*d, cache_dir, forms, a.mode, false);
      if (!cached && d->Opened()) uncached.push_back(d.get());
    }
    if (cached) {
      for (const TitleHit& h : *cached)
        if (!put(h.record, h.title)) break;
    } else {
      for (int32_t r = d->BeginScanAny(forms, a.mode, a.fulltext, &buffers); r >= 0;
           r = d->ContinueScanAny())
        if (!put(r, d->TitleView(r, &buffers))) break;
    }
    // The other dictionaries are still looked up; the lookup fails.
    if (d->Changed()) {
      out.Flush();  // the hits before, ahead of the message
      std::fflush(stdout);
      status = Fail(Out(DictionaryChangedMessage(*d)) + " (" + d->OpenStatus().message() + ")");
    }
  }
  if (!uncached.empty()) {
    out.Flush();
    std::fflush(stdout);
    // Caches are built for as long as the lookup took (at least 200 ms): a
    // first lookup over many dictionaries at most doubles, and the next
    // ones build the rest. Never required: a folder that cannot be written
    // leaves lookups scanning.
    const auto now = std::chrono::steady_clock::now();
    const auto until = now + std::max<std::chrono::steady_clock::duration>(
                                 std::chrono::milliseconds(200), now - started);
    for (const Fzd* d : uncached) {
      if (std::chrono::steady_clock::now() >= until) break;
      (void)WriteTitleCache(cache_dir, d->Index_FileName, d->Title_FileName);
    }
  }
  return status;
}

int ParsePassage(Catalogue& cat, const Args& a) {
  if (a.rest.size() != 1) return Fail("parse needs one TEXT");
  const lookup::CharFold* fold = nullptr;
  lookup::ScriptVariants variants;
  if (a.variants) {
    fold = &variants.SimplifiedFold();
    if (!variants.status().ok())
      std::fprintf(stderr, "mireth-cli: %s\n", variants.status().message().c_str());
  }
  auto text = ToGbkWithCodes(a.rest[0], "the text");
  if (!text) return 1;
  // Offsets count from the text as given, so it is not trimmed.
  if (TrimTerm(*text).empty()) return FailUi(17);
  bool any = false;
  for (auto& d : cat.Dictionaries()) any = any || d->Selected;
  if (!any) return FailUi(18);
  lookup::TitleSet set(lookup::PassageDictionaries(cat.Dictionaries()), fold);
  auto terms = set.Cut(*text);
  if (!terms.ok()) {
    const std::string shown =
        FormatFeatureText(FeatureText::kPassageTooLong, lookup::kMaxPassageBytes, text->size());
    return Fail(Out(shown) + " (" + terms.status().message() + ")");
  }
  std::string out;
  for (const lookup::PassageTerm& t : *terms)
    for (const lookup::TitleEntry& e : t.entries)
      out += std::to_string(t.offset) + "\t" + FieldText(e.dict->TitleView(e.entry)) + "\t" +
             Field(e.dict->ZdName) + "\t" + std::to_string(e.entry) + "\n";
  PutOut(out.data(), out.size());
  return 0;
}

int List(Catalogue& cat, const Args& a) {
  if (!a.rest.empty()) return Fail("list takes no arguments");
  // Where things are, on stderr: the columns stay what scripts read.
  if (a.verbose) {
    for (size_t k = 0; k < cat.Folders().size(); ++k)
      std::fprintf(stderr, "mireth-cli: data folder %zu%s: %s\n", k + 1,
                   k == 0 ? " (written to)" : "", Shown(cat.Folders()[k]).c_str());
  }
  for (auto& d : cat.Dictionaries()) {
    std::printf("%d\t%s\t%s\t%s\t%d\n", d->Index, Field(d->ZdName).c_str(),
                d->Opened() ? "open" : "closed", d->Selected ? "selected" : "-", d->Count());
    // Why, on stderr: the columns stay what scripts read.
    if (!d->Opened()) {
      std::fflush(stdout);
      std::fprintf(stderr, "mireth-cli: %s: closed: %s\n", Field(d->ZdName).c_str(),
                   Shown(d->OpenStatus().message()).c_str());
    }
    if (a.verbose) {
      std::fflush(stdout);
      std::fprintf(stderr, "mireth-cli: %s: in %s\n", Field(d->ZdName).c_str(),
                   Shown(d->Dir).c_str());
    }
  }
  return 0;
}

Fzd* FindDictionary(Catalogue& cat, const std::string& utf8_name) {
  auto name = gbk::FromUtf8(utf8_name);
  Fzd* d = name ? cat.FindByName(*name) : nullptr;
  if (!d) Fail("no dictionary named " + utf8_name);
  return d;
}

int Show(Catalogue& cat, const Args& a) {
  if (a.rest.size() != 2) return Fail("show needs NAME and INDEX");
  Fzd* d = FindDictionary(cat, a.rest[0]);
  if (!d) return 1;
  char* end = nullptr;
  long i = std::strtol(a.rest[1].c_str(), &end, 10);
  if (a.rest[1].empty() || *end != '\0') return Fail("INDEX must be a number: " + a.rest[1]);
  if (!d->Opened())
    return Fail("dictionary is not open: " + a.rest[0] + ": " + d->OpenStatus().message());
  if (i < 0 || i >= d->Count())
    return Fail("INDEX out of range 0.." + std::to_string(d->Count() - 1) + ": " + a.rest[1]);
  std::string content = OutText(d->GetContent(static_cast<int32_t>(i)));
  // Line breaks of the content are CR LF; a terminal wants LF.
  std::string text;
  text.reserve(content.size());
  for (size_t k = 0; k < content.size(); ++k)
    if (!(content[k] == '\r' && k + 1 < content.size() && content[k + 1] == '\n'))
      text += content[k];
  std::printf("%s\n%s\n%s\n", FieldText(d->TitleView(static_cast<int32_t>(i))).c_str(),
              std::string(40, '-').c_str(), text.c_str());
  return 0;
}

int Create(Catalogue& cat, const Args& a) {
  if (a.rest.size() != 1) return Fail("create needs NAME");
  auto name = ToGbk(a.rest[0], "the name");
  if (!name) return 1;
  CreateResult r = CreateDictionary(cat, *name);
  if (!r.status.ok()) return Fail(Out(CreateMessage(r)) + " (" + r.status.message() + ")");
  // The dictionary exists, but without its descriptor the next run would not
  // see it: a script must hear that.
  if (!r.saved.ok()) return Fail("descriptors not written: " + r.saved.message());
  return 0;
}

int ImportStarDictFile(Catalogue& cat, Fzd& d, const std::string& path) {
  ProgressBar bar;
  StarDictImportResult r =
      ImportStarDict(&cat, d, path, [&](int64_t p, int64_t m) { bar.Update(p, m); });
  bar.Done();
  std::vector<std::string> msgs = StarDictImportMessages(r);
  const bool ok = StarDictImportCompleted(r);
  for (size_t k = 0; k < msgs.size(); ++k) {
    std::FILE* to = (ok && k == 0) ? stdout : stderr;
    std::fprintf(to, "%s\n", Out(msgs[k]).c_str());
    std::fflush(to);
  }
  // A failed write is named as a tagged import names it; a faulty source
  // already is, among the messages.
  if (r.failed_at == ImportStep::kWriteDictionary && !r.status.ok()) Fail(r.status.message());
  // Characters kept as codes are not lost; entries left out are.
  return ok && r.skipped == 0 && r.bad_articles == 0 && r.entries_added > 0 ? 0 : 1;
}

int Import(Catalogue& cat, const Args& a) {
  if (a.rest.size() != 2) return Fail("import needs NAME and FILE");
  Fzd* d = FindDictionary(cat, a.rest[0]);
  if (!d) return 1;
  if (cat.IsShared(*d)) return Fail(Out(SharedImportMessage(cat.ExeDir())));
  if (IsStarDictPath(a.rest[1])) return ImportStarDictFile(cat, *d, a.rest[1]);
  ProgressBar bar;
  ImportResult r = ImportTaggedText(
      *d, a.rest[1], [&](int64_t p, int64_t m) { bar.Update(p, m); }, nullptr, a.encoding);
  bar.Done();
  std::vector<std::string> msgs = ImportMessages(r);
  const bool ok = ImportCompleted(r);
  for (size_t k = 0; k < msgs.size(); ++k) {
    std::FILE* to = (ok && k == 0) ? stdout : stderr;
    std::fprintf(to, "%s\n", Shown(Out(msgs[k])).c_str());
    std::fflush(to);  // the lines keep their order across the two streams
  }
  if (std::string note = NothingImportedNote(r); !note.empty())
    std::fprintf(stderr, "%s\n", Shown(Out(note)).c_str());
  if (!r.status.ok()) Fail(r.status.message());
  // Whatever the user must hear of (nothing imported, entries left out or
  // changed) makes the exit code say so too.
  return ok && r.skipped == 0 && r.unwritable == 0 && r.entries_added > 0 ? 0 : 1;
}

int Export(Catalogue& cat, const Args& a) {
  if (a.rest.size() != 2) return Fail("export needs NAME and FILE");
  Fzd* d = FindDictionary(cat, a.rest[0]);
  if (!d) return 1;
  if (IsStarDictPath(a.rest[1])) {
    ProgressBar bar;
    StarDictExportResult r = ExportStarDict(
        *d, a.rest[1], [&](int64_t p, int64_t m) { bar.Update(p, m); }, &cat);
    bar.Done();
    const std::string shown = StarDictExportMessage(r, a.rest[1]);
    if (r.failed_at == ExportStep::kDone && !shown.empty()) return Fail(Out(shown));
    if (!shown.empty()) return Fail(Out(shown) + " (" + r.status.message() + ")");
    return 0;
  }
  ProgressBar bar;
  ExportResult r = ExportTaggedText(
      *d, a.rest[1], [&](int64_t p, int64_t m) { bar.Update(p, m); }, &cat, a.utf8, &g_qz);
  bar.Done();
  const std::string shown = ExportMessage(r, a.rest[1]);
  if (r.failed_at == ExportStep::kDone && !shown.empty()) return Fail(Out(shown));
  if (!shown.empty()) return Fail(Out(shown) + " (" + r.status.message() + ")");
  if (!r.status.ok()) return Fail("writing " + a.rest[1] + " failed: " + r.status.message());
  return 0;
}

}  // namespace
}  // namespace mireth

int main(int argc, char** argv) {
  using namespace mireth;
  Args a = Parse(argc, argv);
  if (!a.error.empty()) {
    std::fprintf(stderr, "mireth-cli: %s\n%s", Shown(a.error).c_str(), kUsage);
    return 2;
  }
  DataFolders folders;
  if (!a.dir.empty()) {
    folders = SingleDataFolder(a.dir);
  } else {
    auto found = FindDataFolders(ProgramDir(), DataEnvironment::FromProcess());
    if (!found.ok()) {
      std::fprintf(stderr, "mireth-cli: %s\n", Shown(found.status().message()).c_str());
      return 1;
    }
    folders = std::move(*found);
  }
  // A folder that is not there or cannot be read holds no dictionaries to
  // speak of: an empty listing would pass for success. The user's folder of
  // an installation is only needed for writing.
  if (folders.portable) {
    if (auto top = ListDir(folders.user()); !top.ok()) {
      std::fprintf(stderr, "mireth-cli: %s\n", Shown(top.status().message()).c_str());
      return 1;
    }
  } else if (a.command == "create") {
    if (Status made = EnsureUserFolder(folders); !made.ok())
      return Fail("cannot create a dictionary: " + made.message());
  }
  g_qz.Dir = FindInDataFolders(folders.folders, std::string(kQzFolder) + "/")
                 .value_or(ProgramDir() + kQzFolder + "/");
  (void)g_qz.LoadTable();
  Catalogue cat(folders.folders);
  if (Status loaded = cat.LoadCatalogue(); !loaded.ok()) {
    // What could be listed is still usable; the rest is named.
    std::fprintf(stderr, "mireth-cli: %s\n", Shown(loaded.message()).c_str());
  }
  if (cat.Dictionaries().empty() && a.command != "create") {
    // An installation that finds nothing must not pass for an empty one.
    std::string where;
    for (const std::string& f : folders.folders) where += (where.empty() ? "" : ", ") + f;
    std::fprintf(stderr, "mireth-cli: no dictionary found in %s\n", Shown(where).c_str());
  }
  struct Command {
    const char* name;
    int (*run)(Catalogue&, const Args&);
    bool reads_only;  // its output is its answer; it changes nothing
  };
  static constexpr Command kCommands[] = {{"lookup", Lookup, true},  {"list", List, true},
                                          {"show", Show, true},      {"parse", ParsePassage, true},
                                          {"create", Create, false}, {"import", Import, false},
                                          {"export", Export, false}};
  const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [&](const Command& c) { return a.command == c.name; });
  if (command == std::end(kCommands)) {
    std::fprintf(stderr, "mireth-cli: unknown command: %s\n%s", Shown(a.command).c_str(), kUsage);
    return 2;
  }
  int status = command->run(cat, a);
  const bool reads_only = command->reads_only;
  // The output of a command that only reads is its answer: cut short (a
  // full disk, a closed pipe) it must not pass for a whole one. A command
  // that changed a dictionary says by its status whether the change was
  // made; failing it for a lost message would have a script make it twice.
  errno = 0;
  if (reads_only && (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    const int why = g_output_errno != 0 ? g_output_errno : errno;
    status = Fail(why != 0 ? std::string("cannot write the output (") + std::strerror(why) + ")"
                           : std::string("cannot write the output"));
  }
#if !MIRETH_SANITIZED
  // A command that only read has nothing left to do: unmapping and closing
  // every dictionary one by one would cost a lookup over hundreds of them
  // a few milliseconds more, for nothing the system does not do at exit.
  if (reads_only) {
    std::fflush(stderr);
    std::_Exit(status);
  }
#endif
  return status;
}
