#include "userdict/import.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "base/file.h"
#include "base/glyph_code.h"
#include "dict/writer.h"
#include "userdict/tagged_text.h"

namespace mireth {
namespace {

constexpr size_t kChunk = 1 << 20;

// The source, read in pieces at explicit positions: another program may
// rewrite or cut it meanwhile, which a mapping would turn into a crash. Such
// a change is noticed (size or time of change differ from the start, or the
// file ends early) and ends the import.
class SourceReader {
 public:
  static Result<SourceReader> Open(const std::string& path) {
    SourceReader r;
    auto f = File::OpenRead(path);
    MIRETH_RETURN_IF_ERROR(f);
    if (::fstat(f->fd(), &r.start_) != 0) return Status::IOError(path + ": cannot stat");
    if (!S_ISREG(r.start_.st_mode)) return Status::InvalidArgument(path + ": not a regular file");
    r.file_ = std::move(*f);
    r.path_ = path;
    return r;
  }
  int64_t size() const { return start_.st_size; }
  int64_t consumed() const { return static_cast<int64_t>(offset_); }

  // Appends the next piece to out; false at the end of the file.
  Result<bool> Read(std::string* out) {
    if (offset_ >= static_cast<uint64_t>(start_.st_size)) return false;
    struct stat now;
    if (::fstat(file_.fd(), &now) != 0 || now.st_size != start_.st_size ||
        now.st_mtim.tv_sec != start_.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != start_.st_mtim.tv_nsec)
      return Changed();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kChunk, start_.st_size - offset_));
    const size_t had = out->size();
    out->resize(had + want);
    auto got = file_.ReadAt(offset_, out->data() + had, want);
    if (!got.ok()) return Status(got.status().code(), path_ + ": " + got.status().message());
    out->resize(had + *got);
    if (*got < want) return Changed();
    offset_ += *got;
    return true;
  }

 private:
  Status Changed() const {
    return Status::IOError(path_ + ": changed by another program while it was read");
  }
  File file_;
  std::string path_;
  struct stat start_ {};
  uint64_t offset_ = 0;
};

// Marks what the conversion changed while the text is parsed; no GBK text
// holds this byte. Before "?" it stands for a broken sequence, which the
// entry shows as "?"; before "[" for a character GBK cannot write, kept as
// its glyph code. The marks are dropped before the entry is stored.
constexpr char kUnwritable = '\xFF';

// What a text looks like in each of the two encodings a tagged-text file
// comes in without a byte-order mark, fed piece by piece. GBK is the
// format's own encoding; about 1900 GBK characters are also well-formed
// two-byte UTF-8 sequences (僧 is C9 AE, U+026E), and short runs of GBK
// chain into longer ones, so well-formed UTF-8 alone proves nothing.
// UTF-8 is taken only on evidence a GBK text gives by chance about never:
// every character of the UTF-8 reading is one a Chinese dictionary uses
// (CJK, kana, punctuation, full-width forms, Latin with transliteration
// marks), at least one of them is a three- or four-byte CJK or punctuation
// character, and the GBK reading holds a character outside the common
// GB 2312 rows of symbols and level-1 hanzi, or is not GBK at all. A
// UTF-8 Chinese text read as GBK always does: a CJK character's first byte
// (E3..E9) read as a lead is a level-2 row, read as a trail it leaves a
// continuation byte (80..BF) as the next lead, which is a GBK/3 row, the
// invalid 80, or breaks at the next ASCII byte.
class EncodingEvidence {
 public:
  void Feed(std::string_view s) {
    for (char ch : s) {
      const auto c = static_cast<unsigned char>(ch);
      FeedUtf8(c);
      FeedGbk(c);
    }
  }
  // After the last piece.
  ImportEncoding Verdict() const {
    const bool utf8 = utf8_ok_ && need_ == 0;
    const bool gbk = gbk_ok_ && !lead_;
    if (utf8 && high_) {
      if (!gbk) return ImportEncoding::kUtf8;
      if (!odd_ && telling_ && gbk_unusual_) return ImportEncoding::kUtf8;
    }
    return gbk ? ImportEncoding::kGbk : ImportEncoding::kAuto;
  }
  bool utf8_failed() const { return !utf8_ok_; }

 private:
  // Characters a UTF-8 dictionary text is made of.
  static bool Usual(uint32_t cp) {
    return (cp >= 0xA0 && cp <= 0x17F) ||     // Latin-1, Latin Extended-A (ā ī ū ś)
           (cp >= 0x300 && cp <= 0x36F) ||    // combining marks (r̥)
           (cp >= 0x1E00 && cp <= 0x1EFF) ||  // Latin Extended Additional (ṃ ṅ ṭ)
           (cp >= 0x2000 && cp <= 0x27BF) ||  // punctuation, symbols, numbers, shapes
           (cp >= 0x2E80 && cp <= 0x9FFF) ||  // radicals, CJK punctuation, kana, hanzi
           (cp >= 0xF900 && cp <= 0xFAFF) ||  // compatibility ideographs
           (cp >= 0xFE30 && cp <= 0xFE4F) ||  // vertical forms
           (cp >= 0xFF00 && cp <= 0xFFEF) ||  // full-width forms
           (cp >= 0x20000 && cp <= 0x3FFFF);  // rare hanzi
  }
  void FeedUtf8(unsigned char c) {
    if (!utf8_ok_) return;
    if (need_) {
      if (c < lo_ || c > hi_) {
        utf8_ok_ = false;
        return;
      }
      lo_ = 0x80, hi_ = 0xBF;
      cp_ = (cp_ << 6) | (c & 0x3F);
      if (--need_ == 0) {
        if (!Usual(cp_)) odd_ = true;
        if (cp_ >= 0x800 && Usual(cp_)) telling_ = true;
      }
      return;
    }
    if (c < 0x80) return;
    high_ = true;
    if (c >= 0xC2 && c <= 0xDF) {
      need_ = 1, cp_ = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need_ = 2, cp_ = c & 0x0F;
      if (c == 0xE0) lo_ = 0xA0;  // no overlong forms
      if (c == 0xED) hi_ = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need_ = 3, cp_ = c & 0x07;
      if (c == 0xF0) lo_ = 0x90;
      if (c == 0xF4) hi_ = 0x8F;
    } else {
      utf8_ok_ = false;
    }
  }
  void FeedGbk(unsigned char c) {
    if (!gbk_ok_) return;
    if (lead_) {
      if (c < 0x40 || c == 0x7F || c == 0xFF) {
        gbk_ok_ = false;
        return;
      }
      // Common: GB 2312's symbol rows A1..A9 and level-1 hanzi B0..D7.
      const bool common =
          c >= 0xA1 && ((lead_ >= 0xA1 && lead_ <= 0xA9) || (lead_ >= 0xB0 && lead_ <= 0xD7));
      if (!common) gbk_unusual_ = true;
      lead_ = 0;
    } else if (c >= 0x81 && c <= 0xFE) {
      lead_ = c;
    } else if (c == 0x80 || c == 0xFF) {
      gbk_ok_ = false;
    }
  }

  bool utf8_ok_ = true, high_ = false, odd_ = false, telling_ = false;
  int need_ = 0;
  unsigned char lo_ = 0x80, hi_ = 0xBF;
  uint32_t cp_ = 0;
  bool gbk_ok_ = true, gbk_unusual_ = false;
  unsigned char lead_ = 0;
};

// Whether a UTF-16 text is little-endian; the BOM says which.
enum class SourceEncoding { kGbk, kUtf8, kUtf16Le, kUtf16Be };

// UTF-16 without a byte-order mark: the half of each pair that ASCII
// leaves zero says the byte order; little-endian when nothing tells.
SourceEncoding Utf16Order(std::string_view head) {
  size_t even = 0, odd = 0;
  for (size_t i = 0; i + 1 < head.size(); i += 2) {
    even += head[i] == '\0';
    odd += head[i + 1] == '\0';
  }
  return even > odd ? SourceEncoding::kUtf16Be : SourceEncoding::kUtf16Le;
}

// The source's encoding and the length of its byte-order mark. Chosen by
// the user, or else: a byte-order mark says it; without one the text is
// GBK unless EncodingEvidence finds it UTF-8. UTF-8 is checked through the
// whole text (it fails within the first characters of a GBK one); GBK
// only up to where UTF-8 failed, since checking all of a GBK file would
// cost as much as the import itself, and junk shows in its first megabyte.
Result<std::pair<SourceEncoding, size_t>> DetectEncoding(const std::string& path,
                                                         ImportEncoding chosen) {
  auto source = SourceReader::Open(path);
  MIRETH_RETURN_IF_ERROR(source);
  std::string piece;
  auto more = source->Read(&piece);
  MIRETH_RETURN_IF_ERROR(more);
  std::string_view head = piece;
  const bool bom8 = head.substr(0, 3) == "\xEF\xBB\xBF";
  const bool bom16le = head.substr(0, 2) == "\xFF\xFE", bom16be = head.substr(0, 2) == "\xFE\xFF";
  switch (chosen) {
    case ImportEncoding::kGbk:
      return std::make_pair(SourceEncoding::kGbk, size_t{0});
    case ImportEncoding::kUtf8:
      return std::make_pair(SourceEncoding::kUtf8, size_t{bom8 ? 3u : 0u});
    case ImportEncoding::kUtf16:
      if (bom16le) return std::make_pair(SourceEncoding::kUtf16Le, size_t{2});
      if (bom16be) return std::make_pair(SourceEncoding::kUtf16Be, size_t{2});
      return std::make_pair(Utf16Order(head), size_t{0});
    case ImportEncoding::kAuto:
      break;
  }
  if (bom8) return std::make_pair(SourceEncoding::kUtf8, size_t{3});
  if (bom16le) return std::make_pair(SourceEncoding::kUtf16Le, size_t{2});
  if (bom16be) return std::make_pair(SourceEncoding::kUtf16Be, size_t{2});
  EncodingEvidence evidence;
  while (*more) {
    std::string_view text = piece;
    const size_t nul = text.find('\0');
    text = text.substr(0, nul);
    evidence.Feed(text);
    if (nul != std::string_view::npos || evidence.utf8_failed()) break;
    piece.clear();
    more = source->Read(&piece);
    MIRETH_RETURN_IF_ERROR(more);
  }
  switch (evidence.Verdict()) {
    case ImportEncoding::kUtf8:
      return std::make_pair(SourceEncoding::kUtf8, size_t{0});
    case ImportEncoding::kGbk:
      return std::make_pair(SourceEncoding::kGbk, size_t{0});
    default:
      return Status::Corruption(path + ": neither GBK nor UTF-8 text");
  }
}

// Turns the source's pieces into GBK. A character GBK cannot write (or a
// broken sequence) becomes kUnwritable; a sequence cut by the end of a piece
// waits for the next.
class Decoder {
 public:
  Decoder(SourceEncoding enc, size_t bom) : enc_(enc), skip_(bom) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;
  bool passthrough() const { return enc_ == SourceEncoding::kGbk && skip_ == 0; }

  Status Decode(std::string_view raw, bool last, std::string* out) {
    const size_t skip = std::min(skip_, raw.size());
    raw.remove_prefix(skip);
    skip_ -= skip;
    if (enc_ == SourceEncoding::kGbk) {
      out->append(raw);
      return Status::Ok();
    }
    // Each character is converted by the converter's own answer for it,
    // asked once: a character GBK lacks costs no more than one it has.
    carry_.append(raw);
    const char* p = carry_.data();
    size_t left = carry_.size();
    char g[2];
    while (left > 0) {
      if (enc_ == SourceEncoding::kUtf8 && static_cast<unsigned char>(*p) < 0x80) {
        size_t run = 1;
        while (run < left && static_cast<unsigned char>(p[run]) < 0x80) ++run;
        out->append(p, run);
        p += run;
        left -= run;
        continue;
      }
      char32_t cp;
      size_t n = Character(p, left, &cp);
      if (n == 0) {
        if (!last && CutAtEnd(p, left)) break;  // the rest comes with the next piece
        // A broken sequence: one "?".
        out->push_back(kUnwritable);
        out->push_back('?');
        n = BadLength(p, left);
      } else if (const size_t k = glyph::GbkOf(cp, g); k != 0) {
        out->append(g, k);
      } else {
        // A character GBK lacks: its glyph code.
        out->push_back(kUnwritable);
        glyph::AppendCode(cp, out);
      }
      p += n;
      left -= n;
    }
    carry_.erase(0, carry_.size() - left);
    return Status::Ok();
  }

 private:
  // The whole character at p, or 0 for a broken sequence.
  size_t Character(const char* p, size_t left, char32_t* cp) const {
    if (enc_ == SourceEncoding::kUtf8) return glyph::DecodeUtf8(p, left, cp);
    if (left < 2) return 0;
    const bool le = enc_ == SourceEncoding::kUtf16Le;
    auto unit = [&](size_t at) {
      const auto a = static_cast<unsigned char>(p[at]), b = static_cast<unsigned char>(p[at + 1]);
      return le ? uint32_t{a} | uint32_t{b} << 8 : uint32_t{a} << 8 | uint32_t{b};
    };
    const uint32_t u = unit(0);
    if (u < 0xD800 || u > 0xDFFF) {
      *cp = u;
      return 2;
    }
    if (u > 0xDBFF || left < 4) return 0;
    const uint32_t lo = unit(2);
    if (lo < 0xDC00 || lo > 0xDFFF) return 0;
    *cp = 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00);
    return 4;
  }
  // Whether p holds the start of one character cut by the end of the
  // piece.
  bool CutAtEnd(const char* p, size_t left) const {
    if (enc_ == SourceEncoding::kUtf8) {
      const auto b = static_cast<unsigned char>(p[0]);
      const size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      if (want <= left || b < 0xC2 || b > 0xF4) return false;
      for (size_t i = 1; i < left; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return false;
      return true;
    }
    if (left < 2) return true;
    const auto hi = static_cast<unsigned char>(enc_ == SourceEncoding::kUtf16Le ? p[1] : p[0]);
    return left < 4 && hi >= 0xD8 && hi <= 0xDB;
  }
  size_t BadLength(const char* p, size_t left) const {
    const auto b = static_cast<unsigned char>(p[0]);
    if (enc_ == SourceEncoding::kUtf8) {
      size_t want = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
      size_t n = 1;
      while (n < want && n < left && (static_cast<unsigned char>(p[n]) & 0xC0) == 0x80) ++n;
      return n;
    }
    if (left < 2) return left;
    const auto hi = static_cast<unsigned char>(enc_ == SourceEncoding::kUtf16Le ? p[1] : p[0]);
    const auto hi2 =
        left >= 4 ? static_cast<unsigned char>(enc_ == SourceEncoding::kUtf16Le ? p[3] : p[2]) : 0;
    // A surrogate pair is one character.
    if (hi >= 0xD8 && hi <= 0xDB && hi2 >= 0xDC && hi2 <= 0xDF) return 4;
    return 2;
  }

  SourceEncoding enc_;
  size_t skip_;  // bytes of the byte-order mark still to drop
  std::string carry_;
};

// Walks the source block by block, holding one block (and at most a piece
// more) in memory. Same reading as TaggedTextReader: the text ends at its
// first NUL, and each block ends at the next "<#BLOCK>".
class BlockStream {
 public:
  BlockStream(SourceReader& source, Decoder& decoder) : source_(source), decoder_(decoder) {}

  // The next entry, trimmed; false at the end of the import, with status
  // set when the source could not be read.
  bool Next(TaggedEntry* entry, Status* status) {
    if (done_) return false;
    if (!started_) {
      started_ = true;
      size_t from = 0;
      size_t first;
      while ((first = buf_.find(kTagBlock, from)) == std::string::npos) {
        if (eof_) return Finish();
        // Text before the first tag is never read: keep only what could be
        // the start of a tag cut by the end of the piece.
        const size_t keep = std::min(buf_.size(), kTagBlock.size() - 1);
        base_ += buf_.size() - keep;
        buf_.erase(0, buf_.size() - keep);
        from = 0;
        if (!Fill(status)) return Finish();
      }
      cur_ = first;
    }
    size_t from = cur_ + kTagBlock.size(), end;
    while ((end = buf_.find(kTagBlock, from)) == std::string::npos) {
      if (eof_) return Finish();
      Compact();
      // A tag may straddle the old end of the buffer.
      from =
          std::max(cur_ + kTagBlock.size(),
                   buf_.size() < kTagBlock.size() ? size_t{0} : buf_.size() - kTagBlock.size() + 1);
      if (!Fill(status)) return Finish();
    }
    const size_t body = cur_ + kTagBlock.size();
    std::string_view text = std::string_view(buf_).substr(body, end - body);
    cur_ = end;
    if (text.empty()) return Finish();
    unwritable_ = false;
    kept_ = 0;
    if (!decoder_.passthrough() && text.find(kUnwritable) != std::string_view::npos) {
      marked_.clear();
      for (size_t i = 0;;) {
        const size_t m = text.find(kUnwritable, i);
        marked_.append(text.substr(i, m == std::string_view::npos ? m : m - i));
        if (m == std::string_view::npos) break;
        if (m + 1 < text.size() && text[m + 1] == '[') {
          ++kept_;
        } else {
          unwritable_ = true;
        }
        i = m + 1;
      }
      text = marked_;
    }
    TaggedEntry raw = ParseBlockBody(text);
    entry->title = TrimTrailingBreaks(raw.title);
    entry->term = TrimTrailingBreaks(raw.term);
    entry->content = TrimTrailingBreaks(raw.content);
    return true;
  }
  // Source offset of the "<#BLOCK>" the walk stands on (for a converted
  // text, how far the source has been read).
  int64_t position() const {
    return decoder_.passthrough() ? static_cast<int64_t>(base_ + cur_) : source_.consumed();
  }
  // Whether the last entry held broken sequences (now "?").
  bool unwritable() const { return unwritable_; }
  // How many characters of the last entry GBK cannot write (now codes).
  int32_t kept() const { return kept_; }

 private:
  bool Finish() {
    done_ = true;
    return false;
  }
  // Drops what lies before the current block.
  void Compact() {
    buf_.erase(0, cur_);
    base_ += cur_;
    cur_ = 0;
  }
  bool Fill(Status* status) {
    const size_t had = buf_.size();
    Result<bool> more = false;
    if (decoder_.passthrough()) {
      more = source_.Read(&buf_);
    } else {
      raw_.clear();
      more = source_.Read(&raw_);
      if (more.ok()) {
        Status s = decoder_.Decode(raw_, !*more, &buf_);
        if (!s.ok()) more = s;
      }
    }
    if (!more.ok()) {
      *status = more.status();
      return false;
    }
    if (!*more) eof_ = true;
    const size_t nul = buf_.find('\0', had);
    if (nul != std::string::npos) {
      buf_.resize(nul);
      eof_ = true;
    }
    return true;
  }

  SourceReader& source_;
  Decoder& decoder_;
  std::string buf_, raw_, marked_;
  bool unwritable_ = false;
  int32_t kept_ = 0;
  uint64_t base_ = 0;  // source offset of buf_[0]
  size_t cur_ = 0;     // the current "<#BLOCK>" in buf_
  bool started_ = false, eof_ = false, done_ = false;
};

void AppendEntries(DictWriter& writer, BlockStream& blocks, const ImportProgressFn& progress,
                   const PumpFn& pump, int64_t max, ImportResult& result) {
  TaggedEntry entry;
  std::string content;  // reused: a bilingual content needs its header line
  while (true) {
    if (pump) pump();
    Status read;
    if (!blocks.Next(&entry, &read)) {
      if (!read.ok()) {
        result.failed_at = ImportStep::kSourceChanged;
        result.status = read;
      }
      return;
    }
    if (progress) progress(blocks.position(), max);

    Status st;
    int records = 1;
    if (!entry.term.empty()) {
      content.assign(entry.title);
      content += " == ";
      content += entry.term;
      content += "\r\n";
      content += entry.content;
      st = writer.AppendPair(entry.title, entry.term, content);
      records = 2;
    } else {
      st = writer.AppendEntry(entry.title, entry.content);
    }
    if (st.ok()) {
      ++result.entries_added;
      result.records_added += records;
      result.kept += blocks.kept();
      if (blocks.unwritable() && result.unwritable++ == 0)
        result.first_unwritable_title.assign(entry.title);
      continue;
    }
    if (st.code() == Code::kTooLong) {
      // A 16-bit length cannot describe it; leave this one out, keep going.
      if (result.skipped++ == 0) result.first_skipped_title.assign(entry.title);
      continue;
    }
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = st;
    return;
  }
}

}  // namespace

ImportEncoding GuessEncoding(std::string_view text) {
  EncodingEvidence evidence;
  evidence.Feed(text.substr(0, text.find('\0')));
  return evidence.Verdict();
}

ImportResult ImportTaggedText(Fzd& dict, const std::string& source_path,
                              const ImportProgressFn& progress, const PumpFn& pump,
                              ImportEncoding encoding_choice) {
  ImportResult result;
  Result<SourceReader> source = SourceReader::Open(source_path);
  if (!source.ok() || source->size() == 0) {
    result.failed_at = ImportStep::kReadSource;
    result.status = source.ok() ? Status::InvalidArgument("source is empty: " + source_path)
                                : Status(source.status().code(),
                                         "cannot read the source " + source.status().message());
    return result;
  }
  auto encoding = DetectEncoding(source_path, encoding_choice);
  if (!encoding.ok()) {
    result.failed_at = encoding.status().code() == Code::kCorruption ? ImportStep::kSourceNotText
                                                                     : ImportStep::kReadSource;
    result.status = encoding.status();
    return result;
  }
  result.source_encoding = encoding->first == SourceEncoding::kGbk    ? "GBK"
                           : encoding->first == SourceEncoding::kUtf8 ? "UTF-8"
                                                                      : "UTF-16";
  const int64_t max = static_cast<int64_t>(source->size());
  if (progress) progress(0, max);

  if (!dict.Refusal().ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = dict.Refusal();
    return result;
  }
  dict.CloseFiles();
  Result<DictWriter> writer =
      DictWriter::Open(dict.Index_FileName, dict.Title_FileName, dict.Nr_FileName);
  if (!writer.ok()) {
    result.failed_at = ImportStep::kWriteDictionary;
    result.status = {writer.status().code(),
                     "cannot append to the dictionary: " + writer.status().message()};
    // Nothing was written: the dictionary opens as it was, and its
    // OpenStatus says why if it does not.
    (void)dict.OpenFiles();
    return result;
  }

  {
    DictWriter w = std::move(writer.value());
    Decoder decoder(encoding->first, encoding->second);
    BlockStream blocks(*source, decoder);
    AppendEntries(w, blocks, progress, pump, max, result);
    Status flushed = w.Flush();
    if (!flushed.ok()) {
      result.failed_at = ImportStep::kWriteDictionary;
      result.status = flushed;
    }
  }                        // the three files are closed before the dictionary reads them again
  (void)dict.OpenFiles();  // kept in OpenStatus
  return result;
}

}  // namespace mireth
