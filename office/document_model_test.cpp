// The document model: blocks handed over in order, each once it can no
// longer change; conversions from any paragraph, counted as the word
// processor counts; the spool's failures refused and kept.
#include "office/document_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"
#include "office/tests/office_test_support.h"
#include "platform/codepage.h"
#include "platform/errno_text.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko::office::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Logs what it is handed: "p TEXT", "table COLUMNS", "row A|B [SHADES]", "end".
class RecordingSink : public BlockSink {
 public:
  Status Paragraph(std::string_view utf8) override { return Log("p " + std::string(utf8)); }
  Status TableStart(uint32_t columns, bool landscape) override {
    return Log("table " + std::to_string(columns) + (landscape ? " landscape" : ""));
  }
  Status TableRow(std::span<const std::string_view> cells, std::span<const int16_t> textures) override {
    std::string row = "row ";
    for (size_t c = 0; c < cells.size(); ++c) {
      if (c > 0) row += '|';
      row += cells[c];
    }
    if (!textures.empty()) {
      row += " [";
      for (size_t c = 0; c < textures.size(); ++c) row += (c ? "," : "") + std::to_string(textures[c]);
      row += "]";
    }
    return Log(row);
  }
  Status TableEnd() override { return Log("end"); }

  /// What was handed over since the last call.
  std::vector<std::string> Take() { return std::exchange(log_, {}); }

 private:
  Status Log(std::string entry) {
    log_.push_back(std::move(entry));
    return {};
  }
  std::vector<std::string> log_;
};

class DocumentModelTest : public ::testing::Test {
 protected:
  ScratchFolder folder_{ScratchFolder::Files::kStandIns};
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  // Buffers of 64 bytes: the text reaches the disk early.
  DocumentModel doc_{sink_, folder_.path(), 64};
};

TEST_F(DocumentModelTest, BlocksAreHandedOverOnceTheyCanNoLongerChange) {
  doc_.SetLandscape(true);
  doc_.InsertAtEnd(u"\r\nTitle\r\n");
  const int32_t start = doc_.End() - 1;
  doc_.InsertAtEnd(u"Name\tQty\r\nApple\t12\r\n");
  EXPECT_THAT(sink_->Take(), IsEmpty());  // a conversion may still take any of it
  const int32_t first = doc_.ConvertToTable(start);
  {
    DocumentModel::TableHold hold(doc_, first);  // as a table object holds it
    doc_.SetTexture(first, 0, 100);
    doc_.SetTexture(first, 1, 1000);
    doc_.InsertAtEnd(u"Next\r\n");
    // The paragraphs before the table are final; the table may still be shaded.
    EXPECT_THAT(sink_->Take(), ElementsAre("p ", "p Title"));
    doc_.SetTexture(first, 1, 0);
  }
  const int32_t second_start = doc_.End() - 1;
  doc_.InsertAtEnd(u"x\ty\tz\r\n");
  EXPECT_THAT(sink_->Take(), ElementsAre("table 2 landscape", "row Name|Qty [100,0]", "row Apple|12", "end"));
  doc_.SetLandscape(false);  // later tables and the page; not the table written
  DocumentModel::TableHold hold(doc_, doc_.ConvertToTable(second_start));
  doc_.InsertAtEnd(u"last words");
  EXPECT_THAT(sink_->Take(), ElementsAre("p Next"));
  ASSERT_TRUE(doc_.Finish().ok());
  // At the end every block goes, held or not, and the last paragraph too.
  EXPECT_THAT(sink_->Take(), ElementsAre("table 3", "row x|y|z", "end", "p last words"));
  EXPECT_THAT(folder_.Entries(), IsEmpty());
}

TEST(DocumentModelConversionTest, TakesTheParagraphHoldingItsStartAndCountsFromThere) {
  // Tabs by paragraph: the widest ones early, then fewer; many paragraphs
  // of characters one to four bytes long and one or two units wide, so that
  // the one holding the start is found among many: before the first that
  // the model marks, on one (the 1024th) and between two.
  std::vector<std::u16string> lines;
  for (int i = 0; i < 3000; ++i) {
    std::u16string text = i % 2 ? u"é" : u"日z";
    if (i % 5 == 0) text += u"😀";
    lines.push_back(std::u16string(static_cast<size_t>(i < 10 ? 6 : i % 3), u'\t') + text);
  }
  auto utf8 = [](std::u16string_view text) {
    std::string bytes(4 * text.size(), '\0');
    char* out = bytes.data();
    for (size_t i = 0; i < text.size();) out = EncodeUtf8(DecodeUtf16(text, i), out);
    bytes.resize(static_cast<size_t>(out - bytes.data()));
    return bytes;
  };
  for (const size_t from : {size_t{150}, size_t{1024}, size_t{2500}}) {
    for (const int32_t into : {0, 1}) {
      SCOPED_TRACE(std::to_string(from) + "+" + std::to_string(into));
      ScratchFolder folder(ScratchFolder::Files::kStandIns);
      auto sink = std::make_shared<RecordingSink>();
      DocumentModel doc(sink, folder.path(), 64);
      std::vector<int32_t> starts;
      for (const std::u16string& line : lines) {
        starts.push_back(doc.End() - 1);
        doc.InsertAtEnd(line + u"\r\n");
      }
      const int32_t end_before = doc.End();
      // From inside paragraph |from|: it is widened to the whole paragraph.
      const int32_t table = doc.ConvertToTable(starts[from] + into);
      DocumentModel::TableHold hold(doc, table);
      const DocumentModel::TableSize size = doc.SizeOf(table);
      EXPECT_EQ(size.rows, lines.size() - from);
      EXPECT_EQ(size.columns, 3u);  // the widest paragraphs before it do not count
      // Each row gives up its mark and its tabs and takes a mark per cell and one more.
      int32_t expected = end_before;
      for (size_t i = from; i < lines.size(); ++i) {
        const int32_t tabs = static_cast<int32_t>(std::count(lines[i].begin(), lines[i].end(), u'\t'));
        expected += -1 - tabs + static_cast<int32_t>(size.columns) + 1;
      }
      EXPECT_EQ(doc.End(), expected);
      ASSERT_TRUE(doc.Finish().ok());
      const std::vector<std::string> blocks = sink->Take();
      ASSERT_EQ(blocks.size(), from + 2 + size.rows + 1);
      EXPECT_EQ(blocks[0], "p " + utf8(lines[0]));
      EXPECT_EQ(blocks[from - 1], "p " + utf8(lines[from - 1]));
      EXPECT_EQ(blocks[from], "table 3");
      for (size_t i = from; i < from + 3; ++i) {
        // No tab, one or two: padded to three cells.
        const size_t tabs = i % 3;
        const std::string text = utf8(lines[i]).substr(tabs);
        EXPECT_EQ(blocks[i + 1], "row " + std::string(tabs, '|') + text + std::string(2 - tabs, '|'));
      }
      EXPECT_EQ(blocks.back(), "p ");
    }
  }
}

TEST_F(DocumentModelTest, ParagraphsEndWhereverTheirMarksFall) {
  // Marks, tabs, other control characters and wider characters at every
  // place within the four units that the model takes at once.
  std::vector<std::string> expected;
  for (size_t k = 0; k < 8; ++k) {
    const std::u16string pad(k, u'a');
    doc_.InsertAtEnd(pad + u"\tb\r\nc\x07\td\ne\rf\u00e9g\r\n");
    const std::string padding(k, 'a');
    for (std::string paragraph : {padding + "\tb", std::string("c\x07\td"), std::string("e"), std::string("f\u00e9g")}) {
      expected.push_back("p " + paragraph);
    }
  }
  // Each round: k + 2, 4, 1 and 3 units, and a mark each; then the final mark.
  EXPECT_EQ(doc_.End(), (0 + 7) * 8 / 2 + 8 * 14 + 1);
  ASSERT_TRUE(doc_.Finish().ok());
  expected.push_back("p ");
  EXPECT_EQ(sink_->Take(), expected);
}

// The text of |text|'s paragraphs as the sink gets them: cut at CR LF, CR
// and LF, a lone surrogate kept as U+FFFD.
std::vector<std::string> ParagraphsOf(std::u16string_view text) {
  std::vector<std::string> paragraphs;
  size_t from = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'\r' && text[i] != u'\n') continue;
    paragraphs.push_back("p " + WideToUtf8(text.substr(from, i - from)));
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    from = i + 1;
  }
  paragraphs.push_back("p " + WideToUtf8(text.substr(from)));
  return paragraphs;
}

TEST(DocumentModelBlocks, EveryBlockStepKeepsTheSameTextAndTabs) {
  // A character of every kind at every place of the blocks around it, in
  // texts of lengths around the blocks' sizes.
  const std::u16string specials[] = {u"",   u"\u00e9", u"\u65e5", u"\U0001F600", std::u16string(1, char16_t{0xD800}),
                                     std::u16string(1, char16_t{0xDC00}), u"\r\n", u"\r", u"\n", u"\t",
                                     u"\x07", u"\x7f", u"\u00ff", u"\u0100"};
  const std::u16string ascii = u"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
  std::u16string all;
  for (const std::u16string& special : specials) {
    for (size_t before = 0; before <= 35; ++before) {
      all += ascii.substr(0, before) + special + ascii.substr(0, (before * 7) % 37) + u"\r\n";
    }
  }
  std::vector<std::string> expected = ParagraphsOf(all);
  for (TextBlocks blocks : {TextBlocks::Units, TextBlocks::Words, TextBlocks::Vector}) {
    SCOPED_TRACE(static_cast<int>(blocks));
    ScratchFolder folder(ScratchFolder::Files::kStandIns);
    auto sink = std::make_shared<RecordingSink>();
    DocumentModel doc(sink, folder.path(), 64, blocks);
    // A text a paragraph, and the whole again in one text.
    for (size_t from = 0; from < all.size();) {
      const size_t end = all.find(u"\r\n", from) + 2;
      doc.InsertAtEnd(std::u16string_view(all).substr(from, end - from));
      from = end;
    }
    const int32_t half = doc.End();
    doc.InsertAtEnd(all);
    EXPECT_EQ(doc.End(), 2 * half - 1);
    // Tabs at every place: each paragraph, made a table, is as wide as its tabs say.
    std::vector<std::string> tables;
    for (size_t length = 1; length <= 40; ++length) {
      for (size_t tab = 0; tab < length; tab += 3) {
        std::u16string line = ascii.substr(0, length);
        for (size_t t = tab; t < length; t += 5 + tab % 4) line[t] = u'\t';
        const int32_t start = doc.End() - 1;
        doc.InsertAtEnd(line + u"\r\n");
        const int32_t table = doc.ConvertToTable(start);
        ASSERT_GE(table, 0);
        const size_t columns = 1 + static_cast<size_t>(std::count(line.begin(), line.end(), u'\t'));
        EXPECT_EQ(doc.SizeOf(table).columns, columns) << WideToUtf8(line);
        std::string row = WideToUtf8(line);
        std::replace(row.begin(), row.end(), '\t', '|');
        tables.insert(tables.end(), {"table " + std::to_string(columns), "row " + row, "end"});
      }
    }
    ASSERT_TRUE(doc.Finish().ok());
    std::vector<std::string> handed = sink->Take();
    std::vector<std::string> want = expected;
    want.pop_back();  // the empty paragraph after the last mark
    want.insert(want.end(), expected.begin(), expected.end() - 1);
    want.insert(want.end(), tables.begin(), tables.end());
    want.push_back("p ");
    EXPECT_EQ(handed, want);
  }
}

TEST_F(DocumentModelTest, RowsAreCutAtEveryTab) {
  // Cells of every length up to two words, so that tabs fall at every
  // place of the eight bytes tested at once; short rows padded.
  std::vector<std::string> expected = {"table 5"};
  for (int r = 0; r < 24; ++r) {
    std::u16string line;
    std::string row = "row ";
    const int cells = r % 7 == 6 ? 2 : 5;
    for (int c = 0; c < 5; ++c) {
      const size_t length = static_cast<size_t>((r * 3 + c * 5) % 17);
      const std::string cell = c < cells ? std::string(length, static_cast<char>('a' + c)) : "";
      if (c > 0 && c < cells) line += u'\t';
      line.append(cell.begin(), cell.end());
      if (c > 0) row += '|';
      row += cell;
    }
    doc_.InsertAtEnd(line + u"\r\n");
    expected.push_back(row);
  }
  EXPECT_EQ(doc_.ConvertToTable(0), 0);
  ASSERT_TRUE(doc_.Finish().ok());
  expected.push_back("end");
  expected.push_back("p ");
  EXPECT_EQ(sink_->Take(), expected);
}

TEST_F(DocumentModelTest, ARangeHoldingATableIsRefusedAndOneAtTheEndGivesAnEmptyTable) {
  doc_.InsertAtEnd(u"before\r\n");
  const int32_t start = doc_.End() - 1;
  doc_.InsertAtEnd(u"a\tb\r\n");
  const int32_t table = doc_.ConvertToTable(start);
  EXPECT_EQ(table, 0);
  doc_.InsertAtEnd(u"after\r\n");
  for (int32_t inside : {0, start, start + 2}) {
    try {
      doc_.ConvertToTable(inside);
      ADD_FAILURE() << inside;
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), TextFor(UserText::TableInRange));
    }
  }
  EXPECT_EQ(doc_.ConvertToTable(doc_.End() - 1), -1);
  ASSERT_TRUE(doc_.Finish().ok());
  EXPECT_THAT(sink_->Take(), ElementsAre("p before", "table 2", "row a|b", "end", "p after", "p "));
}

TEST_F(DocumentModelTest, AParagraphTooWideForATableIsRefusedBeforeAnyOfTheTextIsKept) {
  doc_.InsertAtEnd(u"a\tb\r\n");
  const int32_t end = doc_.End();
  const std::u16string tabs31(31, u'\t');
  const struct {
    std::u16string text;
    const char* columns;
  } refused[] = {
      {u"kept?\r\n" + tabs31 + tabs31 + u"\t\r\n", "64"},
      {u"x" + std::u16string(5000, u'\t'), "5001"},
  };
  for (const auto& r : refused) {
    try {
      doc_.InsertAtEnd(r.text);
      ADD_FAILURE() << r.columns << " columns were taken";
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), FormatText(UserText::TableTooWide, kMaxTableColumns, r.columns));
    }
    EXPECT_EQ(doc_.End(), end);
  }
  // The tabs of the paragraph's text so far count too.
  doc_.InsertAtEnd(u"c" + tabs31);
  EXPECT_THROW(doc_.InsertAtEnd(tabs31 + u"\t\r\n"), AppError);
  doc_.InsertAtEnd(tabs31 + u"\r\n");
  ASSERT_TRUE(doc_.Finish().ok());
  const std::string kept_tabs(62, '\t');
  EXPECT_THAT(sink_->Take(), ElementsAre("p a\tb", "p c" + kept_tabs, "p "));
}

TEST_F(DocumentModelTest, ALongTextIsKeptWholeThoughConvertedAPieceAtATime) {
  // Marks and characters of two to four bytes across every place where a
  // piece of the conversion ends.
  const std::u16string line = u"ab\u00e9\u65e5\U0001F600\tz\r\n";
  std::u16string text;
  for (int i = 0; i < 50000; ++i) text += line;
  doc_.InsertAtEnd(text);
  const int32_t table = doc_.ConvertToTable(0);
  EXPECT_EQ(doc_.SizeOf(table).rows, 50000u);
  ASSERT_TRUE(doc_.Finish().ok());
  std::vector<std::string> expected = {"table 2"};
  expected.insert(expected.end(), 50000, "row ab\u00e9\u65e5\U0001F600|z");
  expected.push_back("end");
  expected.push_back("p ");
  EXPECT_EQ(sink_->Take(), expected);
}

TEST_F(DocumentModelTest, AFailedSpoolWriteRefusesTheCallAndEveryChangeAfterIt) {
  std::string reason;
  {
    FileSizeLimit limit(256);
    try {
      for (int i = 0; i < 100; ++i) doc_.InsertAtEnd(u"a line of the document\tthat fills the spool\r\n");
      ADD_FAILURE() << "the spool took everything";
    } catch (const AppError& e) {
      reason = e.message();
    }
  }
  EXPECT_EQ(reason, FormatText(UserText::DocumentWriteFailed, ErrnoReason(EFBIG)));
  EXPECT_THROW(doc_.InsertAtEnd(u"more\r\n"), AppError);
  EXPECT_THROW(doc_.ConvertToTable(0), AppError);
  Status finished = doc_.Finish();
  EXPECT_EQ(finished.reason(), ErrnoReason(EFBIG));
  EXPECT_THAT(folder_.Entries(), IsEmpty());
}

TEST_F(DocumentModelTest, AfterTheEndChangesAreRefused) {
  doc_.InsertAtEnd(u"done\r\n");
  ASSERT_TRUE(doc_.Finish().ok());
  try {
    doc_.InsertAtEnd(u"late\r\n");
    FAIL();
  } catch (const AppError& e) {
    EXPECT_THAT(e.message(), HasSubstr(TextFor(UserText::DocumentClosed)));
  }
  EXPECT_FALSE(doc_.Finish().ok());
}

}  // namespace
}  // namespace tabelko::office::testing
