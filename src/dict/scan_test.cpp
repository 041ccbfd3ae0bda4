#include <gtest/gtest.h>

#include "dict/dict_test_util.h"
#include "dict/fzd.h"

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
    testutil::WriteFiles(dir_ / "d", MakeFiles(entries));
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
      {"\xA3\xE1", kModeNormal, {4}},   // full-width a matches A
      {"\xC6\xD0", kModeInclude, {4}},
      {"", kModeNormal, {0, 1, 2, 3, 4}},
      {"", kModeExact, {}},
      {"", kModeInclude, {}},
      {"ab", 3, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(All(c.term, c.mode, false), c.hits) << c.term << int(c.mode);
}

TEST_F(ScanTest, CaseSensitiveFallbackForInclude) {
  Make({{"abc", ""}, {"\xB0" "b", ""}});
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
  testutil::WriteFiles(dir_ / "z", {"", std::string(1, '\0'), ""});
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
