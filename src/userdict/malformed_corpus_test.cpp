// The checked-in corpus of damaged dictionaries and tagged texts: reading,
// scanning and importing them never fails hard and never reaches outside
// the data.
#include <gtest/gtest.h>

#include <vector>

#include "dict/fzd.h"
#include "userdict/import.h"
#include "userdict/userdict_test_util.h"

namespace mireth {
namespace {

using testutil::TempDir;

// Every case path is this root plus a folder and a name, so the trailing slash is needed.
const std::string kCorpus = std::string(MIRETH_TESTDATA) + "/malformed/";

// Expected result for one damaged dictionary: whether Fzd reports it opened, and the exact titles
// and contents in record order. Count must equal the number of titles.
struct DictCase {
  const char* name;
  bool open;
  std::vector<std::string> titles;
  std::vector<std::string> contents;
};

// Each dictionary is read straight from the corpus folder and is not copied.
TEST(MalformedCorpus, DamagedDictionariesReadInsideTheirFiles) {
  const DictCase cases[] = {
      {"truncated-index", true, {"a", "b"}, {"x", "y"}},
      {"offsets-past-ends", true, {"a", "", "", "a"}, {"x", "", "", ""}},
      {"title-without-nul", true, {"abcdef", "cdef"}, {"xyz", ""}},
      {"empty-files", false, {}, {}},
      {"half-characters", true, {"\xC6", ""}, {"\xD0", ""}},
      {"paragraph-marks", true, {"a", "b"}, {"\r\n\r\n\r\n\r\n\r\n\r\n", "\r\n\r\n\r\n\r\n"}},
  };
  for (const DictCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string base = kCorpus + "dicts/" + c.name + "/d";
    Fzd d(base + ".idx", base + ".tit", base + ".nr");
    ASSERT_EQ(d.Opened(), c.open);
    ASSERT_EQ(d.Count(), static_cast<int32_t>(c.titles.size()));
    // Each record is read back, so a damaged offset or length must give a bounded string, never
    // bytes from outside the files.
    for (int32_t i = 0; i < d.Count(); ++i) {
      EXPECT_EQ(d.GetTitle(i), c.titles[i]) << i;
      EXPECT_EQ(d.GetContent(i), c.contents[i]) << i;
    }
    // All three scan modes, with and without full, may return only record numbers below Count. A
    // negative result ends the scan.
    for (uint8_t mode = 0; mode < 3; ++mode)
      for (bool full : {false, true})
        for (int32_t r = d.BeginScan("a", mode, full); r >= 0; r = d.ContinueScan())
          EXPECT_LT(r, d.Count());
  }
}

// Expected result of importing one damaged tagged text: whether the status is ok, how many records
// are written and how many entries are skipped.
struct TaggedCase {
  const char* name;
  bool completed;
  int32_t records;
  int32_t skipped;
};

TEST(MalformedCorpus, DamagedTaggedTextsImportSafely) {
  const TaggedCase cases[] = {
      {"nul-inside.txt", true, 1, 0},
      {"no-closing-block.txt", true, 0, 0},
      {"lower-case-tags.txt", true, 0, 0},
      {"overlong-title.txt", true, 1, 1},
      {"overlong-content.txt", true, 1, 2},
      {"binary-junk.txt", false, 0, 0},  // neither GBK nor UTF-8
      {"cut-tags.txt", true, 0, 0},
  };
  for (const TaggedCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Each import goes into a fresh empty dictionary in its own temporary folder, so records and
    // Count start at zero.
    auto d = testutil::EmptyDict(dir);
    ImportResult r = ImportTaggedText(*d, kCorpus + "tagged/" + c.name);
    EXPECT_EQ(r.status.ok(), c.completed) << r.status.message();
    EXPECT_EQ(r.records_added, c.records);
    EXPECT_EQ(r.skipped, c.skipped);
    // This holds even when the import fails, as it does for binary junk.
    EXPECT_TRUE(testutil::RecordsInsideFiles(dir / "d"));
    EXPECT_EQ(d->Count(), c.records);
  }
}

}  // namespace
}  // namespace mireth
