// The spreadsheet server: application, workbooks, the worksheet, ranges and
// interiors, as the spreadsheet writer drives them.
#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "office/application.h"
#include "office/dispatch.h"
#include "office/workbook_file.h"
#include "platform/codepage.h"

namespace tabelko::office {

namespace {

// These values lie outside both 1 to 56 and -90 to 90, so none can be mistaken for a colour index
// or an angle.
constexpr int32_t kColorNone = -4142;
constexpr int32_t kColorAutomatic = -4105;
constexpr int32_t kVertical = -4166;
constexpr int32_t kHorizontal = -4128;
constexpr int32_t kUpward = -4170;
constexpr int32_t kDownward = -4171;

using Book = std::shared_ptr<WorkbookFile>;

std::string Utf8(std::u16string_view text) { return WideToUtf8(text); }

// A result of 0 comes from the two named constants alone: an index of 0 is refused, as is 57,
// while 1 to 56 pass unchanged.
int FillFor(int32_t color_index) {
  if (color_index == kColorNone || color_index == kColorAutomatic) return 0;
  if (color_index >= 1 && color_index <= 56) return color_index;
  throw Refusal(UserText::BadColorIndex, color_index);
}

int16_t RotationFor(int32_t orientation) {
  // Named values are tried before degrees: -4170 gives 90, 45 stays 45, and 91 is refused. The
  // limit of 90 either way also keeps the cast to int16_t from losing anything.
  switch (orientation) {
    case kVertical: return kStackedRotation;
    case kHorizontal: return 0;
    case kUpward: return 90;
    case kDownward: return -90;
  }
  if (orientation >= -90 && orientation <= 90) return static_cast<int16_t>(orientation);
  throw Refusal(UserText::BadCellOrientation, orientation);
}

CellArea AreaFor(std::u16string_view text) {
  CellArea area;
  if (!ParseAddress(text, area)) throw Refusal(UserText::BadAddress, Utf8(text));
  return area;
}

CellArea AreaFor(const WireArg& address) {
  std::u16string scratch;
  return AreaFor(TextArg(address, scratch));
}

// The cell |row|, |column| counted from the top-left cell of |area|.
CellArea CellOf(const CellArea& area, int32_t row, int32_t column) {
  // The sums are 64-bit so that a huge index meets the limits below instead of overflowing. From
  // first row 5, row 3 gives 5 + 3 - 1 = 7, and row 0 gives 4, the row above. The sheet's edge is
  // the limit, not the area's own.
  int64_t r = int64_t{area.first_row} + row - 1;
  int64_t c = int64_t{area.first_column} + column - 1;
  if (r < 1 || r > kMaxRows) {
    throw Refusal(UserText::RowOutsideSheet, r);
  }
  if (c < 1 || c > kMaxColumns) {
    throw Refusal(UserText::ColumnOutsideSheet, c);
  }
  CellArea cell;
  cell.first_row = cell.last_row = static_cast<int32_t>(r);
  cell.first_column = cell.last_column = static_cast<int32_t>(c);
  return cell;
}

// Guards the members that would otherwise act on just the top-left cell of a larger area.
void ExpectSingleCell(const CellArea& area, std::string_view member) {
  if (!area.SingleCell()) {
    throw Refusal(UserText::SingleCellOnly, member);
  }
}

// The fill side of a range. It holds its own copy of the area, so it stays on its cell when the
// range it came from is given a new address.
class InteriorObject final : public ServerObject {
 public:
  InteriorObject(Book book, CellArea area) : ServerObject(kNames), book_(std::move(book)), area_(area) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::ColorIndex: {
        ExpectWrite(kind);
        ExpectArgCount(args, 1, 1);
        int fill = FillFor(IntArg(args[0]));
        ExpectSingleCell(area_, "ColorIndex");
        book_->SetFill(area_.first_row, area_.first_column, fill);
        return {};
      }
    }
    throw NotSupported();
  }

 private:
  // The member number is cast straight to this enum, so its order must match kMembers; the same
  // holds for the other classes here.
  enum class Member { ColorIndex };
  static constexpr std::array<std::string_view, 1> kMembers{"ColorIndex"};
  static constexpr MemberTable kNames{kMembers};
  Book book_;
  CellArea area_;
};

// A rectangle of cells over the shared workbook. Writes are passed to the book as they come; the
// area changes after construction only when a parent range reuses this object in CellResult.
class RangeObject final : public ServerObject {
 public:
  RangeObject(Book book, CellArea area) : ServerObject(kNames), book_(std::move(book)), area_(area) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Cells: {
        ExpectRead(kind);
        ExpectArgCount(args, 2, 2);
        // Counted from this range's corner, not the sheet's: from B2, Cells(1, 2) is C2, as column
        // 2 + 2 - 1 = 3.
        return CellResult(CellOf(area_, IntArg(args[0]), IntArg(args[1])));
      }
      case Member::Value: {
        ExpectWrite(kind);
        ExpectArgCount(args, 1, 1);
        ExpectSingleCell(area_, "Value");
        std::u16string scratch;
        book_->SetValue(area_.first_row, area_.first_column, TextArg(args[0], scratch));
        return {};
      }
      case Member::NumberFormat: {
        ExpectWrite(kind);
        ExpectArgCount(args, 1, 1);
        ExpectSingleCell(area_, "NumberFormat");
        std::u16string scratch;
        book_->SetNumberFormat(area_.first_row, area_.first_column, TextArg(args[0], scratch));
        return {};
      }
      case Member::Interior:
        ExpectRead(kind);
        ExpectArgCount(args, 0, 0);
        return NewObject<InteriorObject>(book_, area_);
      case Member::Orientation:
        ExpectWrite(kind);
        ExpectArgCount(args, 1, 1);
        SetOrientation(RotationFor(IntArg(args[0])));
        return {};
      // Accepted without effect: no selection is kept, and the arguments are not counted.
      case Member::Select:
      case Member::Activate:
        ExpectRead(kind);
        return {};
      case Member::EntireColumn: {
        ExpectRead(kind);
        // Widens a copy, so this range keeps its own address: B3 gives column B from row 1 to
        // kMaxRows.
        CellArea columns = area_;
        columns.first_row = 1;
        columns.last_row = kMaxRows;
        return Make(columns);
      }
      case Member::EntireRow: {
        ExpectRead(kind);
        CellArea rows = area_;
        rows.first_column = 1;
        rows.last_column = kMaxColumns;
        return Make(rows);
      }
      case Member::AutoFit:
        ExpectRead(kind);
        // Whole rows are accepted and left as they are; a lone cell or a block is refused.
        if (area_.WholeColumns()) {
          book_->AutoFit(area_.first_column, area_.last_column);
        } else if (!area_.WholeRows()) {
          throw Refusal(UserText::AutoFitWholeOnly);
        }
        return {};
      case Member::Row: ExpectRead(kind); return Variant::Int32(area_.first_row);
      case Member::Column: ExpectRead(kind); return Variant::Int32(area_.first_column);
    }
    throw NotSupported();
  }

 private:
  enum class Member {
    Cells, Value, NumberFormat, Interior, Orientation, Select, Activate,
    EntireColumn, EntireRow, AutoFit, Row, Column,
  };
  static constexpr std::array<std::string_view, 12> kMembers{
      "Cells", "Value", "NumberFormat", "Interior", "Orientation", "Select", "Activate",
      "EntireColumn", "EntireRow", "AutoFit", "Row", "Column"};
  static constexpr MemberTable kNames{kMembers};

  Variant Make(const CellArea& area) { return NewObject<RangeObject>(book_, area); }

  // The writers let go of each cell they are handed before they ask for the
  // next: a cell range no one else holds any more is handed out again with
  // its new address, instead of a new one being made.
  Variant CellResult(const CellArea& area) {
    // A count of 1 means this member is the sole owner, so no handle sees its address change.
    // While a handle is still out, the other branch makes a new cell and the old one keeps its
    // address.
    if (last_cell_ && last_cell_.use_count() == 1) {
      last_cell_->area_ = area;
    } else {
      last_cell_ = std::allocate_shared<RangeObject>(Recycler<RangeObject>(), book_, area);
    }
    return ObjectResult(last_cell_);
  }

  void SetOrientation(int16_t rotation) {
    // Rows "5:7" become three row settings; columns and blocks of cells are refused before
    // anything is set.
    if (area_.SingleCell()) {
      book_->SetCellRotation(area_.first_row, area_.first_column, rotation);
    } else if (area_.WholeRows()) {
      for (int32_t row = area_.first_row; row <= area_.last_row; ++row) book_->SetRowRotation(row, rotation);
    } else {
      throw Refusal(UserText::OrientationCellOrRowsOnly);
    }
  }

  Book book_;
  CellArea area_;
  std::shared_ptr<RangeObject> last_cell_;  ///< the cell last read through Cells
};

// The way from a workbook to its ranges: it turns addresses and indexes into areas and holds no
// cell data. Its members are all reads, hence the one check ahead of the switch.
class WorksheetObject final : public ServerObject {
 public:
  explicit WorksheetObject(Book book) : ServerObject(kNames), book_(std::move(book)) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    ExpectRead(kind);
    switch (static_cast<Member>(member)) {
      case Member::Activate:
      case Member::Select: return {};
      case Member::Range: ExpectArgCount(args, 1, 1); return Addressed(args[0]);
      case Member::Cells: {
        ExpectArgCount(args, 2, 2);
        // A default area serves as the origin, so the indexes count from the sheet's first cell.
        CellArea sheet;
        return Make(CellOf(sheet, IntArg(args[0]), IntArg(args[1])));
      }
      case Member::Rows: {
        ExpectArgCount(args, 1, 1);
        CellArea rows = LinesFor(args[0], true);
        return Make(rows);
      }
      case Member::Columns: {
        ExpectArgCount(args, 1, 1);
        return Make(LinesFor(args[0], false));
      }
      case Member::Name: return Variant::String(u"Sheet1");
    }
    throw NotSupported();
  }

 private:
  enum class Member { Activate, Select, Range, Cells, Rows, Columns, Name };
  static constexpr std::array<std::string_view, 7> kMembers{"Activate", "Select", "Range", "Cells",
                                                            "Rows",     "Columns", "Name"};
  static constexpr MemberTable kNames{kMembers};

  Variant Make(const CellArea& area) { return NewObject<RangeObject>(book_, area); }

  // The writers name the same origin cell for every cell they write, so the
  // range last read is kept and handed out again: a range never changes.
  Variant Addressed(const WireArg& arg) {
    std::u16string scratch;
    std::u16string_view text = TextArg(arg, scratch);
    // The type check covers the first call, when an empty address would equal the empty
    // last_address_ and hand back an Empty variant.
    if (last_range_.type() != Variant::Type::Object || text != last_address_) {
      // Made before the address is stored: AreaFor throws on a bad address, and the old pair then
      // still match. The range comes from Make, not CellResult, so it is not given a new address
      // later.
      last_range_ = Make(AreaFor(text));
      last_address_ = text;
    }
    return last_range_;
  }

  // Whole rows ("5:5", 5) or whole columns ("B:IV", 2).
  static CellArea LinesFor(const WireArg& arg, bool rows) {
    CellArea area;
    // Text can come directly, by reference or inside a variant; anything else is read as a line
    // number.
    bool numeric = arg.kind != ArgKind::String && arg.kind != ArgKind::StringRef &&
                   !(arg.kind == ArgKind::Value && arg.value.type() == Variant::Type::String);
    if (numeric) {
      int32_t n = IntArg(arg);
      // The number 5 becomes row 5 or column 5, and CellOf refuses one outside the sheet.
      area = rows ? CellOf(area, n, 1) : CellOf(area, 1, n);
    } else {
      area = AreaFor(arg);
    }
    // Addresses are widened as well: "B3:C4" read as rows gives the whole of rows 3 and 4.
    if (rows) {
      area.first_column = 1;
      area.last_column = kMaxColumns;
    } else {
      area.first_row = 1;
      area.last_row = kMaxRows;
    }
    return area;
  }

  Book book_;
  std::u16string last_address_;  ///< the text last_range_ was read from
  Variant last_range_;           ///< Empty until the first range is read
};

class WorkbookObject final : public ServerObject {
 public:
  explicit WorkbookObject(Book book) : ServerObject(kNames), book_(std::move(book)) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Worksheets:
      case Member::Sheets: ExpectRead(kind); return FirstSheet(args);
    }
    throw NotSupported();
  }

 private:
  enum class Member { Worksheets, Sheets };
  static constexpr std::array<std::string_view, 2> kMembers{"Worksheets", "Sheets"};
  static constexpr MemberTable kNames{kMembers};

  // The one sheet, by index 1 or by its name.
  Variant FirstSheet(std::span<WireArg> args) {
    ExpectArgCount(args, 1, 1);
    std::u16string scratch;
    bool by_name = args[0].kind == ArgKind::String || args[0].kind == ArgKind::StringRef;
    // Both "sheet1" and 1 find the sheet; index 2 or another name is refused, with the program's
    // argument in the message.
    bool first = by_name ? SameIgnoringAsciiCase(Utf8(args[0].text), "Sheet1") : IntArg(args[0]) == 1;
    if (!first) throw Refusal(UserText::NoSuchSheet, Utf8(TextArg(args[0], scratch)));
    // Each read makes a new worksheet object with no range remembered, so the kept range helps
    // only a program that holds on to its sheet.
    return NewObject<WorksheetObject>(book_);
  }

  Book book_;
};

// What the context keeps for a workbook. The output file is asked for in the constructor and
// handed over finished by Write; the book is shared with the program's handles, which may outlive
// this object.
class Workbook final : public ServerDocument {
 public:
  explicit Workbook(ServerContext& context)
      : book_(std::make_shared<WorkbookFile>(context.NewOutput(), TempFolder())) {}

  std::shared_ptr<AutoObject> NewObject() override { return std::make_shared<WorkbookObject>(book_); }
  Result<std::unique_ptr<PendingFile>> Write(ServerContext& context) override {
    // The host hears of the save before Close is called, with the percentage left at -1, not
    // known.
    context.Saving(".xlsx");
    return book_->Close();
  }

 private:
  Book book_;
};

}  // namespace

constexpr std::string_view kWorkbooksApplication[] = {"Visible", "Workbooks"};

// The lambda captures nothing, which lets it convert to the plain function pointer |make|; each
// call gives a separate workbook.
const DocumentKind kWorkbooks{
    MemberTable(kWorkbooksApplication), ".xlsx", UserText::WorkbookNoun, SavedDocument::Kind::Workbook,
    [](ServerContext& context) -> std::shared_ptr<ServerDocument> { return std::make_shared<Workbook>(context); }};

}  // namespace tabelko::office
