// The Linux program gives blocks of 2 MiB and more mappings of their own;
// this binary is linked with that allocator, so every test here and in the
// rest of the binary runs on it.

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(LargeBlocks, AreWholeAndFreedInAnyOrderEvenPastTheListsRoom) {
  constexpr std::size_t kBlock = (std::size_t{2} << 20) + 100;
  // More live at once than the allocator lists: the rest come from malloc,
  // and each is freed by the right hand.
  // Only a few are written: each written one holds a huge page.
  std::vector<std::unique_ptr<char[]>> blocks;
  for (int i = 0; i < 1100; ++i) blocks.emplace_back(new char[kBlock]);
  const std::size_t written[] = {0, 1, 1023, 1024, 1099};
  for (std::size_t i : written) {
    blocks[i][0] = static_cast<char>(i);
    blocks[i][kBlock - 1] = static_cast<char>(i + 1);
  }
  for (std::size_t i : written) {
    EXPECT_EQ(blocks[i][0], static_cast<char>(i));
    EXPECT_EQ(blocks[i][kBlock - 1], static_cast<char>(i + 1));
  }
  for (std::size_t i = 0; i < blocks.size(); i += 2) blocks[i].reset();
  for (std::size_t i = blocks.size(); i-- > 0;) blocks[i].reset();

  // A text that grows across the size keeps its bytes.
  std::string text;
  for (int i = 0; i < 300000; ++i) text += "0123456789abcdef";
  EXPECT_EQ(text.size(), 4800000u);
  EXPECT_EQ(text.substr(4799984), "0123456789abcdef");
}

}  // namespace
