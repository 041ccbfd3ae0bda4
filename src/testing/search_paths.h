// Runs a test body once per byte-search loop the processor has (scalar, SSE2,
// AVX2), so each fast loop is held to the same expectations.
#pragma once

#include <gtest/gtest.h>

#include "base/gbk.h"

namespace mireth::testutil {

inline const char* SearchPathName(gbk::SearchPath p) {
  switch (p) {
    case gbk::SearchPath::kScalar:
      return "scalar";
    case gbk::SearchPath::kSse2:
      return "SSE2";
    case gbk::SearchPath::kAvx2:
      return "AVX2";
    case gbk::SearchPath::kBest:
      break;
  }
  return "best";
}

template <typename Body>
void ForEachSearchPath(Body body) {
  struct Restore {
    ~Restore() { gbk::ForceSearchPathForTesting(gbk::SearchPath::kBest); }
  } restore;
  for (gbk::SearchPath p : gbk::AvailableSearchPaths()) {
    SCOPED_TRACE(SearchPathName(p));
    EXPECT_TRUE(gbk::ForceSearchPathForTesting(p));
    body();
  }
}

}  // namespace mireth::testutil
