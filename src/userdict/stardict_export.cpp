/*
 * Exports an open dictionary as StarDict files. Records are grouped by title and each group
 * becomes one article in a data string, typed 'm' for plain text or 'h' for HTML when a see-also
 * or picture pair appears. An .idx sorted by StarDictCompare and a .syn for bilingual pairs are
 * built from those articles. DictzipCompress deflates fixed-size chunks with full flushes into one
 * raw stream and records each chunk's compressed size in the gzip extra field's RA table. Pictures
 * are copied into res/ first, then .dict.dz, .idx, .syn and lastly .ifo are each written through a
 * FileReplacer.
 */
#include "userdict/stardict_export.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/file.h"
#include "base/gbk.h"
#include "base/glyph_code.h"
#include "userdict/stardict.h"

namespace mireth {
namespace {

// The usual dictzip chunk: small enough that a chunk deflated with full
// flushes never passes the 16-bit size the table holds.
constexpr uint32_t kChunkLen = 58315;
// The extra field's 16-bit length bounds the chunk count.
constexpr size_t kMaxChunks = (65535 - 10) / 2;

// Big-endian, the byte order used for the offsets, sizes and indices written into .idx and .syn.
void PutBe32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

// Little-endian, the byte order used for the gzip header and trailer fields below.
void PutLe16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void PutLe32(std::string& out, uint32_t v) {
  PutLe16(out, v & 0xFFFF);
  PutLe16(out, v >> 16);
}

// The close tag counts only after the first open tag, so "</PIC><PIC>" gives false.
bool HasPair(std::string_view text, std::string_view open, std::string_view close) {
  const size_t a = text.find(open);
  return a != std::string_view::npos && text.find(close, a + open.size()) != std::string_view::npos;
}

// Escapes the four characters that matter in HTML text and in quoted attribute values.
void Escape(std::string_view s, std::string& out) {
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
}

// Entry text (UTF-8) as HTML: line breaks as <br>, see-also targets as
// bword:// links, pictures as <img>; names of pictures go to pics.
void ToHtml(std::string_view s, std::string& out, std::vector<std::string>& pics) {
  // plain collects the text between markup; flush writes it escaped and turns a CR LF pair, a lone
  // CR or a lone LF each into one <br>.
  std::string plain;
  auto flush = [&] {
    for (size_t i = 0; i < plain.size(); ++i) {
      if (plain[i] == '\r' || plain[i] == '\n') {
        if (plain[i] == '\r' && i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
        out += "<br>";
      } else {
        Escape(std::string_view(plain).substr(i, 1), out);
      }
    }
    plain.clear();
  };
  size_t i = 0;
  while (i < s.size()) {
    // The renderer's order: see-also pairs first, pictures in the text
    // between them.
    size_t sa = s.find("<SEEALSO>", i), pa = s.find("<PIC>", i);
    // The numbers 9, 10, 5 and 6 are the lengths of "<SEEALSO>", "</SEEALSO>", "<PIC>" and
    // "</PIC>".
    size_t sa_end = sa == std::string_view::npos ? sa : s.find("</SEEALSO>", sa + 9);
    size_t pa_end = pa == std::string_view::npos ? pa : s.find("</PIC>", pa + 5);
    // An opening tag with no closing tag after it is left as plain text.
    if (sa_end == std::string_view::npos) sa = std::string_view::npos;
    if (pa_end == std::string_view::npos) pa = std::string_view::npos;
    // When a see-also pair starts first it is handled now, and a <PIC> inside its target becomes
    // escaped link text.
    if (pa != std::string_view::npos && sa != std::string_view::npos && pa > sa)
      pa = std::string_view::npos;
    if (sa == std::string_view::npos && pa == std::string_view::npos) {
      plain += s.substr(i);
      break;
    }
    if (pa != std::string_view::npos) {
      plain += s.substr(i, pa - i);
      flush();
      std::string name(s.substr(pa + 5, pa_end - pa - 5));
      out += "<img src=\"";
      Escape(name, out);
      out += "\">";
      pics.push_back(std::move(name));
      // Resumes just past "</PIC>"; the see-also branch likewise skips the 10 bytes of
      // "</SEEALSO>".
      i = pa_end + 6;
    } else {
      plain += s.substr(i, sa - i);
      flush();
      std::string_view target = s.substr(sa + 9, sa_end - sa - 9);
      out += "<a href=\"bword://";
      Escape(target, out);
      out += "\">";
      Escape(target, out);
      out += "</a>";
      i = sa_end + 10;
    }
  }
  flush();
}

struct Article {
  std::string word;  // UTF-8
  uint64_t offset = 0;
  uint32_t size = 0;
};

// Line breaks in the name become spaces so the bookname stays on one key=value line; synwordcount
// appears only when there are synonyms.
std::string IfoText(const std::string& name, size_t words, size_t syns, size_t idx_size) {
  std::string book = name;
  for (char& c : book)
    if (c == '\n' || c == '\r') c = ' ';
  std::string s = "StarDict's dict ifo file\nversion=2.4.2\n";
  s += "wordcount=" + std::to_string(words) + "\n";
  if (syns) s += "synwordcount=" + std::to_string(syns) + "\n";
  s += "idxfilesize=" + std::to_string(idx_size) + "\n";
  s += "bookname=" + book + "\n";
  return s;
}

}  // namespace

// At least one chunk, so empty data gives one empty chunk; with 32762 chunks of 58315 bytes, data
// over 1,910,516,030 bytes is refused.
Result<std::string> DictzipCompress(std::string_view data, int level) {
  const size_t chunks = std::max<size_t>(1, (data.size() + kChunkLen - 1) / kChunkLen);
  if (chunks > kMaxChunks) return Status(Code::kFull, "data too large for a dictzip file");
  // Negative window bits give a raw deflate stream, which the gzip header and trailer written
  // below wrap.
  z_stream zs{};
  if (deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return Status::IOError("zlib cannot start");
  std::string body;
  // Starts at deflateBound plus 16 bytes per chunk for flush markers and grows by 1 MiB whenever
  // less than 64 KiB is left.
  body.resize(deflateBound(&zs, data.size()) + chunks * 16);
  std::vector<uint32_t> sizes;
  size_t out_at = 0;
  for (size_t k = 0; k < chunks; ++k) {
    const size_t from = k * kChunkLen;
    // The last chunk is shorter; for empty data n is 0.
    const size_t n = std::min<size_t>(kChunkLen, data.size() - std::min(from, data.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data() + from));
    zs.avail_in = static_cast<uInt>(n);
    const size_t before = out_at;
    int rc;
    do {
      if (body.size() - out_at < 65536) body.resize(body.size() + (1 << 20));
      zs.next_out = reinterpret_cast<Bytef*>(body.data() + out_at);
      zs.avail_out = static_cast<uInt>(body.size() - out_at);
      // A full flush ends the chunk on a byte boundary and resets the compression state, so each
      // chunk's compressed bytes begin where inflating can restart.
      rc = deflate(&zs, Z_FULL_FLUSH);
      out_at = body.size() - zs.avail_out;
    } while (rc == Z_OK && zs.avail_out == 0);
    // Z_BUF_ERROR means no progress was possible once everything was already flushed, and is
    // accepted.
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      deflateEnd(&zs);
      return Status::IOError("deflate failed");
    }
    // The RA table stores each chunk's compressed size in 16 bits.
    if (out_at - before > 0xFFFF) {
      deflateEnd(&zs);
      return Status::IOError("a dictzip chunk deflated past 64 KB");
    }
    sizes.push_back(static_cast<uint32_t>(out_at - before));
  }
  // The stream's last block comes after the chunks and is in none of them:
  // readers inflate chunk after chunk with one stream, which must never
  // meet the end of the stream.
  int rc;
  do {
    if (body.size() - out_at < 64) body.resize(body.size() + 4096);
    zs.next_in = nullptr;
    zs.avail_in = 0;
    zs.next_out = reinterpret_cast<Bytef*>(body.data() + out_at);
    zs.avail_out = static_cast<uInt>(body.size() - out_at);
    rc = deflate(&zs, Z_FINISH);
    out_at = body.size() - zs.avail_out;
  } while (rc == Z_OK);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) return Status::IOError("deflate failed");
  body.resize(out_at);

  std::string out;
  out.reserve(body.size() + 32 + 2 * chunks);
  out += "\x1F\x8B\x08\x04";  // deflate, with an extra field
  PutLe32(out, 0);            // no time
  out += '\x02';              // best compression
  out += '\x03';              // Unix
  // XLEN: "RA", its own 2-byte length, then 6 bytes of version, chunk length and count, plus 2 per
  // chunk; 2 chunks give XLEN 14 and a subfield length of 10.
  PutLe16(out, static_cast<uint32_t>(10 + 2 * chunks));
  out += "RA";
  PutLe16(out, static_cast<uint32_t>(6 + 2 * chunks));
  PutLe16(out, 1);
  PutLe16(out, kChunkLen);
  PutLe16(out, static_cast<uint32_t>(chunks));
  for (uint32_t s : sizes) PutLe16(out, s);
  out += body;
  uLong crc = crc32(0, nullptr, 0);
  // crc32 takes a uInt length, so the data is checksummed in 1 GiB pieces.
  for (size_t at = 0; at < data.size(); at += 1 << 30) {
    const size_t n = std::min<size_t>(1 << 30, data.size() - at);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + at), static_cast<uInt>(n));
  }
  PutLe32(out, static_cast<uint32_t>(crc));
  // The trailer's size field holds the length modulo 2^32.
  PutLe32(out, static_cast<uint32_t>(data.size() & 0xFFFFFFFF));
  return out;
}

// A trailing ".ifo" in any case is stripped: "Book.IFO" and "Book" both give Book.ifo, Book.idx,
// Book.syn and Book.dict.dz.
std::vector<std::string> StarDictFiles(const std::string& ifo_path) {
  std::string base = ifo_path;
  if (base.size() >= 4) {
    std::string ext = base.substr(base.size() - 4);
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    if (ext == ".ifo") base.resize(base.size() - 4);
  }
  return {base + ".ifo", base + ".idx", base + ".syn", base + ".dict.dz"};
}

StarDictExportResult ExportStarDict(Fzd& dict, const std::string& ifo_path,
                                    const ExportProgressFn& progress, const Catalogue* catalogue) {
  StarDictExportResult result;
  if (!dict.Opened()) {
    result.failed_at = ExportStep::kDictionaryNotOpen;
    result.status = {dict.OpenStatus().code(),
                     "dictionary not open: " + dict.OpenStatus().message()};
    return result;
  }
  const std::vector<std::string> files = StarDictFiles(ifo_path);
  // Refuses the export if any target path is a file of this dictionary or of any dictionary in the
  // catalogue.
  for (const std::string& f : files) {
    bool ours = IsFileOf(dict, f);
    if (catalogue)
      for (const auto& other : catalogue->Dictionaries()) ours = ours || IsFileOf(*other, f);
    if (ours) {
      result.failed_at = ExportStep::kTargetIsDictionaryFile;
      result.status = Status::InvalidArgument("a dictionary's own file: " + f);
      return result;
    }
  }

  const int32_t count = dict.Count();
  if (progress) progress(0, count);
  // Groups of records by title, in the order titles first appear.
  std::vector<std::vector<int32_t>> groups;
  // group_of stays -1 for untitled records, which later rules out pairing them.
  std::vector<int32_t> group_of(count, -1);
  {
    std::unordered_map<std::string_view, int32_t> by_title;
    for (int32_t i = 0; i < count; ++i) {
      std::string_view t = dict.TitleView(i);
      if (t.empty()) {
        ++result.untitled;
        continue;
      }
      auto [it, fresh] = by_title.emplace(t, static_cast<int32_t>(groups.size()));
      if (fresh) groups.emplace_back();
      groups[it->second].push_back(i);
      group_of[i] = it->second;
    }
  }
  // A bilingual pair's term becomes a synonym of its item when nothing else
  // is filed under either title: a reader then shows for it exactly what
  // this system shows.
  std::vector<int32_t> syn_of_group(groups.size(), -1);
  // Only neighbouring records pair: they share content offset and length, each is alone under its
  // distinct title, and the content starts with "A == B\r\n". With records "cat" then "gato", the
  // "gato" group becomes a synonym of "cat".
  for (int32_t i = 0; i + 1 < count; ++i) {
    const IndexRecord a = dict.Record(i), b = dict.Record(i + 1);
    if (a.content_offset != b.content_offset || a.content_length != b.content_length) continue;
    const int32_t gi = group_of[i], gt = group_of[i + 1];
    if (gi < 0 || gt < 0 || gi == gt || groups[gi].size() != 1 || groups[gt].size() != 1) continue;
    const std::string header =
        std::string(dict.TitleView(i)) + " == " + std::string(dict.TitleView(i + 1)) + "\r\n";
    if (dict.GetContent(i).compare(0, header.size(), header) != 0) continue;
    syn_of_group[gt] = gi;
  }

  std::string data;
  std::vector<Article> articles;
  std::vector<int32_t> article_of_group(groups.size(), -1);
  std::vector<std::string> pics;
  int32_t done = 0;
  for (size_t g = 0; g < groups.size(); ++g) {
    // A synonym group writes no article; its single record still counts toward progress.
    if (syn_of_group[g] >= 0) {
      done += 1;
      continue;
    }
    std::string text;
    for (int32_t i : groups[g]) {
      // Several records under one title are joined with a blank line.
      if (!text.empty()) text += "\r\n\r\n";
      text += glyph::ToUtf8WithCodes(dict.GetContent(i), glyph::CodeUse::kReversible);
      if (progress && ++done % 256 == 0) progress(done, count);
    }
    Article a;
    a.word = glyph::ToUtf8WithCodes(dict.TitleView(groups[g][0]), glyph::CodeUse::kReversible);
    a.offset = data.size();
    // HTML is used only when a complete pair exists; otherwise the CR of each CR LF pair is
    // dropped so lines end in LF. Each article is its type byte, the text and a NUL.
    if (HasPair(text, "<SEEALSO>", "</SEEALSO>") || HasPair(text, "<PIC>", "</PIC>")) {
      data += 'h';
      ToHtml(text, data, pics);
    } else {
      data += 'm';
      for (size_t k = 0; k < text.size(); ++k)
        if (!(text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n')) data += text[k];
    }
    data += '\0';
    const uint64_t size = data.size() - a.offset;
    // .idx stores offsets and sizes in 32 bits, and the header written here names no other offset
    // width.
    if (a.offset > 0xFFFFFFFF || size > 0xFFFFFFFF) {
      result.failed_at = ExportStep::kWrite;
      result.status = Status(Code::kFull, "article data passes 4 GB");
      return result;
    }
    a.size = static_cast<uint32_t>(size);
    article_of_group[g] = static_cast<int32_t>(articles.size());
    articles.push_back(std::move(a));
  }
  // Counts every titled record, whether it became part of an article or a synonym.
  result.entries_written = count - result.untitled;

  // Sorted as readers binary-search; ties keep the dictionary's order.
  std::vector<int32_t> order(articles.size());
  std::iota(order.begin(), order.end(), 0);
  // The stable sort keeps titles that compare equal in the order they first appeared.
  std::stable_sort(order.begin(), order.end(), [&](int32_t x, int32_t y) {
    return StarDictCompare(articles[x].word, articles[y].word) < 0;
  });
  std::vector<uint32_t> sorted_at(articles.size());
  std::string idx;
  for (size_t k = 0; k < order.size(); ++k) {
    const Article& a = articles[order[k]];
    // sorted_at maps an article's number to its .idx position, which is what .syn indices name.
    sorted_at[order[k]] = static_cast<uint32_t>(k);
    idx += a.word;
    idx += '\0';
    PutBe32(idx, static_cast<uint32_t>(a.offset));
    PutBe32(idx, a.size);
  }
  std::vector<std::pair<std::string, uint32_t>> syns;
  for (size_t g = 0; g < groups.size(); ++g) {
    if (syn_of_group[g] < 0) continue;
    syns.emplace_back(
        glyph::ToUtf8WithCodes(dict.TitleView(groups[g][0]), glyph::CodeUse::kReversible),
        sorted_at[article_of_group[syn_of_group[g]]]);
  }
  std::stable_sort(syns.begin(), syns.end(), [](const auto& x, const auto& y) {
    return StarDictCompare(x.first, y.first) < 0;
  });
  std::string syn;
  for (const auto& [word, at] : syns) {
    syn += word;
    syn += '\0';
    PutBe32(syn, at);
  }
  result.articles = static_cast<int32_t>(articles.size());
  result.synonyms = static_cast<int32_t>(syns.size());

  auto dz = DictzipCompress(data);
  if (!dz.ok()) {
    result.failed_at = ExportStep::kWrite;
    result.status = dz.status();
    return result;
  }

  // Pictures first: the dictionary files name them.
  if (!pics.empty()) {
    std::sort(pics.begin(), pics.end());
    pics.erase(std::unique(pics.begin(), pics.end()), pics.end());
    const std::string res = std::string(DirName(files[0])) + "res/";
    for (const std::string& p : pics) {
      const std::string utf8 = gbk::ToUtf8Lossy(p);
      auto bytes = ReadWholeFile(dict.Dir + "images/" + utf8);
      // An unreadable picture, or a name holding '/', is counted missing and not copied, so every
      // copied picture lands directly in res/.
      if (!bytes.ok() || utf8.find('/') != std::string::npos) {
        ++result.missing_pictures;
        continue;
      }
      // res/ is created only when the first picture is about to be written.
      Status s = DirExists(res) ? Status::Ok() : MakeDir(res);
      if (s.ok()) s = WriteFileAtomic(res + utf8, *bytes);
      if (!s.ok()) {
        result.failed_at = ExportStep::kCreateFile;
        result.status = Status(s.code(), res + utf8 + ": " + s.message());
        return result;
      }
      ++result.pictures;
    }
  }
  // The header last: until it is renamed into place, a reader that finds
  // an older one finds it with its older files only if all were renamed.
  std::string book = gbk::ToUtf8Lossy(dict.ZdName);
  if (book.empty()) {
    // Readers list a dictionary by this name; the file's own does.
    std::string_view file = BaseName(files[0]);
    // files[0] always ends in ".ifo", so dropping 4 bytes leaves the base name.
    book = file.substr(0, file.size() - 4);
  }
  const std::string ifo = IfoText(book, articles.size(), syns.size(), idx.size());
  // The data, index and synonyms come before the header, in this order.
  const std::pair<const std::string*, const std::string*> writes[] = {
      {&files[3], &*dz}, {&files[1], &idx}, {&files[2], &syn}, {&files[0], &ifo}};
  for (const auto& [path, bytes] : writes) {
    // Without synonyms any existing .syn is removed rather than rewritten; a failed unlink is
    // ignored.
    if (path == &files[2] && syns.empty()) {
      // An old list of synonyms would name words this file does not hold.
      ::unlink(path->c_str());
      continue;
    }
    auto f = FileReplacer::Begin(*path);
    Status s = f.ok() ? f->Write(*bytes) : f.status();
    if (s.ok()) s = f->Commit();
    if (!s.ok()) {
      // kCreateFile when Begin failed, kWrite when Write or Commit failed.
      result.failed_at = f.ok() ? ExportStep::kWrite : ExportStep::kCreateFile;
      result.status = Status(s.code(), *path + ": " + s.message());
      return result;
    }
  }
  if (progress) progress(count, count);
  return result;
}

}  // namespace mireth
