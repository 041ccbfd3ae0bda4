/*
 * Tests the StarDict reader, importer and exporter. WriteSd builds StarDict files byte by byte,
 * separately from the exporter. The parsers for .ifo, .idx, .syn, dictzip data, field text,
 * article fields and headword order are checked on hand-made inputs, each fault by its message.
 * The import tests write into empty dictionaries and check titles, contents, counts, skipped
 * entries, continuation into a numbered dictionary, a write limit and a killed process. The export
 * tests read their output back with the same parsers and compare it with the tagged-text source.
 */
#include "userdict/stardict.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <map>

#include "userdict/create.h"
#include "userdict/import.h"
#include "userdict/stardict_export.h"
#include "userdict/stardict_import.h"
#include "userdict/userdict_test_util.h"

// The non-fatal counterpart of ASSERT_OK: ToStatus accepts the status it is given, and the message
// is printed on failure. do/while(0) makes the macro a single statement.
#define EXPECT_OK(expr)                                           \
  do {                                                            \
    const ::mireth::Status expect_ok_ = ::mireth::ToStatus(expr); \
    EXPECT_TRUE(expect_ok_.ok()) << expect_ok_.message();         \
  } while (0)

namespace mireth {
namespace {

using testutil::G;
using testutil::Slurp;
using testutil::TempDir;

// A StarDict dictionary written here byte by byte, apart from the
// exporter, so the reader is not judged by its own counterpart.
struct Word {
  // data is written to .dict as given, so with no sametypesequence it must carry its own type
  // bytes.
  std::string word, data;  // data: the article's bytes as stored
};
struct SdFiles {
  std::vector<Word> words;
  // Each pair holds a synonym and the index of its headword in words.
  std::vector<std::pair<std::string, uint32_t>> syns;
  std::string sametypesequence = "m";
  bool gzip = false;  // .dict.dz as one plain gzip stream
  // Extra lines appended to the .ifo as given.
  std::string extra_ifo;
};

// Appends v big-endian, the byte order the .idx and .syn records are parsed in: 5 becomes 00 00 00
// 05.
void Be32(std::string& s, uint32_t v) {
  for (int sh : {24, 16, 8, 0}) s += static_cast<char>(v >> sh);
}

std::string Gzip(const std::string& data) {
  z_stream zs{};
  // 16 + MAX_WBITS asks zlib for a gzip wrapper, so the .dict.dz is one stream with no chunk
  // table, and the reader must handle a plain gzip file.
  deflateInit2(&zs, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&zs, data.size()) + 64, '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  // A single Z_FINISH call is enough, because the buffer is deflateBound plus slack.
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// Each offset is the running size of dict, so articles are stored back to back in word order.
// wordcount and idxfilesize are taken from the records just built.
std::string WriteSd(const std::string& base, const SdFiles& f) {
  std::string idx, dict, syn;
  for (const Word& w : f.words) {
    idx += w.word;
    idx += '\0';
    Be32(idx, static_cast<uint32_t>(dict.size()));
    Be32(idx, static_cast<uint32_t>(w.data.size()));
    dict += w.data;
  }
  for (const auto& [w, i] : f.syns) {
    syn += w;
    syn += '\0';
    Be32(syn, i);
  }
  std::string ifo =
      "StarDict's dict ifo file\nversion=2.4.2\nwordcount=" + std::to_string(f.words.size()) +
      "\nidxfilesize=" + std::to_string(idx.size()) + "\nbookname=test\n";
  // An empty sequence leaves the key out, so each field of the data then starts with its own type
  // byte.
  if (!f.sametypesequence.empty()) ifo += "sametypesequence=" + f.sametypesequence + "\n";
  if (!f.syns.empty()) ifo += "synwordcount=" + std::to_string(f.syns.size()) + "\n";
  ifo += f.extra_ifo;
  EXPECT_TRUE(WriteFileAtomic(base + ".ifo", ifo).ok());
  EXPECT_TRUE(WriteFileAtomic(base + ".idx", idx).ok());
  // A .syn file and synwordcount appear only when there are synonyms.
  if (!syn.empty()) {
    EXPECT_TRUE(WriteFileAtomic(base + ".syn", syn).ok());
  }
  if (f.gzip) {
    EXPECT_TRUE(WriteFileAtomic(base + ".dict.dz", Gzip(dict)).ok());
  } else {
    EXPECT_TRUE(WriteFileAtomic(base + ".dict", dict).ok());
  }
  return base + ".ifo";
}

// Title and content pairs in record order, as stored (GBK).
std::vector<std::pair<std::string, std::string>> Entries(Fzd& d) {
  std::vector<std::pair<std::string, std::string>> out;
  for (int32_t i = 0; i < d.Count(); ++i) out.emplace_back(d.GetTitle(i), d.GetContent(i));
  return out;
}

// --- reading -----------------------------------------------------------

TEST(StarDictReadTest, IfoKeysAndVersions) {
  // The spaces around the bookname are trimmed, and version 3.0.0 allows idxoffsetbits=64.
  auto a = ParseStarDictIfo(
      "StarDict's dict ifo file\nversion=3.0.0\nbookname= 佛学 \nwordcount=2\n"
      "idxfilesize=30\nidxoffsetbits=64\nsametypesequence=tm\n",
      "x.ifo");
  ASSERT_OK(a.status());
  EXPECT_EQ(a->bookname, "佛学");
  EXPECT_EQ(a->wordcount, 2u);
  EXPECT_EQ(a->idxfilesize, 30u);
  EXPECT_EQ(a->idxoffsetbits, 64);
  EXPECT_EQ(a->sametypesequence, "tm");
}

// Each header must be refused with a message that names both the file and its fault.
TEST(StarDictReadTest, BadHeadersNameTheFileAndTheFault) {
  const std::string head = "StarDict's dict ifo file\n";
  const struct {
    std::string text, fault;
  } cases[] = {
      {head + "version=2.4.2\nbookname=\xB7\xF0\nwordcount=1\nidxfilesize=9\n", "not UTF-8"},
      {"Some other file\nversion=2.4.2\n", "not a StarDict .ifo"},
      {head + "version=2.5.0\nwordcount=1\nidxfilesize=9\n", "unsupported version"},
      {head + "version=2.4.2\nidxfilesize=9\n", "no wordcount"},
      {head + "version=2.4.2\nwordcount=x1\nidxfilesize=9\n", "wordcount is not a number"},
      {head + "version=3.0.0\nwordcount=1\nidxfilesize=9\nidxoffsetbits=16\n", "32 or 64"},
      {"", "empty"},
  };
  for (const auto& c : cases) {
    auto r = ParseStarDictIfo(c.text, "dir/x.ifo");
    ASSERT_FALSE(r.ok()) << c.fault;
    EXPECT_NE(r.status().message().find("dir/x.ifo"), std::string::npos) << r.status().message();
    EXPECT_NE(r.status().message().find(c.fault), std::string::npos) << r.status().message();
  }
}

// An .idx record is the word, a NUL, then 32-bit offset and size; the second word here starts at 5
// and runs for 7 bytes.
TEST(StarDictReadTest, IdxAndSynRecordsAndTheirFaults) {
  std::string idx;
  idx += std::string("a\0", 2);
  Be32(idx, 0);
  Be32(idx, 5);
  idx += std::string("\xE4\xBD\x9B\0", 4);
  Be32(idx, 5);
  Be32(idx, 7);
  StarDictInfo info;
  info.wordcount = 2;
  info.idxfilesize = idx.size();
  auto words = ParseStarDictIdx(idx, info, "x.idx");
  ASSERT_OK(words.status());
  ASSERT_EQ(words->size(), 2u);
  EXPECT_EQ((*words)[1].word, "佛");
  EXPECT_EQ((*words)[1].offset, 5u);
  EXPECT_EQ((*words)[1].size, 7u);

  // 64-bit offsets.
  std::string idx64 = std::string("b\0", 2);
  // With 64-bit offsets the offset takes two 32-bit halves, high first: 1 and 2 give 2^32 + 2, and
  // the size stays 32-bit.
  Be32(idx64, 1);
  Be32(idx64, 2);
  Be32(idx64, 3);
  StarDictInfo info64 = info;
  info64.wordcount = 1;
  info64.idxfilesize = idx64.size();
  info64.idxoffsetbits = 64;
  auto w64 = ParseStarDictIdx(idx64, info64, "x.idx");
  ASSERT_OK(w64.status());
  EXPECT_EQ((*w64)[0].offset, (uint64_t{1} << 32) | 2);
  EXPECT_EQ((*w64)[0].size, 3u);

  // In turn: fewer records than wordcount, a record cut inside its numbers, and trailing bytes
  // with no NUL.
  const struct {
    std::string data;
    uint32_t count;
    std::string fault;
  } bad[] = {
      {idx, 3, "wordcount=3"},
      {idx.substr(0, idx.size() - 3), 2, "truncated"},
      {idx + "zzz", 2, "no NUL"},
  };
  for (const auto& c : bad) {
    StarDictInfo i2 = info;
    i2.wordcount = c.count;
    i2.idxfilesize = c.data.size();
    auto r = ParseStarDictIdx(c.data, i2, "x.idx");
    ASSERT_FALSE(r.ok()) << c.fault;
    EXPECT_NE(r.status().message().find(c.fault), std::string::npos) << r.status().message();
  }
  // idxfilesize must equal the bytes given.
  StarDictInfo wrong_size = info;
  wrong_size.idxfilesize = 99;
  auto r = ParseStarDictIdx(idx, wrong_size, "x.idx");
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.status().message().find("idxfilesize=99"), std::string::npos);

  // A .syn record is the word, a NUL and a 32-bit headword index. Index 1 is accepted with
  // wordcount 2; index 2 is refused, and so is a record cut to 4 bytes.
  std::string syn = std::string("s\0", 2);
  Be32(syn, 1);
  auto syns = ParseStarDictSyn(syn, info, "x.syn");
  ASSERT_OK(syns.status());
  EXPECT_EQ((*syns)[0].index, 1u);
  std::string far = std::string("s\0", 2);
  Be32(far, 2);
  EXPECT_FALSE(ParseStarDictSyn(far, info, "x.syn").ok());
  EXPECT_FALSE(ParseStarDictSyn(syn.substr(0, 4), info, "x.syn").ok());
}

TEST(StarDictReadTest, DictzipReadsAcrossChunksAndNamesACorruptOne) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "line " + std::to_string(i * 7919) + "\n";
  auto dz = DictzipCompress(text);
  ASSERT_OK(dz.status());
  auto d = StarDictData::FromBytes(*dz, "x.dict.dz");
  ASSERT_OK(d.status());
  EXPECT_EQ(d->size(), text.size());
  std::string got;
  // Reads at several places and a read of the whole text must match the text; a read running 5
  // bytes past the end fails.
  for (uint64_t at : {uint64_t{0}, uint64_t{58310}, uint64_t{116000}, text.size() - 10}) {
    ASSERT_OK(d->Read(at, 10, &got));
    EXPECT_EQ(got, text.substr(at, 10)) << at;
  }
  ASSERT_OK(d->Read(0, static_cast<uint32_t>(text.size()), &got));
  EXPECT_EQ(got, text);
  EXPECT_FALSE(d->Read(text.size() - 5, 10, &got).ok());

  // Readers inflate chunk after chunk with one stream: no chunk may hold
  // the stream's end, or every later read through that stream fails.
  const size_t table = 12 + 10 + 2 * 4;
  size_t at = table;
  for (int k = 0; k < 4; ++k) {
    const size_t len = static_cast<unsigned char>((*dz)[22 + 2 * k]) |
                       (static_cast<unsigned char>((*dz)[23 + 2 * k]) << 8);
    z_stream zs{};
    // Each chunk is inflated raw on its own; Z_SYNC_FLUSH must return Z_OK, since Z_STREAM_END
    // would mean the chunk ends the stream.
    ASSERT_EQ(inflateInit2(&zs, -MAX_WBITS), Z_OK);
    std::string out(70000, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(dz->data() + at);
    zs.avail_in = static_cast<uInt>(len);
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&zs, Z_SYNC_FLUSH), Z_OK) << "chunk " << k + 1;
    inflateEnd(&zs);
    at += len;
  }

  // Empty input still gives a file the reader opens, with size 0.
  auto empty = DictzipCompress("");
  ASSERT_OK(empty.status());
  auto e = StarDictData::FromBytes(*empty, "e.dict.dz");
  ASSERT_OK(e.status());
  EXPECT_EQ(e->size(), 0u);

  // A byte of the second chunk's deflated data turned over.
  std::string bad = *dz;
  const size_t header = 12 + 10 + 2 * 4;  // 4 chunks
  const unsigned first =
      static_cast<unsigned char>(bad[22]) | (static_cast<unsigned char>(bad[23]) << 8);
  // The flipped bytes start 100 bytes into the second chunk, so a read at 0 still succeeds and a
  // read at 60000 must name chunk 2.
  for (size_t k = 0; k < 40; ++k) bad[header + first + 100 + k] ^= 0x5A;
  auto c = StarDictData::FromBytes(bad, "x.dict.dz");
  ASSERT_OK(c.status());
  EXPECT_OK(c->Read(0, 100, &got));
  Status s = c->Read(60000, 100, &got);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.message().find("chunk 2 of 4 is corrupt"), std::string::npos) << s.message();

  // A trailer size that the chunk table cannot hold.
  std::string cut = *dz;
  // The last byte is the top byte of gzip's little-endian uncompressed size; 0x40 claims at least
  // 1 GiB, more than four chunks can hold.
  cut[cut.size() - 1] = '\x40';
  EXPECT_FALSE(StarDictData::FromBytes(cut, "x.dict.dz").ok());
}

TEST(StarDictReadTest, FieldTextKeepsBreaksDropsTagsAndMakesJumpsAndPictures) {
  // Only "a.png" resolves, so the img for "gone.png" must vanish from the text.
  auto pic = [](std::string_view src) -> std::optional<std::string> {
    if (src == "a.png") return std::string("a.png");
    return std::nullopt;
  };
  const struct {
    char type;
    std::string in, out;
  } cases[] = {
      {'m', "one\ntwo\r\nthree\n\n", "one\r\ntwo\r\nthree"},
      {'h', "<b>x</b> &lt;y&gt; &amp;&#20315;&#x4F5B;<br>z", "x <y> &佛佛\r\nz"},
      {'h', "<p>one</p><p>two</p>", "one\r\n\r\ntwo"},
      {'h', "a\nb", "a b"},
      {'h', "see <a href=\"bword://佛陀\">佛陀</a>.", "see <SEEALSO>佛陀</SEEALSO>."},
      {'h', "<a href='bword://x'>other</a>", "other<SEEALSO>x</SEEALSO>"},
      {'h', "<a href=\"http://x\">web</a>", "web"},
      {'h', "<img src=\"a.png\">after<img src=\"gone.png\">", "<PIC>a.png</PIC>after"},
      {'h', "&bogus; & <script>x<y</script>ok", "&bogus; & ok"},
      {'x', "<k>word</k>\n<def>see <kref>other</kref></def>",
       "word\r\n\r\nsee <SEEALSO>other</SEEALSO>"},
      {'g', "<span foreground=\"red\">red</span>\nnext", "red\r\nnext"},
      {'h', "<b>unclosed", "unclosed"},
      {'h', "a < b", "a < b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(StarDictFieldText(c.type, c.in, pic), c.out) << c.type << " " << c.in;
}

TEST(StarDictReadTest, ArticleFieldsWithAndWithoutTypeSequence) {
  // Without a sequence: a type byte before each field; upper-case types
  // carry a size and are skipped.
  std::string data = std::string("mone\0", 5) + "W";
  // An upper-case field has a 4-byte size and is counted in skipped_fields; here 'W' covers "abc".
  Be32(data, 3);
  data += "abc";
  data += std::string("ttwo\0", 5);
  StarDictArticle a = StarDictArticleText(data, "", nullptr);
  EXPECT_FALSE(a.bad);
  EXPECT_EQ(a.text, "one\r\ntwo");
  EXPECT_EQ(a.skipped_fields, 1);
  // With one: the last field runs to the end without NUL or size.
  StarDictArticle b = StarDictArticleText(std::string("ph\0body", 7), "tm", nullptr);
  EXPECT_EQ(b.text, "ph\r\nbody");
  std::string cut = "W";
  // A size of 100 with no bytes after it marks the article bad.
  Be32(cut, 100);
  EXPECT_TRUE(StarDictArticleText(cut, "", nullptr).bad);
  EXPECT_TRUE(StarDictArticleText("m\xFF\xFE", "", nullptr).bad);
}

TEST(StarDictReadTest, CompareIsAsciiCaseFirstThenBytes) {
  // Case is ignored first; "ABC" and "abc" then differ by bytes. Bytes of 0x80 and above sort
  // after ASCII.
  EXPECT_LT(StarDictCompare("Apple", "banana"), 0);
  EXPECT_LT(StarDictCompare("ABC", "abc"), 0);
  EXPECT_GT(StarDictCompare("abc", "ABC"), 0);
  EXPECT_LT(StarDictCompare("ab", "abc"), 0);
  EXPECT_LT(StarDictCompare("z", "\xE4\xBD\x9B"), 0);
  EXPECT_EQ(StarDictCompare("x", "x"), 0);
}

// --- import ------------------------------------------------------------

TEST(StarDictImportTest, HeadwordsSynonymsCodesAndLongEntries) {
  TempDir dir;
  auto dict = testutil::EmptyDict(dir);
  SdFiles f;
  // 𠀀 is outside GBK, so its entry is coded. The 70000-byte article is over the 65535-byte limit
  // and is skipped. Both synonyms attach to word 0, which gives 3 headwords plus 2 synonyms as 5
  // records.
  f.words = {{"佛陀", "覺者\n釋迦牟尼"},
             {"𠀀字", "a rare one: 𠀀"},
             {"long", std::string(70000, 'x')},
             {"ABC", "letters"}};
  f.syns = {{"Buddha", 0}, {"覺者", 0}};
  const std::string ifo = WriteSd(dir / "sd", f);

  int64_t last_max = -1;
  StarDictImportResult r =
      ImportStarDict(nullptr, *dict, ifo, [&](int64_t, int64_t max) { last_max = max; });
  ASSERT_OK(r.status);
  EXPECT_EQ(last_max, 4);
  EXPECT_EQ(r.entries_added, 3);
  EXPECT_EQ(r.records_added, 5);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.first_skipped_title, "long");
  EXPECT_EQ(r.coded, 1);
  ASSERT_TRUE(dict->Opened());
  const std::vector<std::pair<std::string, std::string>> want = {
      {G("佛陀"), G("覺者\r\n釋迦牟尼")},
      {"Buddha", G("覺者\r\n釋迦牟尼")},
      {G("覺者"), G("覺者\r\n釋迦牟尼")},
      {"[U+20000]" + G("字"), "a rare one: [U+20000]"},
      {"ABC", "letters"}};
  EXPECT_EQ(Entries(*dict), want);
  EXPECT_EQ(dict->Record(0).content_offset, dict->Record(2).content_offset);
  EXPECT_TRUE(testutil::RecordsInsideFiles(dir / "d"));
}

TEST(StarDictImportTest, BadFilesImportNothingAndSayWhy) {
  TempDir dir;
  auto dict = testutil::EmptyDict(dir);
  SdFiles good;
  good.words = {{"a", "one"}, {"b", "two"}};
  const std::string ifo = WriteSd(dir / "sd", good);
  // dat is unused; the cases below spoil files in place.
  const std::string idx = Slurp(dir / "sd.idx"), dat = Slurp(dir / "sd.dict");

  struct Case {
    const char* fault;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"past the end", [&] { ASSERT_TRUE(WriteFileAtomic(dir / "sd.dict", "on").ok()); }},
      {"idxfilesize", [&] { ASSERT_TRUE(WriteFileAtomic(dir / "sd.idx", idx + "x").ok()); }},
      {"sd.dict", [&] { ::unlink((dir / "sd.dict").c_str()); }},
      {"more than the 256 MB",
       [&] { ASSERT_EQ(::truncate((dir / "sd.idx").c_str(), off_t{2} << 30), 0); }},
      {"not a regular file",
       [&] {
         ::unlink((dir / "sd.idx").c_str());
         // A FIFO in place of the index must be refused without blocking on a read.
         ASSERT_EQ(::mkfifo((dir / "sd.idx").c_str(), 0644), 0);
       }},
  };
  for (const Case& c : cases) {
    // Each case starts from fresh files, spoils one, and checks that d.idx was never written.
    WriteSd(dir / "sd", good);
    ::unlink((dir / "sd.idx").c_str());
    WriteSd(dir / "sd", good);
    c.spoil();
    StarDictImportResult r = ImportStarDict(nullptr, *dict, ifo);
    EXPECT_EQ(r.failed_at, ImportStep::kReadSource) << c.fault;
    EXPECT_NE(r.status.message().find(c.fault), std::string::npos) << r.status.message();
    EXPECT_EQ(Slurp(dir / "d.idx"), "") << c.fault;
    ::unlink((dir / "sd.idx").c_str());
  }
  (void)dat;
}

TEST(StarDictImportTest, AFullDictionaryGoesOnInNumberedOnes) {
  TempDir exe;
  Catalogue cat(exe.path());
  CreateResult made = CreateDictionary(cat, "big");
  ASSERT_OK(made.status);
  SdFiles f;
  // This makes the reader inflate one plain gzip stream.
  f.gzip = true;
  // 49999 words, the last with a synonym: it cannot share the first
  // dictionary's last record, so it starts the next one whole.
  for (int i = 0; i < 50001; ++i) f.words.push_back({"w" + std::to_string(i), "t"});
  f.syns = {{"syn", 49999}};
  const std::string ifo = WriteSd(exe / "sd", f);
  StarDictImportResult r = ImportStarDict(&cat, *made.dict, ifo);
  ASSERT_OK(r.status);
  // next_k starts at 2, so the first continuation is named big-2.
  EXPECT_EQ(r.continued_into, std::vector<std::string>{"big-2"});
  EXPECT_EQ(made.dict->Count(), 49999);
  Fzd* next = cat.FindByName("big-2");
  ASSERT_NE(next, nullptr);
  ASSERT_TRUE(next->Opened());
  EXPECT_EQ(next->Count(), 3);
  EXPECT_EQ(next->GetTitle(0), "w49999");
  EXPECT_EQ(next->GetTitle(1), "syn");
  EXPECT_EQ(next->GetTitle(2), "w50000");
}

TEST(StarDictImportTest, AFullDiskLeavesNoRecordOutsideItsData) {
  TempDir dir;
  auto dict = testutil::EmptyDict(dir);
  SdFiles f;
  for (int i = 0; i < 400; ++i)
    f.words.push_back({"t" + std::to_string(i), std::string(10000, 'a')});
  const std::string ifo = WriteSd(dir / "sd", f);
  StarDictImportResult r;
  {
    // About 4 MB of content against a 2.5 MB limit, so a write fails part way. Count() must show
    // some entries but not all, with no record pointing outside the data files.
    testutil::FileSizeLimit limit(2'500'000);
    r = ImportStarDict(nullptr, *dict, ifo);
  }
  EXPECT_EQ(r.failed_at, ImportStep::kWriteDictionary);
  EXPECT_TRUE(testutil::RecordsInsideFiles(dir / "d"));
  EXPECT_GT(dict->Count(), 0);
  EXPECT_LT(dict->Count(), 400);
}

TEST(StarDictImportTest, AKilledImportLeavesADictionaryTheNextImportFills) {
  TempDir dir;
  auto dict = testutil::EmptyDict(dir);
  SdFiles f;
  // Enough text for several of the writer's batches before the kill.
  for (int i = 0; i < 20000; ++i)
    f.words.push_back({"t" + std::to_string(100000 + i), std::string(300, 'x')});
  const std::string ifo = WriteSd(dir / "sd", f);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)ImportStarDict(nullptr, *dict, ifo, [](int64_t pos, int64_t) {
      // SIGKILL ends the child with no flush or cleanup, part way through word 15000.
      if (pos == 15000) ::kill(::getpid(), SIGKILL);
    });
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(testutil::RecordsInsideFiles(dir / "d"));
  (void)dict->OpenFiles();
  const int32_t kept = dict->Count();
  // Progress for word 15000 is reported before that word is written, so at most 15000 entries
  // survive.
  EXPECT_LT(kept, 15001);
  StarDictImportResult r = ImportStarDict(nullptr, *dict, ifo);
  ASSERT_OK(r.status);
  // The second import appends all 20000 after whatever survived, in order.
  ASSERT_EQ(dict->Count(), kept + 20000);
  for (int32_t i = 0; i < 20000; ++i)
    ASSERT_EQ(dict->GetTitle(kept + i), "t" + std::to_string(100000 + i));
  EXPECT_EQ(dict->GetContent(kept + 19999), std::string(300, 'x'));
  EXPECT_TRUE(testutil::RecordsInsideFiles(dir / "d"));
}

// --- export ------------------------------------------------------------

struct Read {
  StarDictInfo info;
  std::map<std::string, std::string> articles;  // word -> data
  std::vector<std::string> order;
  std::vector<std::pair<std::string, std::string>> syns;  // word -> headword
};

Read ReadBack(const std::string& base) {
  Read out;
  auto info = ParseStarDictIfo(Slurp(base + ".ifo"), base);
  EXPECT_OK(info.status());
  out.info = *info;
  const std::string idx = Slurp(base + ".idx");
  auto words = ParseStarDictIdx(idx, out.info, base);
  EXPECT_OK(words.status());
  auto data = StarDictData::Open(base + ".dict.dz");
  EXPECT_OK(data.status());
  for (const auto& w : *words) {
    std::string a;
    EXPECT_OK(data->Read(w.offset, w.size, &a));
    out.articles[std::string(w.word)] = a;
    out.order.emplace_back(w.word);
  }
  if (FileExists(base + ".syn")) {
    const std::string syn = Slurp(base + ".syn");
    auto syns = ParseStarDictSyn(syn, out.info, base);
    EXPECT_OK(syns.status());
    // A synonym's index is turned into its headword through order.
    for (const auto& s : *syns) out.syns.emplace_back(s.word, out.order[s.index]);
  }
  return out;
}

TEST(StarDictExportTest, ArticlesSortedSharedTitlesJoinedPairsAsSynonyms) {
  TempDir dir;
  auto dict = testutil::EmptyDict(dir);
  // Alpha appears twice and must come out as one article; the <#HZ> pair becomes a synonym. The
  // last block has no title. Eight records in all give entries_written 8.
  ASSERT_TRUE(
      WriteFileAtomic(dir / "src.txt",
                      G("<#BLOCK>zeta<#NR>last\r\nline<#BLOCK>Alpha<#NR>one<#BLOCK>beta<#NR>two"
                        "<#BLOCK>Alpha<#NR>three<#BLOCK>item<#HZ>词条<#NR>pair"
                        "<#BLOCK>见<#NR>see <SEEALSO>beta</SEEALSO> & <PIC>p.gif</PIC>"
                        "<#BLOCK>字[U+20000]<#NR>x<#BLOCK><#NR>"))
          .ok());
  ASSERT_OK(ImportTaggedText(*dict, dir / "src.txt").status);
  dict->Dir = dir / "";
  ASSERT_TRUE(MakeDir(dir / "images").ok());
  ASSERT_TRUE(WriteFileAtomic(dir / "images/p.gif", "GIF89a").ok());

  ASSERT_TRUE(MakeDir(dir / "out").ok());
  StarDictExportResult r = ExportStarDict(*dict, dir / "out/sd.ifo");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.entries_written, 8);
  EXPECT_EQ(r.synonyms, 1);
  EXPECT_EQ(r.pictures, 1);
  EXPECT_EQ(Slurp(dir / "out/res/p.gif"), "GIF89a");
  Read back = ReadBack(dir / "out/sd");
  // Sorted by StarDictCompare, ignoring case, and the [U+20000] code comes out as the real
  // character.
  EXPECT_EQ(back.order, (std::vector<std::string>{"Alpha", "beta", "item", "zeta", "字𠀀", "见"}));
  // Each article is stored as type byte m with a NUL-ended field; joined texts are separated by a
  // blank line.
  EXPECT_EQ(back.articles["Alpha"], std::string("mone\n\nthree\0", 12));
  EXPECT_EQ(back.articles["zeta"], std::string("mlast\nline\0", 11));
  EXPECT_EQ(back.articles["item"], std::string("mitem == 词条\npair\0", 21));
  // Markup switches the type to h: SEEALSO becomes a bword link, & is escaped, and PIC becomes an
  // img whose file was copied into res/.
  EXPECT_EQ(back.articles["见"],
            std::string("hsee <a href=\"bword://beta\">beta</a> &amp; <img src=\"p.gif\">\0", 61));
  EXPECT_EQ(back.syns, (std::vector<std::pair<std::string, std::string>>{{"词条", "item"}}));
  EXPECT_EQ(back.info.bookname, "sd");  // the file's name for a dictionary without one

  // Refused onto a file of the dictionary itself: nothing written.
  StarDictExportResult own = ExportStarDict(*dict, dir / "d.ifo");
  EXPECT_EQ(own.failed_at, ExportStep::kTargetIsDictionaryFile);
  // d.idx remains a whole number of records, and no d.dict.dz appears beside it.
  EXPECT_EQ(Slurp(dir / "d.idx").size() % kRecordSize, 0u);
  EXPECT_FALSE(FileExists(dir / "d.dict.dz"));
}

TEST(StarDictExportTest, RoundTripKeepsTitlesAndTexts) {
  TempDir dir;
  auto dict = testutil::EmptyDict(dir);
  ASSERT_TRUE(
      WriteFileAtomic(dir / "src.txt", G("<#BLOCK>阿弥陀<#NR>无量光\r\n\r\n无量寿</P>段"
                                         "<#BLOCK>b<#NR>see <SEEALSO>阿弥陀</SEEALSO> now"
                                         "<#BLOCK>c[U+20000]<#NR>[U+20000] &lt; <#BLOCK>d<#NR>x"
                                         "<#BLOCK>item<#HZ>词条<#NR>pair<#BLOCK><#NR>"))
          .ok());
  ASSERT_OK(ImportTaggedText(*dict, dir / "src.txt").status);
  ASSERT_OK(ExportStarDict(*dict, dir / "sd.ifo").status);
  auto again = testutil::EmptyDict(dir, "e");
  StarDictImportResult r = ImportStarDict(nullptr, *again, dir / "sd.ifo");
  ASSERT_OK(r.status);
  // Titles come back in the StarDict order (already sorted here), each with
  // its text; the pair's term as a record sharing the item's content.
  auto want = Entries(*dict);
  // Records are stable-sorted by their UTF-8 titles, the order the import meets them in the
  // exported .idx.
  std::stable_sort(want.begin(), want.end(), [](const auto& x, const auto& y) {
    return StarDictCompare(*gbk::ToUtf8(x.first), *gbk::ToUtf8(y.first)) < 0;
  });
  auto got = Entries(*again);
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].first, want[i].first) << i;
    EXPECT_EQ(got[i].second, want[i].second) << gbk::ToUtf8Lossy(want[i].first);
  }
}

}  // namespace
}  // namespace mireth
