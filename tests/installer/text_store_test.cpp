// The text store: a text longer than the limit, and a store that fills up, stop the run with
// their numbers, exactly when the store is full and not a byte earlier.
#include <gtest/gtest.h>

#include "installer/error_stop.h"
#include "installer/run_end.h"
#include "installer/text.h"
#include "tests/support/expected_reports.h"
#include "tests/support/scenario.h"

namespace tovim_test {
namespace {

TEST(TextStore, ALongerTextThanTheLimitStopsWith15) {
  static char half[kMaxTextLength / 2 + 1];
  Outcome outcome = RunPiece([] {
    SetLocation(77);
    Text piece = CopyText(half, sizeof half);
    Concat(piece, piece);
  });
  EXPECT_EQ(outcome.rows[1], ExpectedReport(kTooLongNumber, 77));
}

TEST(TextStore, AFullStoreStopsWith14) {
  static char block[kMaxTextLength];
  Outcome outcome = RunPiece([] {
    SetLocation(78);
    for (int i = 0; i < 3; ++i) CopyText(block, sizeof block);
  });
  EXPECT_EQ(outcome.rows[1], ExpectedReport(kStoreFullNumber, 78));
}

// The store is full when its last byte holds a text or a table entry (an offset and a length,
// two bytes each): until then every text and entry is taken, and the next byte or entry stops
// the run with 14. Each case fills the empty store with a text of the longest length and then
// the rest by one way of making texts, to the last byte or one byte beyond; the entries, after
// texts that leave four bytes free or three.
TEST(TextStore, StopsWith14ExactlyWhenFullNotAByteEarlier) {
  enum class Then { kCopy, kAppendBytes, kConcat, kTableEntry };
  struct Case {
    const char* name;
    Then then;
    uint16_t beyond;  // bytes asked for beyond the store's end: 0 fits, 1 does not
  };
  constexpr uint16_t kEntryBytes = 4;
  constexpr uint16_t kRest = kTextStoreBytes - kMaxTextLength;
  static const std::string longest(kMaxTextLength, 'l'), rest(kRest + 1, 'r');
  for (const Case& c : {Case{"copy", Then::kCopy, 0}, Case{"copy", Then::kCopy, 1},
                        Case{"bytes", Then::kAppendBytes, 0}, Case{"bytes", Then::kAppendBytes, 1},
                        Case{"join", Then::kConcat, 0}, Case{"join", Then::kConcat, 1},
                        Case{"entry", Then::kTableEntry, 0}, Case{"entry", Then::kTableEntry, 1}}) {
    SCOPED_TRACE(testing::Message() << c.name << " beyond " << c.beyond);
    Outcome outcome = RunPiece([&c] {
      SetLocation(79);
      Text line = CopyText(longest.data(), kMaxTextLength);
      const uint16_t texts = c.then == Then::kTableEntry ? uint16_t(kRest - kEntryBytes + c.beyond)
                                                         : uint16_t(kRest + c.beyond);
      switch (c.then) {
        case Then::kCopy:
        case Then::kTableEntry: CopyText(rest.data(), texts); break;
        case Then::kAppendBytes: {
          Text text = BeginText();
          for (uint16_t i = 0; i < texts; ++i) AppendByte(text, rest[i]);
          break;
        }
        case Then::kConcat:
          Concat(Left(line, uint16_t(texts / 2)), Text{rest.data(), uint16_t(texts - texts / 2)});
          break;
      }
      if (c.then == Then::kTableEntry) AppendToTextTable(line);
      EndRun();
    });
    EXPECT_EQ(outcome.fault, "");
    EXPECT_EQ(outcome.rows[1], c.beyond == 0 ? "" : ExpectedReport(kStoreFullNumber, 79));
  }
}

}  // namespace
}  // namespace tovim_test
