#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>

#include "base/gbk.h"
#include "dict/dict_test_util.h"
#include "dict/fzd.h"
#include "dict/match_reference.h"
#include "testing/search_paths.h"

namespace mireth {
namespace {

using testutil::MakeFiles;
using testutil::TempDir;

struct Notice {
  int32_t zd, pos, max;
  bool operator==(const Notice&) const = default;
};

class ScanTest : public ::testing::Test {
 protected:
  Fzd& Make(const std::vector<std::pair<std::string, std::string>>& entries) {
    testutil::WriteFiles(dir_ / "d", MakeFiles(entries));  // failures are recorded
    dict_ = std::make_unique<Fzd>(dir_ / "d.idx", dir_ / "d.tit", dir_ / "d.nr");
    dict_->Index = 7;
    dict_->StopRequest = &stop_;
    dict_->OnSearchProgress = [this](Fzd&, int32_t z, int32_t p, int32_t m) {
      notices_.push_back({z, p, m});
    };
    return *dict_;
  }
  std::vector<int32_t> All(std::string_view term, uint8_t mode, bool full) {
    std::vector<int32_t> hits;
    for (int32_t r = dict_->BeginScan(term, mode, full); r >= 0; r = dict_->ContinueScan())
      hits.push_back(r);
    return hits;
  }
  void TearDown() override { SetCaseInsensitiveSearchAvailable(true); }

  TempDir dir_;
  std::unique_ptr<Fzd> dict_;
  std::atomic<bool> stop_{false};
  std::vector<Notice> notices_;
};

TEST_F(ScanTest, MatchModesOnTitles) {
  Make({{"AB", ""}, {"abc", ""}, {"a", ""}, {"xaby", ""}, {"\xA3\xC1\xC6\xD0", ""}});
  struct {
    std::string term;
    uint8_t mode;
    std::vector<int32_t> hits;
  } cases[] = {
      {"ab", kModeNormal, {0, 1}},
      {"ab", kModeExact, {0}},
      {"B", kModeInclude, {0, 1, 3}},
      {"\xA3\xE1", kModeNormal, {4}},  // full-width a matches A
      {"\xC6\xD0", kModeInclude, {4}},
      {"", kModeNormal, {0, 1, 2, 3, 4}},
      {"", kModeExact, {}},
      {"", kModeInclude, {}},
      {"ab", 3, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(All(c.term, c.mode, false), c.hits) << c.term << int(c.mode);
}

TEST_F(ScanTest, CaseSensitiveFallbackForInclude) {
  Make({{"abc", ""},
        {"\xB0"
         "b",
         ""}});
  SetCaseInsensitiveSearchAvailable(false);
  EXPECT_EQ(All("B", kModeInclude, false), std::vector<int32_t>{});
  EXPECT_EQ(All("b", kModeInclude, false), std::vector<int32_t>{0});  // not the trail byte
}

TEST_F(ScanTest, FullTextMatchesTitlesAnywhereAndContents) {
  Make({{"xxTERMxx", "nothing"},
        {"other", "the term is here"},
        {"none", "te</P>rm"},
        {"para", "a</P>b"},
        {"cut", std::string("abc\0term", 8)}});
  EXPECT_EQ(All("term", kModeNormal, true), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(All("\r\n\r\nb", kModeNormal, true), (std::vector<int32_t>{3}));
  EXPECT_EQ(All("</P>", kModeNormal, true), std::vector<int32_t>{});
  SetCaseInsensitiveSearchAvailable(false);
  EXPECT_EQ(All("term", kModeNormal, true), (std::vector<int32_t>{1}));
}

TEST_F(ScanTest, ProgressNotificationsAndEnd) {
  Make({{"a", ""}, {"b", ""}});
  EXPECT_EQ(dict_->BeginScan("b", kModeNormal, false), 1);
  EXPECT_EQ(notices_, (std::vector<Notice>{{7, 0, 2}, {7, 1, 2}}));
  notices_.clear();
  EXPECT_EQ(dict_->ContinueScan(), kScanNoHit);
  EXPECT_EQ(notices_, (std::vector<Notice>{{-1, 0, 0}}));
  notices_.clear();
  EXPECT_EQ(dict_->ContinueScan(), kScanNoHit);  // after the end: only the final notice
  EXPECT_EQ(notices_, (std::vector<Notice>{{-1, 0, 0}}));
}

TEST_F(ScanTest, StopRequestEndsAtOnceWithoutNotice) {
  Make({{"a", ""}});
  stop_ = true;
  EXPECT_EQ(dict_->BeginScan("a", kModeNormal, false), kScanNoHit);
  EXPECT_TRUE(notices_.empty());
}

TEST_F(ScanTest, EmptyAndClosedDictionaries) {
  Make({});
  EXPECT_FALSE(dict_->Opened());
  EXPECT_EQ(dict_->BeginScan("a", kModeNormal, false), kScanNotOpen);
  EXPECT_EQ(dict_->ContinueScan(), kScanNotOpen);
  EXPECT_TRUE(notices_.empty());
  // Zero records but a title file: open, and only the final notice.
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir_ / "z", {"", std::string(1, '\0'), ""}));
  Fzd z(dir_ / "z.idx", dir_ / "z.tit", dir_ / "z.nr");
  z.StopRequest = &stop_;
  std::vector<Notice> seen;
  z.OnSearchProgress = [&](Fzd&, int32_t a, int32_t b, int32_t c) { seen.push_back({a, b, c}); };
  stop_ = true;
  EXPECT_EQ(z.BeginScan("a", kModeNormal, false), kScanNoHit);
  EXPECT_EQ(seen, (std::vector<Notice>{{-1, 0, 0}}));
}

}  // namespace
}  // namespace mireth

namespace mireth {
namespace {

// What a scan in the agreement tests reads through, by turns: no buffers,
// windows of 1, 7 or 64 bytes (so that texts lie across their edges and
// records straddle them), or windows of the usual size.
class Buffers {
 public:
  Buffers() {
    tiny_[0].SetWindowBytesForTesting(1);
    tiny_[1].SetWindowBytesForTesting(7);
    tiny_[2].SetWindowBytesForTesting(64);
  }
  ScanBuffers* operator()(int turn) {
    const int k = turn % 5;
    return k == 0 ? nullptr : k == 4 ? &usual_ : &tiny_[k - 1];
  }

 private:
  ScanBuffers tiny_[3], usual_;
};

// The scan's fast paths (bulk title search, contents searched in bulk) must
// agree with matching each title and content on its own, whatever the
// records point at.
TEST(ScanAgreement, FastPathsMatchThePlainDefinition) {
  testutil::ForEachSearchPath([&] {
    std::mt19937 rng(7);
    const std::string alphabet[] = {"a",
                                    "B",
                                    "\xC6\xD0",
                                    "\xC8\xF8",
                                    "\xB0"
                                    "A",
                                    "\xA3\xC1",
                                    "\xA3\xE1",
                                    "</P>",
                                    "\r\n",
                                    " "};
    auto word = [&](int max) {
      std::string s;
      int n = std::uniform_int_distribution<int>(0, max)(rng);
      for (int i = 0; i < n; ++i) s += alphabet[rng() % 10];
      return s;
    };
    testutil::TempDir dir;
    Buffers buffers;
    for (int round = 0; round < 20; ++round) {
      testutil::DictFiles f;
      std::vector<uint32_t> starts;
      for (int i = 0; i < 40; ++i) {
        starts.push_back(static_cast<uint32_t>(f.tit.size()));
        f.tit += word(6) + std::string(1, '\0');
      }
      if (round % 2) f.tit += word(4);  // no NUL at the end
      for (int i = 0; i < 40; ++i) {
        std::string c = word(8);
        uint32_t coff = static_cast<uint32_t>(f.nr.size());
        f.nr += c + std::string(1, '\0');
        uint32_t toff = starts[i];
        int kind = rng() % 6;
        if (kind == 0) toff = starts[rng() % starts.size()];  // out of order
        if (kind == 1) toff = rng() % (f.tit.size() + 3);     // anywhere, even outside
        f.idx += testutil::Record(toff, 0, coff, static_cast<uint16_t>(c.size() + (kind == 2)));
      }
      ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", f));
      Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
      ASSERT_TRUE(d.Opened());
      for (int t = 0; t < 15; ++t) {
        std::string term = word(2);
        if (term.empty()) term = "a";
        for (bool full : {false, true}) {
          std::vector<int32_t> want, got;
          for (int32_t i = 0; i < d.Count(); ++i) {
            bool m = gbk::FindNoCase(d.GetTitle(i), term) != std::string::npos ||
                     (full && gbk::FindNoCase(d.GetContent(i), term) != std::string::npos);
            if (m) want.push_back(i);
          }
          for (int32_t r = d.BeginScan(term, kModeInclude, full, buffers(round + t)); r >= 0;
               r = d.ContinueScan())
            got.push_back(r);
          ASSERT_EQ(got, want) << "round " << round << " term " << term << " full " << full
                               << " buffers " << (round + t) % 5;
        }
      }
    }
  });
}

}  // namespace
}  // namespace mireth

namespace mireth {
namespace {

// Short entries full of the bytes that trip a bulk search: letters of both
// cases in every script, trail bytes that look like ASCII letters, the
// paragraph mark and its pieces, line ends; terms cut from the files
// themselves, so many straddle entries. Layouts from clean to damaged.
// The layouts a damaged or hand-made dictionary may have.
enum Layout { kClean, kShuffled, kAnywhere, kOverlapping, kNoFinalNul, kLayouts };

// Up to 60 entries of text(4) titles and text(12) contents (now and then
// holding a NUL), laid out as layout says.
template <typename Text>
testutil::DictFiles DamagedDict(std::mt19937& rng, Layout layout, Text& text) {
  testutil::DictFiles f;
  std::vector<IndexRecord> recs;
  for (int i = std::uniform_int_distribution<int>(0, 60)(rng); i > 0; --i) {
    std::string title = text(4), content = text(12);
    if (rng() % 20 == 0) content.insert(rng() % (content.size() + 1), 1, '\0');
    recs.push_back({static_cast<uint32_t>(f.tit.size()), static_cast<uint16_t>(title.size()),
                    static_cast<uint32_t>(f.nr.size()), static_cast<uint16_t>(content.size())});
    f.tit += title + '\0';
    f.nr += content + '\0';
  }
  if (layout == kNoFinalNul) f.tit += "x" + text(3);
  if (f.tit.empty()) f.tit = std::string(1, '\0');
  if (layout == kShuffled) std::shuffle(recs.begin(), recs.end(), rng);
  for (IndexRecord& r : recs) {
    if (layout == kAnywhere && rng() % 2) {
      r.title_offset = static_cast<uint32_t>(rng() % (f.tit.size() + 4));
      r.content_offset = static_cast<uint32_t>(rng() % (f.nr.size() + 4));
    }
    if (layout == kOverlapping)
      r.content_length = static_cast<uint16_t>(r.content_length + rng() % 30);
    AppendRecord(f.idx, r);
  }
  return f;
}

TEST(ScanAgreement, EveryModeAgreesWithOneEntryAtATime) {
  testutil::ForEachSearchPath([&] {
    std::mt19937 rng(2024);
    const std::string pieces[] = {"a",
                                  "B",
                                  "b",
                                  "P",
                                  "p",
                                  "<",
                                  "/",
                                  ">",
                                  "\r",
                                  "\n",
                                  " ",
                                  "</P>",
                                  "</p>",
                                  "\xC6\xD0",
                                  "\xC8\xF8",
                                  "\xB0"
                                  "A",
                                  "\xB0"
                                  "a",
                                  "\xA8\x43",
                                  "\xA3\xC1",
                                  "\xA3\xE1",
                                  "\xA6\xA1",
                                  "\xA6\xC1",
                                  "\xA7\xA1",
                                  "\xA7\xD1",
                                  "\xA3\xC2",
                                  "\x81"
                                  "b"};
    const size_t kPieces = sizeof(pieces) / sizeof(pieces[0]);
    auto text = [&](int max) {
      std::string s;
      for (int n = std::uniform_int_distribution<int>(0, max)(rng); n > 0; --n)
        s += pieces[rng() % kPieces];
      return s;
    };
    auto flip_case = [&](std::string s) {
      for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 && i + 1 < s.size()) {
          unsigned char t = static_cast<unsigned char>(s[i + 1]);
          if (c == 0xA3 && ((t >= 0xC1 && t <= 0xDA) || (t >= 0xE1 && t <= 0xFA)) && rng() % 2)
            s[i + 1] = static_cast<char>(t ^ 0x20);
          ++i;
        } else if (((c | 0x20) >= 'a' && (c | 0x20) <= 'z') && rng() % 2) {
          s[i] = static_cast<char>(c ^ 0x20);
        }
      }
      return s;
    };
    testutil::TempDir dir;
    Buffers buffers;
    for (int round = 0; round < 60; ++round) {
      const Layout layout = static_cast<Layout>(round % kLayouts);
      const testutil::DictFiles f = DamagedDict(rng, layout, text);
      ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", f));
      Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
      ASSERT_TRUE(d.Opened());
      const reference::Files ref{f.idx, f.tit, f.nr};
      for (int t = 0; t < 12; ++t) {
        std::string term;
        const std::string& from = t % 3 == 1 ? f.tit : f.nr;
        if (t % 3 == 0 || from.empty()) {
          term = text(3);
        } else {
          size_t at = rng() % from.size(), len = 1 + rng() % 6;
          term = from.substr(at, len);
        }
        term = flip_case(term);
        for (bool ignore_case : {true, false}) {
          SetCaseInsensitiveSearchAvailable(ignore_case);
          for (uint8_t mode : {0, 1, 2, 3}) {
            for (bool full : {false, true}) {
              std::vector<int32_t> got;
              for (int32_t r = d.BeginScan(term, mode, full, buffers(round + t)); r >= 0;
                   r = d.ContinueScan())
                got.push_back(r);
              ASSERT_EQ(got, reference::Hits(ref, term, mode, full, ignore_case))
                  << "round " << round << " layout " << layout << " mode " << int(mode) << " full "
                  << full << " case " << ignore_case << " term " << ::testing::PrintToString(term)
                  << " buffers " << (round + t) % 5;
            }
          }
        }
        SetCaseInsensitiveSearchAvailable(true);
      }
    }
  });
}

}  // namespace
}  // namespace mireth

namespace mireth {
namespace {

// A scan for several forms lists exactly the entries that one of the forms,
// matched alone by the plain definition, finds. Forms of one length share
// a pass; the texts are full of one form's bytes mixed with another's (菩
// with half of 萨 and half of 薩), GBK trails that look like ASCII letters
// or brackets, the paragraph mark and its pieces; layouts clean to damaged.
TEST(ScanAgreement, SeveralFormsFindWhatAnyFormFindsAlone) {
  testutil::ForEachSearchPath([&] {
    std::mt19937 rng(1414);
    const std::string pieces[] = {"a",
                                  "B",
                                  "b",
                                  "P",
                                  "p",
                                  "<",
                                  "/",
                                  ">",
                                  "\r",
                                  "\n",
                                  "[",
                                  "]",
                                  "</P>",
                                  "\xC6\xD0",  // 菩
                                  "\xC8\xF8",  // 萨
                                  "\xCB\x5F",  // 薩
                                  "\xC8\x5F",  // 萨's lead, 薩's trail
                                  "\xCB\xF8",  // 薩's lead, 萨's trail
                                  "\xB0"
                                  "A",
                                  "\xB0"
                                  "a",
                                  "\x81[",
                                  "\x81]",
                                  "\xA3\xC1",
                                  "\xA3\xE1",
                                  "\xA6\xA1",
                                  "\xA6\xC1"};
    const size_t kPieces = sizeof(pieces) / sizeof(pieces[0]);
    testutil::TempDir dir;
    Buffers buffers;
    for (int round = 0; round < 80; ++round) {
      // A few pieces per round, so forms and their mixes turn up often.
      std::vector<std::string> alphabet;
      for (int k = 0; k < 7; ++k) alphabet.push_back(pieces[rng() % kPieces]);
      alphabet.push_back(pieces[13 + rng() % 5]);
      auto text = [&](int max) {
        std::string out;
        for (int n = std::uniform_int_distribution<int>(0, max)(rng); n > 0; --n)
          out += alphabet[rng() % alphabet.size()];
        return out;
      };
      const Layout layout = static_cast<Layout>(round % kLayouts);
      const testutil::DictFiles f = DamagedDict(rng, layout, text);
      ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", f));
      Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
      ASSERT_TRUE(d.Opened());
      const reference::Files ref{f.idx, f.tit, f.nr};
      for (int t = 0; t < 10; ++t) {
        // A form, cut from the files or made of pieces, and others like it:
        // one character or byte changed (same length), another case, or
        // something else altogether (most likely another length).
        std::vector<std::string> forms;
        if (t % 3 == 2 && !f.nr.empty()) {
          forms.push_back(f.nr.substr(rng() % f.nr.size(), 1 + rng() % 6));
        } else {
          forms.push_back(text(3));
          if (forms[0].empty()) forms[0] = alphabet[0];
        }
        for (int k = 1 + rng() % 3; k > 0; --k) {
          std::string v = forms[rng() % forms.size()];
          switch (v.empty() ? 3 : rng() % 4) {
            case 0:
            case 1: {
              const size_t at = rng() % v.size();
              if (at + 1 < v.size() && rng() % 2) {
                const std::string& two = pieces[13 + rng() % 13];
                v.replace(at, 2, two);
              } else {
                v[at] = alphabet[rng() % alphabet.size()][0];
              }
              break;
            }
            case 2:
              for (char& c : v)
                if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z' && rng() % 2) c ^= 0x20;
              break;
            default:
              v = text(3);
          }
          forms.push_back(v);
        }
        for (bool ignore_case : {true, false}) {
          SetCaseInsensitiveSearchAvailable(ignore_case);
          for (uint8_t mode : {0, 1, 2, 3}) {
            for (bool full : {false, true}) {
              std::vector<int32_t> want, got;
              for (const std::string& form : forms)
                for (int32_t i : reference::Hits(ref, form, mode, full, ignore_case))
                  want.push_back(i);
              std::sort(want.begin(), want.end());
              want.erase(std::unique(want.begin(), want.end()), want.end());
              for (int32_t r = d.BeginScanAny(forms, mode, full, buffers(round + t)); r >= 0;
                   r = d.ContinueScanAny())
                got.push_back(r);
              ASSERT_EQ(got, want)
                  << "round " << round << " layout " << layout << " mode " << int(mode) << " full "
                  << full << " case " << ignore_case << " forms " << ::testing::PrintToString(forms)
                  << " buffers " << (round + t) % 5;
              ASSERT_EQ(d.ContinueScanAny(), kScanNoHit);
            }
          }
        }
        SetCaseInsensitiveSearchAvailable(true);
      }
    }
  });
}

}  // namespace
}  // namespace mireth

namespace mireth {
namespace {

// The first scan of an opening reads a large index a window of records at
// a time, into the buffers its caller keeps for every dictionary it scans.
// Dictionaries of many thousand records (hits on both sides of every
// window's edge, some records out of place) scanned in turn on one thread,
// in pieces, for several forms that take turns, and after an index was
// rewritten, all answer as the plain definition does. Each is opened again
// before a scan, so every scan is a first one.
TEST(ScanAgreement, LargeIndexesScannedInTurnAgree) {
  testutil::ForEachSearchPath([&] {
    std::mt19937 rng(99);
    const std::string pieces[] = {"a", "B", "\xC6\xD0", "\xC8\xF8", "\xA3\xC1", "</P>", " "};
    auto text = [&](int max) {
      std::string s;
      for (int n = std::uniform_int_distribution<int>(1, max)(rng); n > 0; --n)
        s += pieces[rng() % 7];
      return s;
    };
    auto make = [&](int entries, bool shuffle) {
      testutil::DictFiles f;
      std::vector<IndexRecord> recs;
      for (int i = 0; i < entries; ++i) {
        const std::string title = text(3), content = text(5);
        recs.push_back({static_cast<uint32_t>(f.tit.size()), static_cast<uint16_t>(title.size()),
                        static_cast<uint32_t>(f.nr.size()), static_cast<uint16_t>(content.size())});
        f.tit += title + '\0';
        f.nr += content + '\0';
      }
      if (shuffle)
        for (int k = 0; k < entries / 50; ++k)
          std::swap(recs[rng() % recs.size()], recs[rng() % recs.size()]);
      for (const IndexRecord& r : recs) AppendRecord(f.idx, r);
      return f;
    };
    testutil::TempDir dir;
    ScanBuffers buf;
    testutil::DictFiles fa = make(10007, false), fb = make(9001, true);
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "a", fa));
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "b", fb));
    Fzd a(dir / "a.idx", dir / "a.tit", dir / "a.nr"),
        b(dir / "b.idx", dir / "b.tit", dir / "b.nr");
    ASSERT_TRUE(a.Opened() && b.Opened());
    const std::string terms[] = {"a", "\xC6\xD0", "b\xC8\xF8",
                                 "\xA3\xE1"
                                 "a"};
    for (const std::string& term : terms) {
      for (uint8_t mode : {0, 1, 2}) {
        for (bool full : {false, true}) {
          const auto want_a = reference::Hits({fa.idx, fa.tit, fa.nr}, term, mode, full, true);
          const auto want_b = reference::Hits({fb.idx, fb.tit, fb.nr}, term, mode, full, true);
          // a in two halves, b whole in between; every hit's title read at once.
          std::vector<int32_t> got_a, got_b;
          ASSERT_OK(a.OpenFiles());
          ASSERT_OK(b.OpenFiles());
          int32_t r = a.BeginScan(term, mode, full, &buf);
          for (; r >= 0 && got_a.size() < want_a.size() / 2; r = a.ContinueScan()) {
            ASSERT_EQ(a.TitleView(r, &buf), reference::Title({fa.idx, fa.tit, fa.nr}, r));
            got_a.push_back(r);
          }
          for (int32_t q = b.BeginScan(term, mode, full, &buf); q >= 0; q = b.ContinueScan()) {
            ASSERT_EQ(b.TitleView(q, &buf), reference::Title({fb.idx, fb.tit, fb.nr}, q));
            got_b.push_back(q);
          }
          for (; r >= 0; r = a.ContinueScan()) got_a.push_back(r);
          ASSERT_EQ(got_a, want_a)
              << "term " << ::testing::PrintToString(term) << " mode " << int(mode);
          ASSERT_EQ(got_b, want_b)
              << "term " << ::testing::PrintToString(term) << " mode " << int(mode);
        }
      }
    }
    // Forms of different lengths are scanned one by one, taking turns.
    const std::vector<std::string> forms{"\xC6\xD0", "Ba", "\xC8\xF8 a"};
    std::vector<int32_t> want, got;
    ASSERT_OK(a.OpenFiles());
    for (const std::string& form : forms)
      for (int32_t i : reference::Hits({fa.idx, fa.tit, fa.nr}, form, kModeInclude, true, true))
        want.push_back(i);
    std::sort(want.begin(), want.end());
    want.erase(std::unique(want.begin(), want.end()), want.end());
    for (int32_t r = a.BeginScanAny(forms, kModeInclude, true, &buf); r >= 0;
         r = a.ContinueScanAny())
      got.push_back(r);
    EXPECT_EQ(got, want);
    // Rewritten with other records and opened again: nothing of the old index
    // is read, though its records were the last this thread held.
    ASSERT_OK(a.OpenFiles());
    ASSERT_GE(a.BeginScan("a", kModeInclude, false, &buf), 0);
    testutil::DictFiles fc = make(10007, true);
    ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "a", fc));
    ASSERT_OK(a.OpenFiles());
    for (int32_t i : {0, 4095, 4096, 10006})
      ASSERT_EQ(a.TitleView(i, &buf), reference::Title({fc.idx, fc.tit, fc.nr}, i)) << i;
    got.clear();
    for (int32_t r = a.BeginScan("\xC6\xD0", kModeExact, false, &buf); r >= 0; r = a.ContinueScan())
      got.push_back(r);
    EXPECT_EQ(got, reference::Hits({fc.idx, fc.tit, fc.nr}, "\xC6\xD0", kModeExact, false, true));
  });
}

// Full-text scans through windows of every size from one byte up: a hit
// across a window's edge is found; a candidate across a record's end, at a
// character's second byte, or across a NUL in a title is not; a paragraph
// end still reads as line breaks.
TEST(ScanBuffersTest, TextsAcrossWindowEdges) {
  testutil::DictFiles f;
  f.nr = "abcTERMxyz\xB0TERMTE</P>RM";
  f.tit = std::string("x\0zzTERMzz\0TE\0RM\0", 17);
  const struct {
    uint32_t title, content, length;
  } records[] = {{0, 0, 5}, {0, 5, 5},  {0, 3, 4},  {0, 0, 10}, {0, 4, 6},
                 {2, 0, 0}, {11, 0, 0}, {0, 10, 5}, {0, 15, 8}};
  for (const auto& r : records)
    f.idx += testutil::Record(r.title, 0, r.content, static_cast<uint16_t>(r.length));
  testutil::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", f));
  Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
  ASSERT_TRUE(d.Opened());
  const struct {
    std::string term;
    std::vector<int32_t> hits;
  } cases[] = {{"TERM", {2, 3, 5}}, {"term", {2, 3, 5}}, {"TE\r\n\r\nRM", {8}}};
  for (size_t bytes = 0; bytes <= 24; ++bytes) {
    ScanBuffers buffers;
    buffers.SetWindowBytesForTesting(bytes);  // 0: the usual size
    for (const auto& c : cases) {
      std::vector<int32_t> got;
      for (int32_t r = d.BeginScan(c.term, kModeInclude, true, &buffers); r >= 0;
           r = d.ContinueScan())
        got.push_back(r);
      EXPECT_EQ(got, c.hits) << "window " << bytes << " term " << ::testing::PrintToString(c.term);
    }
  }
}

// Buffers end with the thread that owns them, perhaps in the middle of a
// scan: the dictionary keeps nothing of them. Scanned again from another
// thread (the first scan of an opening, which reads the index into that
// thread's buffers, and a later one) and read from this thread, it answers
// as the plain definition does.
TEST(ScanBuffersTest, ADictionaryScannedFromAThreadThatEndedThenFromAnother) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 9001; ++i)
    entries.push_back({(i % 3 ? "a" : "b") + std::to_string(i), "c" + std::to_string(i * 7)});
  const testutil::DictFiles f = MakeFiles(entries);
  const reference::Files ref{f.idx, f.tit, f.nr};
  testutil::TempDir dir;
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", f));
  Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
  ASSERT_TRUE(d.Opened());
  for (bool reopen : {true, false}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "reopen " << reopen << " full " << full);
      if (reopen) ASSERT_OK(d.OpenFiles());
      std::vector<int32_t> first;
      std::thread([&] {
        ScanBuffers mine;
        for (int32_t r = d.BeginScan("a", kModeInclude, full, &mine); r >= 0 && first.size() < 3;
             r = d.ContinueScan())
          first.push_back(r);
      }).join();
      EXPECT_EQ(first, (std::vector<int32_t>{1, 2, 4}));
      if (reopen) ASSERT_OK(d.OpenFiles());
      for (const char* term : {"b", "9", "c6"}) {
        std::vector<int32_t> got;
        int wrong_titles = 0;
        std::thread([&] {
          ScanBuffers mine;
          for (int32_t r = d.BeginScan(term, kModeInclude, full, &mine); r >= 0;
               r = d.ContinueScan()) {
            got.push_back(r);
            wrong_titles += d.TitleView(r, &mine) != reference::Title(ref, r);
          }
        }).join();
        EXPECT_EQ(got, reference::Hits(ref, term, kModeInclude, full, true)) << term;
        EXPECT_EQ(wrong_titles, 0) << term;
      }
      for (int32_t i : {0, 4095, 4096, 9000}) {
        EXPECT_EQ(d.TitleView(i), reference::Title(ref, i)) << i;
        EXPECT_EQ(d.GetContent(i), reference::Content(ref, i)) << i;
      }
      std::vector<int32_t> here;
      for (int32_t r = d.BeginScan("b", kModeInclude, full); r >= 0; r = d.ContinueScan())
        here.push_back(r);
      EXPECT_EQ(here, reference::Hits(ref, "b", kModeInclude, full, true));
    }
  }
}

// Pages of the file in [from, to) that are in the page cache: bytes that
// something read. -1 when residency cannot be seen.
long ResidentPages(const std::string& path, size_t from, size_t to) {
  auto m = MappedFile::Open(path);
  if (!m.ok() || m->size() < to) return -1;
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((to - from) / page);
  if (mincore(const_cast<char*>(m->data()) + from, in.size() * page, in.data()) != 0) return -1;
  long n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

// Four records at the start of title and content files that go on, empty,
// for 256 MB: no lookup may read past the last byte a record refers to.
TEST(ScanBounds, LookupsStopAtTheFarthestRecord) {
  testutil::TempDir dir;
  testutil::DictFiles f =
      MakeFiles({{"ab", "one two"}, {"cd", "three"}, {"\xC6\xD0", "four"}, {"ef", "five"}});
  ASSERT_NO_FATAL_FAILURE(testutil::WriteFiles(dir / "d", f));
  constexpr size_t kHuge = size_t{256} << 20, kFrom = size_t{32} << 20;
  for (const char* ext : {kTitleExt, kNrExt}) {
    auto file = File::OpenReadWrite(dir / (std::string("d") + ext), false);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(file->Truncate(kHuge).ok());
  }
  ASSERT_EQ(ResidentPages(dir / "d.tit", kFrom, kHuge), 0) << "the tail must start unread";
  Fzd d(dir / "d.idx", dir / "d.tit", dir / "d.nr");
  ASSERT_TRUE(d.Opened());
  for (uint8_t mode : {kModeNormal, kModeExact, kModeInclude}) {
    for (bool full : {false, true}) {
      for (const char* term : {"zz", "b", "\xD0"}) {
        std::vector<int32_t> hits;
        for (int32_t r = d.BeginScan(term, mode, full); r >= 0; r = d.ContinueScan())
          hits.push_back(r);
        if (std::string(term) == "b" && mode == kModeInclude) {
          EXPECT_EQ(hits, std::vector<int32_t>{0});
        }
      }
    }
  }
  EXPECT_EQ(ResidentPages(dir / "d.tit", kFrom, kHuge), 0);
  EXPECT_EQ(ResidentPages(dir / "d.nr", kFrom, kHuge), 0);
}

}  // namespace
}  // namespace mireth
