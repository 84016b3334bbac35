// The document server: application, documents, ranges, fonts, page setup
// and tables, as the document writer drives them.
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "office/application.h"
#include "office/dispatch.h"
#include "office/docx_file.h"
#include "office/document_model.h"

namespace tabelko::office {

namespace {

// Answers the automation calls that build a document and turns the result into a .docx file. Each
// call reaches an object's Invoke, which picks a member by number, checks the arguments and either
// acts on the shared DocumentModel or returns a child object: document to range, range to font or
// table, table to cell, cell to shading. The child objects hold the same model through a shared
// pointer plus their own position in it, so their changes meet there. Document owns the output
// file and the stream that the model writes to. Its Write ends the model first, then closes the
// stream, checks the archive and gives up the file.
constexpr int32_t kSeparateByTabs = 1;
constexpr int32_t kTableFormatNone = 0;
constexpr int32_t kPortrait = 0;
constexpr int32_t kLandscape = 1;

using Doc = std::shared_ptr<DocumentModel>;

// The shading of one cell. The cell index arrives already checked by TableObject, so nothing here
// tests it again.
class ShadingObject final : public ServerObject {
 public:
  ShadingObject(Doc doc, int32_t table, uint64_t cell)
      : ServerObject(kNames), doc_(std::move(doc)), hold_(*doc_, table), table_(table), cell_(cell) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Texture:
        // Anything but a write counts as a read and gives the stored texture, 0 to 1000.
        if (kind != InvokeKind::Write) return Variant::Int32(doc_->Texture(table_, cell_));
        ExpectArgCount(args, 1, 1);
        SetTexture(IntArg(args[0]));
        return {};
    }
    throw NotSupported();
  }

 private:
  // Invoke casts the member number straight to this enum, so the order here must stay that of
  // kMembers. The same holds for the other objects below.
  enum class Member { Texture };
  static constexpr std::array<std::string_view, 1> kMembers{"Texture"};
  static constexpr MemberTable kNames{kMembers};

  // Accepts exact steps only and does not round: 125 is stored, 33 is refused. ShadingValue in
  // docx_file.cpp needs a case for each nonzero step, because a value it does not know is written
  // as no shading at all; that is also how 0 works.
  void SetTexture(int32_t texture) {
    // Tenths of a percent in the steps the file format can show.
    static constexpr int16_t kTextures[] = {0,   50,  100, 125, 150, 200, 250, 300, 350, 375, 400, 450, 500,
                                            550, 600, 625, 650, 700, 750, 800, 850, 875, 900, 950, 1000};
    for (int16_t t : kTextures) {
      if (t == texture) {
        doc_->SetTexture(table_, cell_, t);
        return;
      }
    }
    throw Refusal(UserText::BadTexture, texture);
  }

  Doc doc_;
  // Built from *doc_, so it has to be declared after doc_; it is also released before this
  // object's share of the model goes.
  DocumentModel::TableHold hold_;
  int32_t table_;
  uint64_t cell_;
};

// A step on the way to Shading: it passes its table and cell on and changes nothing itself. The
// shading object takes a hold of its own, so it does not depend on this one staying alive.
class CellObject final : public ServerObject {
 public:
  CellObject(Doc doc, int32_t table, uint64_t cell)
      : ServerObject(kNames), doc_(std::move(doc)), hold_(*doc_, table), table_(table), cell_(cell) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Shading:
        ExpectRead(kind);
        ExpectArgCount(args, 0, 0);
        return NewObject<ShadingObject>(doc_, table_, cell_);
    }
    throw NotSupported();
  }

 private:
  enum class Member { Shading };
  static constexpr std::array<std::string_view, 1> kMembers{"Shading"};
  static constexpr MemberTable kNames{kMembers};
  Doc doc_;
  DocumentModel::TableHold hold_;
  int32_t table_;
  uint64_t cell_;
};

// Serves both Columns and Rows. The number is copied in when the object is made and does not
// follow the table afterwards.
class CountObject final : public ServerObject {
 public:
  explicit CountObject(int32_t count) : ServerObject(kNames), count_(count) {}
  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg>, std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Count: ExpectRead(kind); return Variant::Int32(count_);
    }
    throw NotSupported();
  }

 private:
  enum class Member { Count };
  static constexpr std::array<std::string_view, 1> kMembers{"Count"};
  static constexpr MemberTable kNames{kMembers};
  int32_t count_;
};

class TableObject final : public ServerObject {
 public:
  // |table| -1 stands for the empty table of a conversion without paragraphs.
  TableObject(Doc doc, int32_t table)
      : ServerObject(kNames), doc_(std::move(doc)), hold_(*doc_, table), table_(table) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    // Every member of a table is read-only, so one check covers them all.
    ExpectRead(kind);
    // The size is asked for on each call. The empty table skips the model and gets the default
    // size, which has no columns.
    const DocumentModel::TableSize size = table_ < 0 ? DocumentModel::TableSize() : doc_->SizeOf(table_);
    const uint32_t rows = size.rows, columns = size.columns;
    switch (static_cast<Member>(member)) {
      case Member::Columns: return NewObject<CountObject>(static_cast<int32_t>(columns));
      case Member::Rows: return NewObject<CountObject>(static_cast<int32_t>(rows));
      case Member::Cell: {
        ExpectArgCount(args, 2, 2);
        int32_t r = IntArg(args[0]), c = IntArg(args[1]);
        // The tests against 1 come first, so the casts to unsigned see positive numbers only. With
        // 1 row and 2 columns, Cell(1, 3) is refused. An empty table refuses every cell, so no
        // CellObject is made for table -1.
        if (r < 1 || c < 1 || static_cast<uint32_t>(r) > rows || static_cast<uint32_t>(c) > columns) {
          throw Refusal(UserText::CellOutsideTable, r, c, rows, columns);
        }
        // Cells are numbered from 0, row by row: in a table of 4 columns, Cell(2, 3) is 1 * 4 + 2
        // = 6. The product is taken in 64 bits so that it cannot overflow.
        return NewObject<CellObject>(doc_, table_, uint64_t(r - 1) * columns + uint64_t(c - 1));
      }
    }
    throw NotSupported();
  }

 private:
  enum class Member { Columns, Rows, Cell };
  static constexpr std::array<std::string_view, 3> kMembers{"Columns", "Rows", "Cell"};
  static constexpr MemberTable kNames{kMembers};
  Doc doc_;
  DocumentModel::TableHold hold_;  ///< the table stays open to shading while this object lives
  int32_t table_;
};

// The size belongs to the whole document, not to the range; start_ and end_ serve only to check
// that the range covers everything.
class FontObject final : public ServerObject {
 public:
  FontObject(Doc doc, int32_t start, int32_t end)
      : ServerObject(kNames), doc_(std::move(doc)), start_(start), end_(end) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Size:
        // The model counts in half points: 21 is reported as 10.5.
        if (kind != InvokeKind::Write) return Variant::Double(doc_->font_half_points() / 2.0);
        ExpectArgCount(args, 1, 1);
        SetSize(NumberArg(args[0]));
        return {};
    }
    throw NotSupported();
  }

 private:
  enum class Member { Size };
  static constexpr std::array<std::string_view, 1> kMembers{"Size"};
  static constexpr MemberTable kNames{kMembers};

  // Takes 1 to 1638 points in steps of a half: 10.5 becomes 21 half points, while 10.25 would be
  // 20.5 and is refused. The range test is written as a negation so that NaN, which fails every
  // comparison, is refused too.
  void SetSize(double size) {
    double half_points = size * 2;
    if (!(size >= 1 && size <= 1638) || half_points != std::floor(half_points)) {
      throw Refusal(UserText::BadFontSize, std::to_string(size));
    }
    // The end is compared with the document as it is now, so a font taken from a range made before
    // more text was added is refused.
    if (start_ != 0 || end_ != doc_->End()) throw Refusal(UserText::FontSizeWholeOnly);
    doc_->SetFontHalfPoints(static_cast<int>(half_points));
  }

  Doc doc_;
  int32_t start_, end_;
};

// A pair of positions fixed when the range is made. They do not move when the document grows, so a
// caller needs a new range after adding text.
class RangeObject final : public ServerObject {
 public:
  RangeObject(Doc doc, int32_t start, int32_t end)
      : ServerObject(kNames), doc_(std::move(doc)), start_(start), end_(end) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t> named) override {
    switch (static_cast<Member>(member)) {
      case Member::Start: ExpectRead(kind); return Variant::Int32(start_);
      case Member::End: ExpectRead(kind); return Variant::Int32(end_);
      case Member::Text:
        ExpectWrite(kind);
        ExpectArgCount(args, 1, 1);
        // Text goes in only before the final paragraph mark, so the range must reach the end and
        // hold at most that mark. With the end at 5, ranges 4 to 5 and 5 to 5 pass, and 0 to 5 is
        // refused because writing would have to replace text.
        if (end_ != doc_->End() || start_ < end_ - 1) {
          throw Refusal(UserText::TextAtEndOnly);
        }
        doc_->InsertAtEnd(TextArg(args[0], scratch_));
        return {};
      case Member::Font:
        ExpectRead(kind);
        return NewObject<FontObject>(doc_, start_, end_);
      case Member::ConvertToTable: return ConvertToTable(kind, args, named);
      // These two are in the name table only so that ConvertToTable can recognise its named
      // arguments; called as members they are refused.
      case Member::Separator:
      case Member::Format: break;
    }
    throw NotSupported();
  }

 private:
  enum class Member { Start, End, Text, Font, ConvertToTable, Separator, Format };
  static constexpr std::array<std::string_view, 7> kMembers{"Start", "End", "Text", "Font",
                                                            "ConvertToTable", "Separator", "Format"};
  static constexpr MemberTable kNames{kMembers};

  // Turns the text from start_ to the end into a table. Positional arguments come first in args
  // and named ones follow in the order of named. With Separator and Format both named, positional
  // is 0 and they are args[0] and args[1]. A named Separator replaces a positional one.
  Variant ConvertToTable(InvokeKind kind, std::span<WireArg> args, std::span<const int32_t> named) {
    ExpectRead(kind);
    const size_t positional = args.size() - named.size();
    ExpectArgCount(args.first(positional), 0, 1);
    int32_t separator = positional ? IntArg(args[0]) : kSeparateByTabs;
    int32_t format = kTableFormatNone;
    for (size_t i = 0; i < named.size(); ++i) {
      int32_t value = IntArg(args[positional + i]);
      if (named[i] == static_cast<int32_t>(Member::Separator)) {
        separator = value;
      } else if (named[i] == static_cast<int32_t>(Member::Format)) {
        format = value;
      } else {
        throw NotSupported();
      }
    }
    // All refusals come before the model is touched, so a refused call leaves the document as it
    // was.
    if (separator != kSeparateByTabs) throw Refusal(UserText::BadSeparator, separator);
    if (format != kTableFormatNone) throw Refusal(UserText::BadTableFormat, format);
    if (end_ != doc_->End()) throw Refusal(UserText::TableToEndOnly);
    return NewObject<TableObject>(doc_, doc_->ConvertToTable(start_));
  }

  Doc doc_;
  int32_t start_, end_;
  std::u16string scratch_;
};

class PageSetupObject final : public ServerObject {
 public:
  explicit PageSetupObject(Doc doc) : ServerObject(kNames), doc_(std::move(doc)) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    switch (static_cast<Member>(member)) {
      case Member::Orientation: {
        if (kind != InvokeKind::Write) return Variant::Int32(doc_->landscape() ? kLandscape : kPortrait);
        ExpectArgCount(args, 1, 1);
        int32_t orientation = IntArg(args[0]);
        if (orientation != kPortrait && orientation != kLandscape) {
          throw Refusal(UserText::BadPageOrientation, orientation);
        }
        // One setting for the whole document. Write passes the value current at that time to the
        // stream for the section properties.
        doc_->SetLandscape(orientation == kLandscape);
        return {};
      }
    }
    throw NotSupported();
  }

 private:
  enum class Member { Orientation };
  static constexpr std::array<std::string_view, 1> kMembers{"Orientation"};
  static constexpr MemberTable kNames{kMembers};
  Doc doc_;
};

class DocumentObject final : public ServerObject {
 public:
  explicit DocumentObject(Doc doc) : ServerObject(kNames), doc_(std::move(doc)) {}

  Variant Invoke(int32_t member, InvokeKind kind, bool, std::span<WireArg> args,
                 std::span<const int32_t>) override {
    ExpectRead(kind);
    switch (static_cast<Member>(member)) {
      case Member::Range: return Range(args);
      case Member::PageSetup: return NewObject<PageSetupObject>(doc_);
    }
    throw NotSupported();
  }

 private:
  enum class Member { Range, PageSetup };
  static constexpr std::array<std::string_view, 2> kMembers{"Range", "PageSetup"};
  static constexpr MemberTable kNames{kMembers};

  // The characters from the first argument (0) to the second (the end).
  Variant Range(std::span<WireArg> args) {
    ExpectArgCount(args, 0, 2);
    const int32_t end_of_doc = doc_->End();
    // A missing start means 0 and a missing end means the document's end. The three tests together
    // keep both positions between 0 and the end; start may equal end, which gives an empty range.
    int32_t start = args.size() > 0 ? IntArg(args[0]) : 0;
    int32_t end = args.size() > 1 ? IntArg(args[1]) : end_of_doc;
    if (start < 0 || end > end_of_doc || start > end) {
      throw Refusal(UserText::RangeOutside, start, end, end_of_doc);
    }
    return NewObject<RangeObject>(doc_, start, end);
  }

  Doc doc_;
};

// One document and its output file. If the file cannot be made, the constructor still succeeds
// with descriptor -1 and the temporary folder, calls go on being served, and Write returns the
// file's error.
class Document final : public ServerDocument {
 public:
  // The text waits beside the file it will go into, and the document part
  // is deflated straight into that file.  The stream asks for the font
  // size only while the model hands it blocks, which ends with Write.
  explicit Document(ServerContext& context)
      : file_(context.NewOutput()),
        folder_(file_.ok() ? file_.value()->folder() : TempFolder()),
        stream_(std::make_shared<DocxStream>(file_.ok() ? file_.value()->fd() : -1,
                                             [this] { return doc_->font_half_points(); })),
        doc_(std::make_shared<DocumentModel>(stream_, folder_)) {}

  std::shared_ptr<AutoObject> NewObject() override { return std::make_shared<DocumentObject>(doc_); }

  Result<std::unique_ptr<PendingFile>> Write(ServerContext& context) override {
    context.Saving(".docx", 0);
    // Has to come before Close, which adds the section properties and the closing tags: no block
    // may follow those.
    Status finished = doc_->Finish();
    // Looked at before finished, so that the caller learns why there is no file rather than what
    // failed later because of it.
    if (!file_.ok()) return file_.status();
    auto progress = [&context](int percent) { context.Saving(".docx", percent); };
    if (finished.ok()) {
      finished = stream_->Close(doc_->landscape(), progress);
    }
    if (!finished.ok()) return finished;
    // Counts the elements in the finished archive against what the stream was handed. One
    // paragraph and a table of 2 rows by 3 columns must give 1 + 6 = 7 w:p, 1 w:tbl, 2 w:tr and 6
    // w:tc.
    if (Status whole = CheckDocx(stream_->handed(), file_.value()->fd()); !whole.ok()) {
      return Status::Failure(FormatText(UserText::DocumentDamaged, whole.reason()));
    }
    // Ownership goes to the caller and file_ is left with a null pointer, so a document can be
    // written successfully only once.
    return std::move(file_.value());
  }

 private:
  // The order of these four matters, since members are initialised as declared: folder_ and
  // stream_ read file_, and doc_ takes stream_ and folder_.
  Result<std::unique_ptr<PendingFile>> file_;
  std::string folder_;
  std::shared_ptr<DocxStream> stream_;
  Doc doc_;
};

}  // namespace

constexpr std::string_view kDocumentsApplication[] = {"Visible", "Documents"};

// The entry through which the rest of the program reaches this server. The function makes a new
// Document at each call, so no two documents share a model or a file.
const DocumentKind kDocuments{
    MemberTable(kDocumentsApplication), ".docx", UserText::DocumentNoun, SavedDocument::Kind::Document,
    [](ServerContext& context) -> std::shared_ptr<ServerDocument> { return std::make_shared<Document>(context); }};

}  // namespace tabelko::office
