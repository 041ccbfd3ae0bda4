#include "userdict/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

#include "dict/writer.h"
#include "userdict/userdict_test_util.h"

namespace mireth {
namespace {

using testutil::EmptyDict;
using testutil::FileSizeLimit;
using testutil::G;
using testutil::MakeFiles;
using testutil::Record;
using testutil::RecordsInsideFiles;
using testutil::Slurp;
using testutil::TempDir;
using testutil::WriteFiles;

class ImportTest : public ::testing::Test {
 protected:
  ImportResult Import(Fzd& d, const std::string& source) {
    if (Status s = WriteFileAtomic(dir_ / "src.txt", source); !s.ok()) {
      ADD_FAILURE() << "source not written: " << s.message();
      ImportResult failed;
      failed.status = s;
      return failed;
    }
    return ImportTaggedText(d, dir_ / "src.txt");
  }
  std::string idx() { return Slurp(dir_ / "d.idx"); }
  std::string tit() { return Slurp(dir_ / "d.tit"); }
  std::string nr() { return Slurp(dir_ / "d.nr"); }

  TempDir dir_;
};

const std::string kNul(1, '\0');

TEST_F(ImportTest, HelpTextExampleByteExact) {
  auto d = EmptyDict(dir_);
  ASSERT_FALSE(d->Opened());
  ImportResult r = Import(*d, G("<#BLOCK>词条一<#NR>解释<#BLOCK>词条二<#NR>解释<#BLOCK><#NR>"));
  ASSERT_OK(r.status);
  EXPECT_EQ(r.entries_added, 2);
  EXPECT_EQ(r.records_added, 2);
  EXPECT_EQ(tit(), G("词条一") + kNul + G("词条二") + kNul);
  EXPECT_EQ(nr(), G("解释") + kNul + G("解释") + kNul);
  EXPECT_EQ(idx(), Record(0, 6, 0, 4) + Record(7, 6, 5, 4));
  ASSERT_TRUE(d->Opened());  // re-opened with the new entries
  EXPECT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetTitle(1), G("词条二"));

  // A second import appends: offsets are the file lengths before it.
  r = Import(*d, "<#BLOCK>x<#NR>yz<#BLOCK>");
  EXPECT_EQ(r.entries_added, 1);
  EXPECT_EQ(idx().substr(24), Record(14, 1, 10, 2));
  EXPECT_EQ(d->Count(), 3);
  EXPECT_EQ(d->GetContent(2), "yz");
}

TEST_F(ImportTest, BilingualExampleSharesOneContent) {
  auto d = EmptyDict(dir_);
  ImportResult r = Import(*d, G("<#BLOCK>item<#HZ>词条<#NR><#BLOCK><#NR>"));
  EXPECT_EQ(r.entries_added, 1);
  EXPECT_EQ(r.records_added, 2);
  const std::string header = "item == " + G("词条") + "\r\n";
  EXPECT_EQ(tit(), "item" + kNul + G("词条") + kNul);
  EXPECT_EQ(nr(), header + kNul);
  EXPECT_EQ(idx(), Record(0, 4, 0, 14) + Record(5, 4, 0, 14));
  ASSERT_EQ(d->Count(), 2);
  EXPECT_EQ(d->GetContent(0), header);
  EXPECT_EQ(d->GetContent(1), header);
}

TEST_F(ImportTest, ContentlessAndBlankTermEntries) {
  auto d = EmptyDict(dir_);
  Import(*d, "<#BLOCK>t1<#BLOCK>i<#HZ> \r\n<#NR>c \r\n<#BLOCK>");
  // A block without <#NR> stores an empty content (one NUL); a bilingual
  // block whose term is blank is a plain entry without header line.
  EXPECT_EQ(tit(), "t1" + kNul + "i" + kNul);
  EXPECT_EQ(nr(), kNul + "c" + kNul);
  EXPECT_EQ(idx(), Record(0, 2, 0, 0) + Record(3, 1, 1, 1));
}

TEST_F(ImportTest, NulInSourceEndsTheText) {
  auto d = EmptyDict(dir_);
  ImportResult r = Import(*d, "<#BLOCK>a<#NR>b<#BLOCK>c" + kNul + "<#BLOCK>d<#BLOCK>");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.entries_added, 1);
  EXPECT_EQ(tit(), "a" + kNul);
}

TEST_F(ImportTest, SourceProblemsLeaveTheDictionaryAlone) {
  ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", MakeFiles({{"old", "x"}})));
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  ASSERT_OK(WriteFileAtomic(dir_ / "empty.txt", ""));
  const std::string before = idx() + tit() + nr();
  int progress_calls = 0;
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0644), 0);
  alarm(20);  // a pipe with no writer must not make the import wait
  for (const std::string& path :
       {dir_ / "missing.txt", std::string(), dir_ / "empty.txt", dir_.path(), dir_ / "pipe"}) {
    SCOPED_TRACE(path);
    ImportResult r = ImportTaggedText(d, path, [&](int64_t, int64_t) { ++progress_calls; });
    EXPECT_EQ(r.failed_at, ImportStep::kReadSource);
    EXPECT_FALSE(r.status.ok());
    EXPECT_TRUE(d.Opened());
  }
  alarm(0);
  EXPECT_EQ(progress_calls, 0);  // no progress window for these
  EXPECT_EQ(idx() + tit() + nr(), before);
}

TEST_F(ImportTest, NoBlockPairAddsNothingButCompletes) {
  ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", MakeFiles({{"old", "x"}})));
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  ImportResult r = Import(d, "<#BLOCK>only one block");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.entries_added, 0);
  EXPECT_EQ(d.Count(), 1);
  EXPECT_EQ(idx(), MakeFiles({{"old", "x"}}).idx);
}

TEST_F(ImportTest, IndexNotWritableFailsAndTouchesNothing) {
  auto d = EmptyDict(dir_);
  std::remove((dir_ / "d.idx").c_str());
  ImportResult r = Import(*d, "<#BLOCK>a<#BLOCK>");
  EXPECT_EQ(r.failed_at, ImportStep::kWriteDictionary);
  EXPECT_NE(r.status.message().find(dir_ / "d.idx"), std::string::npos) << r.status.message();
  EXPECT_FALSE(FileExists(dir_ / "d.idx"));
  EXPECT_EQ(tit(), "");
  EXPECT_EQ(nr(), "");
}

TEST_F(ImportTest, RefusedWhileAnotherWriterHoldsTheDictionary) {
  ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", MakeFiles({{"old", "x"}})));
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  auto other = DictWriter::Open(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  ASSERT_TRUE(other.ok());
  const std::string before = idx() + tit() + nr();
  ImportResult r = Import(d, "<#BLOCK>a<#NR>b<#BLOCK>");
  EXPECT_EQ(r.failed_at, ImportStep::kWriteDictionary);
  EXPECT_EQ(r.status.code(), Code::kBusy);
  EXPECT_EQ(idx() + tit() + nr(), before);
  EXPECT_TRUE(d.Opened());
  EXPECT_EQ(d.Count(), 1);
}

// Another program rewrites or cuts the source while it is imported: the
// import notices, keeps what it wrote before and ends with a failure.
TEST_F(ImportTest, SourceChangedWhileImportingEndsTheImport) {
  std::string source;
  for (int i = 0; i < 300; ++i)
    source += "<#BLOCK>t" + std::to_string(i) + "<#NR>" + std::string(10000, 'c');
  source += "<#BLOCK>";
  struct Case {
    const char* what;
    std::function<void(int fd)> change;
  } cases[] = {
      {"cut short", [](int fd) { ASSERT_EQ(ftruncate(fd, 1000), 0); }},
      {"cut to nothing", [](int fd) { ASSERT_EQ(ftruncate(fd, 0), 0); }},
      {"rewritten in place",
       [](int fd) {
         std::string junk(2'000'000, '<');
         ASSERT_EQ(pwrite(fd, junk.data(), junk.size(), 0), ssize_t(junk.size()));
         timespec later[2] = {{0, UTIME_OMIT}, {2'000'000'000, 0}};
         ASSERT_EQ(futimens(fd, later), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto d = EmptyDict(dir);
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", source));
    int blocks = 0;
    ImportResult r = ImportTaggedText(*d, dir / "src.txt", nullptr, [&] {
      if (++blocks != 10) return;
      int fd = ::open((dir / "src.txt").c_str(), O_WRONLY);
      ASSERT_GE(fd, 0);
      c.change(fd);
      ::close(fd);
    });
    EXPECT_EQ(r.failed_at, ImportStep::kSourceChanged);
    EXPECT_FALSE(r.status.ok());
    EXPECT_GT(r.entries_added, 0);
    EXPECT_LT(r.entries_added, 300);
    EXPECT_TRUE(RecordsInsideFiles(dir / "d"));
    ASSERT_TRUE(d->Opened());
    EXPECT_EQ(d->Count(), r.records_added);
    for (int i = 0; i < d->Count(); ++i) ASSERT_EQ(d->GetTitle(i), "t" + std::to_string(i));
  }
}

// The source is read in pieces of 1 MiB: a tag cut by the end of a piece,
// or text before the first tag longer than a piece, reads as if whole.
TEST_F(ImportTest, TagsAcrossThePiecesOfTheSource) {
  constexpr size_t kPiece = 1 << 20;
  for (size_t cut : {1, 4, 7, 8, 9}) {
    SCOPED_TRACE(cut);
    TempDir dir;
    auto d = EmptyDict(dir);
    std::string source;
    int n = 0;
    for (; source.size() + 64 < kPiece - cut; ++n) source += "<#BLOCK>f<#NR>0123456789";
    source += std::string(kPiece - cut - source.size(), 'x');  // the last filler's content
    source += "<#BLOCK>b<#NR>c<#BLOCK>e<#BLOCK>";
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", source));
    ImportResult r = ImportTaggedText(*d, dir / "src.txt");
    ASSERT_OK(r.status);
    ASSERT_EQ(d->Count(), n + 2);
    EXPECT_EQ(d->GetTitle(n), "b");
    EXPECT_EQ(d->GetContent(n), "c");
    EXPECT_EQ(d->GetTitle(n + 1), "e");
  }
  TempDir dir;
  auto d = EmptyDict(dir);
  ASSERT_OK(
      WriteFileAtomic(dir / "src.txt", std::string(3 * kPiece + 3, 'z') + "<#BLOCK>late<#BLOCK>"));
  ASSERT_EQ(ImportTaggedText(*d, dir / "src.txt").entries_added, 1);
  EXPECT_EQ(d->GetTitle(0), "late");
}

TEST_F(ImportTest, RefusedDictionaryIsNotWritten) {
  auto d = EmptyDict(dir_);
  d->Refuse(Status::InvalidArgument("names a file outside its folder"));
  ImportResult r = Import(*d, "<#BLOCK>a<#BLOCK>");
  EXPECT_EQ(r.failed_at, ImportStep::kWriteDictionary);
  EXPECT_EQ(idx() + tit() + nr(), "");
  EXPECT_FALSE(d->Opened());
}

// What most Linux editors write is UTF-8; imported as GBK it became
// mojibake that no lookup finds. Unicode sources are converted, characters
// GBK lacks are marked "?" and the entries holding them counted.
TEST_F(ImportTest, UnicodeSourcesAreConvertedToGbk) {
  const std::string text = "<#BLOCK>菩萨<#NR>觉有情<#BLOCK>dharma<#HZ>法<#NR>教<#BLOCK><#NR>";
  auto utf16 = [](const std::string& utf8, bool le) {
    std::string out = le ? "\xFF\xFE" : "\xFE\xFF";
    std::u32string wide;
    for (size_t i = 0; i < utf8.size();) {  // enough UTF-8 decoding for these texts
      unsigned char c = utf8[i];
      int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t cp = n == 1 ? c : c & (0x7F >> n);
      for (int k = 1; k < n; ++k) cp = cp << 6 | (utf8[i + k] & 0x3F);
      wide += cp;
      i += n;
    }
    auto unit = [&](char16_t u) {
      out += le ? char(u & 0xFF) : char(u >> 8);
      out += le ? char(u >> 8) : char(u & 0xFF);
    };
    for (char32_t cp : wide) {
      if (cp < 0x10000) {
        unit(char16_t(cp));
      } else {
        unit(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
        unit(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      }
    }
    return out;
  };
  struct Case {
    const char* what;
    std::string source;
    const char* encoding;
  } cases[] = {
      {"GBK", G(text), "GBK"},
      {"UTF-8", text, "UTF-8"},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + text, "UTF-8"},
      {"UTF-16LE", utf16(text, true), "UTF-16"},
      {"UTF-16BE", utf16(text, false), "UTF-16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto d = EmptyDict(dir);
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", c.source));
    ImportResult r = ImportTaggedText(*d, dir / "src.txt");
    ASSERT_OK(r.status);
    EXPECT_STREQ(r.source_encoding, c.encoding);
    EXPECT_EQ(r.unwritable, 0);
    ASSERT_EQ(d->Count(), 3);
    EXPECT_EQ(d->GetTitle(0), G("菩萨"));
    EXPECT_EQ(d->GetContent(0), G("觉有情"));
    EXPECT_EQ(d->GetTitle(2), G("法"));
    EXPECT_EQ(d->GetContent(2), G("dharma == 法\r\n教"));
  }

  // Characters GBK lacks (here a Sanskrit letter and one outside the BMP)
  // are kept as their codes, in either byte order.
  for (int form : {0, 1, 2}) {
    SCOPED_TRACE(form);
    TempDir dir;
    auto d = EmptyDict(dir);
    const std::string s = "<#BLOCK>ok<#BLOCK>saṃgha<#NR>僧😀<#BLOCK>x<#NR>😀<#BLOCK>";
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", form == 0 ? s : utf16(s, form == 1)));
    ImportResult r = ImportTaggedText(*d, dir / "src.txt");
    ASSERT_OK(r.status);
    EXPECT_EQ(r.unwritable, 0);
    EXPECT_EQ(r.kept, 3);
    ASSERT_EQ(d->Count(), 3);
    EXPECT_EQ(d->GetTitle(1), "sa[U+1E43]gha");
    EXPECT_EQ(d->GetContent(1), G("僧") + "[U+1F600]");
    EXPECT_EQ(d->GetContent(2), "[U+1F600]");
  }

  // Broken sequences are no characters: "?" and named. A lone surrogate in
  // UTF-16 is one.
  {
    TempDir dir;
    auto d = EmptyDict(dir);
    std::string s = utf16("<#BLOCK>a<#NR>b<#BLOCK>", true);
    s.insert(s.size() - 16, std::string("\x00\xD8", 2));
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", s));
    ImportResult r = ImportTaggedText(*d, dir / "src.txt");
    ASSERT_OK(r.status);
    EXPECT_EQ(r.unwritable, 1);
    EXPECT_EQ(r.kept, 0);
    ASSERT_EQ(d->Count(), 1);
    EXPECT_EQ(d->GetContent(0), "b?");
  }
}

// The 16-bit lengths limit what is stored: a content under 65535 bytes of
// UTF-8 that grows past it as codes is left out, one that fits is kept.
TEST(ImportCodes, LengthLimitsCountTheStoredBytes) {
  TempDir dir;
  auto d = EmptyDict(dir);
  std::string big, fits;
  for (int i = 0; i < 9000; ++i) big += "𠀋";   // 36000 bytes, 81000 stored
  for (int i = 0; i < 7000; ++i) fits += "𠀋";  // 28000 bytes, 63000 stored
  ASSERT_OK(WriteFileAtomic(dir / "src.txt",
                            "<#BLOCK>big<#NR>" + big + "<#BLOCK>fits<#NR>" + fits + "<#BLOCK>"));
  ImportResult r = ImportTaggedText(*d, dir / "src.txt");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.skipped, 1);
  EXPECT_EQ(r.first_skipped_title, "big");
  ASSERT_EQ(d->Count(), 1);
  EXPECT_EQ(d->GetContent(0).size(), 63000u);
  EXPECT_EQ(r.kept, 7000);
}

// About 1900 GBK characters (leads C2..DF, trails 80..BF) are also
// well-formed two-byte UTF-8; a short GBK file of them was read as UTF-8
// and stored as "?". Each stays GBK alone, in a short file, and beside a
// common character.
TEST(GuessEncodingTest, GbkThatIsAlsoWellFormedUtf8StaysGbk) {
  const std::string common = G("佛");
  int also_utf8 = 0;
  for (int lead = 0xC2; lead <= 0xDF; ++lead) {
    for (int trail = 0x80; trail <= 0xBF; ++trail) {
      const std::string ch{char(lead), char(trail)};
      ASSERT_TRUE(gbk::ToUtf8(ch)) << lead << " " << trail;
      ++also_utf8;
      for (const std::string& text :
           {ch, ch + ch, "<#BLOCK>" + ch + "<#NR>sangha<#BLOCK><#NR>", common + ch, ch + common,
            "<#BLOCK>" + ch + "<#BLOCK>" + ch + ch + "<#NR>x<#BLOCK>"})
        ASSERT_EQ(GuessEncoding(text), ImportEncoding::kGbk) << ::testing::PrintToString(text);
    }
  }
  EXPECT_EQ(also_utf8, 30 * 64);
}

// UTF-8 Chinese as short as one character is still taken for UTF-8: every
// level-1 hanzi alone and after another, and real words of 1 to 3.
TEST(GuessEncodingTest, ShortUtf8ChineseIsUtf8) {
  std::vector<std::string> level1;
  for (int lead = 0xB0; lead <= 0xD7; ++lead)
    for (int trail = 0xA1; trail <= 0xFE; ++trail)
      if (auto u = gbk::ToUtf8(std::string{char(lead), char(trail)})) level1.push_back(*u);
  ASSERT_GT(level1.size(), 3700u);
  for (const std::string& a : level1) {
    ASSERT_EQ(GuessEncoding(a), ImportEncoding::kUtf8) << a;
    ASSERT_EQ(GuessEncoding("<#BLOCK>" + a + "<#NR>x<#BLOCK><#NR>"), ImportEncoding::kUtf8) << a;
    for (const char* b : {"僧", "法", "一", "。"})
      ASSERT_EQ(GuessEncoding(a + b), ImportEncoding::kUtf8) << a << b;
  }
  for (const char* word : {"佛", "僧伽", "菩提", "涅槃", "般若", "一切", "阿弥陀", "菩提心",
                           "观世音", "saṃgha", "「空」"})
    EXPECT_EQ(GuessEncoding(std::string("<#BLOCK>") + word + "<#NR>sangha<#BLOCK><#NR>"),
              ImportEncoding::kUtf8)
        << word;
  EXPECT_EQ(GuessEncoding("plain ascii"), ImportEncoding::kGbk);
  EXPECT_EQ(GuessEncoding("a\xFF"), ImportEncoding::kAuto);
}

// The example of the fault, end to end, and the choice the user can make.
TEST_F(ImportTest, EncodingGuessedOrChosen) {
  struct Case {
    const char* what;
    std::string source;
    ImportEncoding choice;
    const char* encoding;
    std::string title;
  } cases[] = {
      {"GBK that is also UTF-8", G("<#BLOCK>僧伽<#NR>sangha<#BLOCK><#NR>"), ImportEncoding::kAuto,
       "GBK", G("僧伽")},
      {"short UTF-8", "<#BLOCK>僧伽<#NR>sangha<#BLOCK><#NR>", ImportEncoding::kAuto, "UTF-8",
       G("僧伽")},
      // Accented Latin alone is no evidence against GBK; the user says.
      {"Latin UTF-8, guessed", "<#BLOCK>café<#NR>x<#BLOCK>", ImportEncoding::kAuto, "GBK",
       "caf\xC3\xA9"},
      {"Latin UTF-8, chosen", "<#BLOCK>café<#NR>x<#BLOCK>", ImportEncoding::kUtf8, "UTF-8",
       G("café")},
      {"UTF-8 chosen, mark dropped", "\xEF\xBB\xBF<#BLOCK>佛<#NR>x<#BLOCK>", ImportEncoding::kUtf8,
       "UTF-8", G("佛")},
      {"GBK chosen over a guess", "<#BLOCK>佛<#NR>x<#BLOCK>", ImportEncoding::kGbk, "GBK",
       "\xE4\xBD\x9B"},
      {"UTF-16LE without a mark",
       std::string("<\0#\0B\0L\0O\0C\0K\0>\0\x5B\x4F<\0#\0B\0L\0O\0C\0K\0>\0", 34),
       ImportEncoding::kUtf16, "UTF-16", G("佛")},
      {"UTF-16BE without a mark",
       std::string("\0<\0#\0B\0L\0O\0C\0K\0>\x4F\x5B\0<\0#\0B\0L\0O\0C\0K\0>", 34),
       ImportEncoding::kUtf16, "UTF-16", G("佛")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto d = EmptyDict(dir);
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", c.source));
    ImportResult r = ImportTaggedText(*d, dir / "src.txt", nullptr, nullptr, c.choice);
    ASSERT_OK(r.status);
    EXPECT_STREQ(r.source_encoding, c.encoding);
    EXPECT_EQ(r.unwritable, 0);
    ASSERT_EQ(d->Count(), 1);
    EXPECT_EQ(d->GetTitle(0), c.title);
  }
}

TEST_F(ImportTest, TextOfNoKnownEncodingIsRefused) {
  ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", MakeFiles({{"old", "x"}})));
  Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
  const std::string before = idx() + tit() + nr();
  // 0xFF is no GBK byte, and the rest is no UTF-8.
  ImportResult r = Import(d, "<#BLOCK>a\xFF\xC6\xD0<#BLOCK>");
  EXPECT_EQ(r.failed_at, ImportStep::kSourceNotText);
  EXPECT_EQ(idx() + tit() + nr(), before);
  EXPECT_TRUE(d.Opened());
}

// A character cut by the end of a 1 MiB piece of the source is put together.
TEST_F(ImportTest, CharactersAcrossThePiecesOfAUnicodeSource) {
  constexpr size_t kPiece = 1 << 20;
  for (size_t cut : {1, 2}) {
    SCOPED_TRACE(cut);
    TempDir dir;
    auto d = EmptyDict(dir);
    std::string source;
    int n = 0;
    for (; source.size() + 128 < kPiece - cut; ++n)
      source += "<#BLOCK>f<#NR>" + std::string(50, '-') + "菩";
    source += std::string(kPiece - cut - source.size(), 'x');
    source += "菩萨<#BLOCK>e<#BLOCK>";
    ASSERT_OK(WriteFileAtomic(dir / "src.txt", source));
    ImportResult r = ImportTaggedText(*d, dir / "src.txt");
    ASSERT_OK(r.status);
    EXPECT_EQ(r.unwritable, 0);
    ASSERT_EQ(d->Count(), n + 1);
    const std::string last = d->GetContent(n - 1);
    EXPECT_EQ(last.substr(last.size() - 4), G("菩萨"));
  }
}

TEST_F(ImportTest, ProgressAndPumpFollowTheBlocks) {
  auto d = EmptyDict(dir_);
  const std::string s = "<#BLOCK>a<#BLOCK>b<#BLOCK>";
  ASSERT_OK(WriteFileAtomic(dir_ / "src.txt", s));
  std::vector<std::pair<int64_t, int64_t>> progress;
  int pumps = 0;
  ImportTaggedText(
      *d, dir_ / "src.txt", [&](int64_t pos, int64_t max) { progress.emplace_back(pos, max); },
      [&] { ++pumps; });
  const int64_t n = static_cast<int64_t>(s.size());
  EXPECT_EQ(progress, (std::vector<std::pair<int64_t, int64_t>>{{0, n}, {9, n}, {18, n}}));
  EXPECT_EQ(pumps, 3);  // before each block, and before finding there is none
}

TEST_F(ImportTest, OverlongPartsAreSkippedWithTheirWholeEntry) {
  auto d = EmptyDict(dir_);
  const std::string big(65536, 'x');
  const std::string near(65535 - 6, 'y');  // fits alone, not with "a == b\r\n"
  ImportResult r = Import(*d, "<#BLOCK>ok1<#NR>c<#BLOCK>longc<#NR>" + big + "<#BLOCK>" + big +
                                  "<#BLOCK>a<#HZ>b<#NR>" + near + "<#BLOCK>ok2<#BLOCK>");
  ASSERT_OK(r.status);
  EXPECT_EQ(r.entries_added, 2);
  EXPECT_EQ(r.skipped, 3);
  EXPECT_EQ(r.first_skipped_title, "longc");
  EXPECT_EQ(tit(), "ok1" + kNul + "ok2" + kNul);
  EXPECT_EQ(nr(), "c" + kNul + kNul);

  // A content of exactly 65535 bytes still fits.
  r = Import(*d, "<#BLOCK>max<#NR>" + big.substr(1) + "<#BLOCK>");
  EXPECT_EQ(r.entries_added, 1);
  EXPECT_EQ(d->GetContent(2).size(), 65535u);
}

TEST_F(ImportTest, FullDictionaryStopsAndNeverSplitsAPair) {
  // 49999 entries, all naming one title and one content.
  std::string many;
  for (int i = 0; i < kMaxEntries - 1; ++i) many += Record(0, 1, 0, 1);
  struct Case {
    const char* name;
    std::string source;
    int added_records;
  };
  const Case cases[] = {
      {"a pair with room for one record", "<#BLOCK>i<#HZ>t<#NR>c<#BLOCK>p<#BLOCK>", 0},
      {"plain entries up to the limit", "<#BLOCK>p<#BLOCK>q<#BLOCK>r<#BLOCK>", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(WriteFiles(dir_ / "d", {many, "a" + kNul, "b" + kNul}));
    Fzd d(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
    ImportResult r = Import(d, c.source);
    EXPECT_EQ(r.failed_at, ImportStep::kWriteDictionary);
    EXPECT_EQ(r.status.code(), Code::kFull);
    EXPECT_EQ(r.records_added, c.added_records);
    EXPECT_EQ(idx().size(), (kMaxEntries - 1 + c.added_records) * 12u);
    EXPECT_TRUE(RecordsInsideFiles(dir_ / "d"));
    EXPECT_EQ(d.Count(), kMaxEntries - 1 + c.added_records);
  }
}

TEST_F(ImportTest, FailedWriteStopsWithoutDanglingRecords) {
  auto d = EmptyDict(dir_);
  std::string source;
  for (int i = 0; i < 400; ++i)
    source += "<#BLOCK>t" + std::to_string(i) + "<#NR>" + std::string(10000, 'a' + i % 26);
  source += "<#BLOCK>";
  ASSERT_OK(WriteFileAtomic(dir_ / "src.txt", source));
  ImportResult r;
  {
    FileSizeLimit limit(2'500'000);  // room for two write batches of contents, not four
    r = ImportTaggedText(*d, dir_ / "src.txt");
  }
  EXPECT_EQ(r.failed_at, ImportStep::kWriteDictionary);
  EXPECT_EQ(r.status.code(), Code::kIOError);
  EXPECT_TRUE(RecordsInsideFiles(dir_ / "d"));
  ASSERT_LT(d->Count(), 400);
  EXPECT_GT(d->Count(), 0);  // batches written before the failure stay
  // What was written is whole and in source order.
  for (int i = 0; i < d->Count(); ++i) {
    ASSERT_EQ(d->GetTitle(i), "t" + std::to_string(i));
    ASSERT_EQ(d->GetContent(i), std::string(10000, 'a' + i % 26));
  }
}

}  // namespace
}  // namespace mireth
