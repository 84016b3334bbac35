#include "Project1/base/utf8_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/codepage.h"

namespace tabelko {
namespace {

// Every width's check, the narrow one too though this processor may run a
// wider one, against the strict decoder: a text is valid UTF-8 when decoding
// and encoding it again gives its own bytes.
TEST(Utf8Blocks, EachWidthAgreesWithTheStrictDecoder) {
  struct Width {
    const char* name;
    Utf8BlockCheck check;
  };
  const Width widths[] = {{"16", Utf8Blocks16}, {"fastest", FastestUtf8BlockCheck()}};
  const unsigned char alphabet[] = {'a', 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF,
                                    0xE0, 0xE3, 0xEC, 0xED, 0xEE, 0xF0, 0xF3, 0xF4, 0xF5, 0xFF};
  // Mostly valid text, the edges of each sequence's range among it, and now
  // and then a byte from |alphabet| that may break it.
  const char* const sequences[] = {"a", "\xC2\x80", "\xDF\xBF", "東", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xEE\x80\x80",
                               "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"};
  std::mt19937 random(54321);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    for (size_t pieces = random() % 40; pieces > 0; --pieces) {
      if (random() % 16 == 0) {
        text += static_cast<char>(alphabet[random() % sizeof alphabet]);
      } else {
        text += sequences[random() % (round % 2 ? 1 : std::size(sequences))];
      }
    }
    // Three NULs before (no sequence open), NULs after up to a whole block:
    // a sequence cut short at the end fails, as at the end of an input.
    std::string room = std::string(3, '\0') + text;
    room.resize(3 + (text.size() / kUtf8Block + 1) * kUtf8Block, '\0');
    const auto* p = reinterpret_cast<const unsigned char*>(room.data()) + 3;
    const bool is_utf8 = WideToUtf8(Utf8ToWide(text)) == text;
    const bool non_ascii = std::any_of(text.begin(), text.end(), [](char c) { return c & 0x80; });
    for (const Width& width : widths) {
      bool high = false;
      ASSERT_EQ(width.check(p, room.size() - 3, high), is_utf8) << width.name << ": " << ::testing::PrintToString(text);
      if (is_utf8) {
        EXPECT_EQ(high, non_ascii) << width.name << ": " << ::testing::PrintToString(text);
      }
    }
  }
}

}  // namespace
}  // namespace tabelko
