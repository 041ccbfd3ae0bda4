/*
 * Checks that hit references survive encoding and decoding, including dictionary numbers past 127
 * and large entry indices.
 */
#include "dict/hitref.h"

#include <gtest/gtest.h>

namespace mireth {
namespace {

TEST(HitRef, RoundTripsBeyond127Dictionaries) {
  // Dictionary 1 contributes 16777216, plus entry 5, giving 16777221.
  EXPECT_EQ(EncodeHitRef({1, 5}), 16777221u);
  for (HitRef h : {HitRef{0, 0}, HitRef{127, 49999}, HitRef{128, 0}, HitRef{255, 1},
                   HitRef{300, 49999}, HitRef{100000, 7}})
    EXPECT_EQ(DecodeHitRef(EncodeHitRef(h)), h) << h.dict << "/" << h.entry;
  EXPECT_NE(EncodeHitRef({128, 0}), EncodeHitRef({0, 0}));
}

}  // namespace
}  // namespace mireth
