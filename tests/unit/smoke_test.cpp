/*
 * Checks the length of a page head written with an empty title.
 */
#include <gtest/gtest.h>

#include "convert/page.h"

TEST(Smoke, HeadIs430BytesWithoutTitle) {
  tarvenlok::OutputText out;
  tarvenlok::appendPageHead(out, "");
  EXPECT_EQ(out.text().size(), 430u);
}
