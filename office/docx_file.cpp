#include "office/docx_file.h"

#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "office/archive_check.h"
#include "office/output_file.h"
#include "platform/error.h"
#include "platform/texts.h"

namespace tabelko::office {

namespace {

// A4 in twentieths of a point, with 2 cm margins.
constexpr int kA4Short = 11906;
constexpr int kA4Long = 16838;
constexpr int kMargin = 1134;
constexpr size_t kFlushAt = 1 << 20;
// Fast deflate: the parts are large and plain, and the run waits for them.
constexpr zip_uint32_t kCompressionLevel = 1;

constexpr char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(</Types>)";

constexpr char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(</Relationships>)";

constexpr char kDocumentRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

constexpr char kBorders[] =
    R"(<w:tblBorders>)"
    R"(<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>)"
    R"(</w:tblBorders>)";

// The w:shd value for a texture in tenths of a percent; null for none.
const char* ShadingValue(int16_t texture) {
  switch (texture) {
    case 1000: return "solid";
    case 50: return "pct5";
    case 100: return "pct10";
    case 125: return "pct12";
    case 150: return "pct15";
    case 200: return "pct20";
    case 250: return "pct25";
    case 300: return "pct30";
    case 350: return "pct35";
    case 375: return "pct37";
    case 400: return "pct40";
    case 450: return "pct45";
    case 500: return "pct50";
    case 550: return "pct55";
    case 600: return "pct60";
    case 625: return "pct62";
    case 650: return "pct65";
    case 700: return "pct70";
    case 750: return "pct75";
    case 800: return "pct80";
    case 850: return "pct85";
    case 875: return "pct87";
    case 900: return "pct90";
    case 950: return "pct95";
  }
  return nullptr;
}

// Writes document.xml through a buffer into a temporary file.
class PartWriter {
 public:
  explicit PartWriter(FILE* file) : file_(file) { buffer_.reserve(kFlushAt + 4096); }
  std::string& out() { return buffer_; }
  void MaybeFlush() {
    if (buffer_.size() >= kFlushAt) Flush();
  }
  void Flush() {
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) {
      failed_ = true;
    }
    buffer_.clear();
  }
  bool failed() const { return failed_; }

 private:
  FILE* file_;
  std::string buffer_;
  bool failed_ = false;
};

void AppendTable(PartWriter& writer, const DocumentModel& doc, const DocumentModel::Table& table,
                 int text_width) {
  AppendTableStart(writer.out(), table.columns, text_width);
  for (uint32_t r = 0; r < table.rows; ++r) {
    AppendTableRow(writer.out(), doc, table, r);
    writer.MaybeFlush();
  }
  writer.out() += "</w:tbl>";
}

Status WriteDocumentPart(const DocumentModel& doc, FILE* file) {
  PartWriter writer(file);
  std::string& out = writer.out();
  const int page_width = doc.landscape() ? kA4Long : kA4Short;
  out += R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         "\n"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";
  for (const DocumentModel::Block& block : doc.blocks()) {
    if (block.is_table) {
      AppendTable(writer, doc, doc.tables()[block.index], page_width - 2 * kMargin);
    } else {
      const DocumentModel::Paragraph& p = doc.paragraphs()[block.index];
      AppendParagraph(out, std::string_view(doc.text()).substr(p.offset, p.bytes));
    }
    writer.MaybeFlush();
  }
  AppendParagraph(out, doc.tail());
  AppendSectionProperties(out, doc.landscape());
  out += "</w:body></w:document>";
  writer.Flush();
  if (writer.failed() || std::fflush(file) != 0) return Status::FromErrno(errno);
  return {};
}

// Adds |source| as part |name|, compressed; the source is freed on failure.
bool AddSource(zip_t* zip, const char* name, zip_source_t* source) {
  if (!source) return false;
  zip_int64_t index = zip_file_add(zip, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return false;
  }
  return zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, kCompressionLevel) == 0;
}

// Adds a part from memory that outlives the archive's closing.
bool AddPart(zip_t* zip, const char* name, const std::string& data) {
  return AddSource(zip, name, zip_source_buffer(zip, data.data(), data.size(), 0));
}

}  // namespace

void AppendParagraph(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "<w:p/>";
    return;
  }
  out += "<w:p><w:r>";
  size_t from = 0;
  while (true) {
    size_t tab = text.find('\t', from);
    std::string_view part = text.substr(from, tab == std::string_view::npos ? tab : tab - from);
    if (!part.empty()) {
      bool edge_blank = part.front() == ' ' || part.back() == ' ';
      out += edge_blank ? R"(<w:t xml:space="preserve">)" : "<w:t>";
      AppendXmlText(out, part);
      out += "</w:t>";
    }
    if (tab == std::string_view::npos) break;
    out += "<w:tab/>";
    from = tab + 1;
  }
  out += "</w:r></w:p>";
}

void AppendTableStart(std::string& out, uint32_t columns, int text_width) {
  std::string width = std::to_string(text_width / static_cast<int>(columns));
  out += R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/>)";
  out += kBorders;
  out += R"(<w:tblLayout w:type="fixed"/><w:tblLook w:val="0000"/></w:tblPr><w:tblGrid>)";
  for (uint32_t c = 0; c < columns; ++c) out += R"(<w:gridCol w:w=")" + width + R"("/>)";
  out += "</w:tblGrid>";
}

void AppendTableRow(std::string& out, const DocumentModel& doc, const DocumentModel::Table& table, uint32_t row) {
  out += "<w:tr>";
  // Cells take their widths from the grid; only shaded cells need properties.
  uint64_t index = table.first_cell + uint64_t{row} * table.columns;
  for (uint32_t c = 0; c < table.columns; ++c, ++index) {
    const DocumentModel::Cell& cell = doc.cells()[index];
    out += "<w:tc>";
    if (const char* shading = ShadingValue(cell.texture)) {
      out += R"(<w:tcPr><w:shd w:val=")";
      out += shading;
      out += R"(" w:color="auto" w:fill="auto"/></w:tcPr>)";
    }
    AppendParagraph(out, std::string_view(doc.text()).substr(cell.offset, cell.bytes));
    out += "</w:tc>";
  }
  out += "</w:tr>";
}

void AppendSectionProperties(std::string& out, bool landscape) {
  const int page_width = landscape ? kA4Long : kA4Short;
  const int page_height = landscape ? kA4Short : kA4Long;
  out += R"(<w:sectPr><w:pgSz w:w=")" + std::to_string(page_width) + R"(" w:h=")" +
         std::to_string(page_height) + '"';
  if (landscape) out += R"( w:orient="landscape")";
  std::string margin = std::to_string(kMargin);
  out += R"(/><w:pgMar w:top=")" + margin + R"(" w:right=")" + margin + R"(" w:bottom=")" + margin +
         R"(" w:left=")" + margin + R"(" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>)";
}

std::string StylesPart(int half_points) {
  std::string size = std::to_string(half_points);
  std::string run = R"(<w:rPr><w:sz w:val=")" + size + R"("/><w:szCs w:val=")" + size +
                    R"("/><w:lang w:val="en-US" w:eastAsia="ja-JP"/></w:rPr>)";
  return std::string(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)") + "\n" +
         R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)" +
         R"(<w:docDefaults><w:rPrDefault>)" + run + R"(</w:rPrDefault>)" +
         R"(<w:pPrDefault><w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr></w:pPrDefault>)" +
         R"(</w:docDefaults>)" +
         R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)" +
         run + R"(</w:style>)" +
         R"(<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>)"
         R"(<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>)"
         R"(<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>)"
         R"(</w:tblCellMar></w:tblPr></w:style>)" +
         R"(</w:styles>)";
}

void AppendXmlText(std::string& out, std::string_view utf8) {
  size_t from = 0;
  auto flush = [&](size_t to) { out.append(utf8.data() + from, to - from); };
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    const char* replacement = nullptr;
    size_t skip = 1;
    if (c == '&') {
      replacement = "&amp;";
    } else if (c == '<') {
      replacement = "&lt;";
    } else if (c == '>') {
      replacement = "&gt;";
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      replacement = "";
    } else if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
               (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
      replacement = "";  // U+FFFE, U+FFFF
      skip = 3;
    } else {
      continue;
    }
    flush(i);
    out += replacement;
    i += skip - 1;
    from = i + 1;
  }
  flush(utf8.size());
}

namespace {

struct ArchiveDiscarder {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
struct SourceFreer {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};

// Adds the document part from |part|, which the archive then owns.
bool AddDocumentPart(zip_t* zip, FILE* part) {
  std::rewind(part);
  zip_source_t* source = zip_source_filep(zip, part, 0, -1);
  if (!source) std::fclose(part);
  return AddSource(zip, "word/document.xml", source);
}

// Writes the archive built in |buffer| to |fd|; 0 or an errno.
int WriteBuffer(zip_source_t* buffer, int fd) {
  if (zip_source_open(buffer) < 0) return EIO;
  char chunk[1 << 16];
  int err = 0;
  for (;;) {
    zip_int64_t n = zip_source_read(buffer, chunk, sizeof chunk);
    if (n < 0) err = EIO;
    if (n <= 0) break;
    for (zip_int64_t done = 0; done < n && err == 0;) {
      ssize_t w = ::write(fd, chunk + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) err = errno;
      if (w == 0) err = ENOSPC;
      if (w > 0) done += w;
    }
    if (err != 0) break;
  }
  zip_source_close(buffer);
  return err;
}

// The archive's compression has got to |done| (0 to 1).
void TellProgress(zip_t*, double done, void* progress) {
  (*static_cast<std::function<void(int)>*>(progress))(static_cast<int>(done * 100));
}

// Why the archive library failed: the system's reason where it has one,
// else the library's own error by its number.
std::string ArchiveFailureText(zip_error_t* error) {
  if (zip_error_code_zip(error) == ZIP_ER_MEMORY) return TextFor(UserText::OutOfMemory);
  if (zip_error_system_type(error) == ZIP_ET_SYS) return ErrnoText(zip_error_code_system(error));
  return FormatText(UserText::DocumentLibraryError, zip_error_code_zip(error));
}

}  // namespace

Status WriteDocx(const DocumentModel& doc, int fd, const std::string& scratch_folder,
                 const std::function<void(int percent)>& progress) {
  Result<FILE*> part = OpenScratchFile(scratch_folder);
  if (!part.ok()) return part.status();
  if (Status written = WriteDocumentPart(doc, part.value()); !written.ok()) {
    std::fclose(part.value());
    return written;
  }
  // The archive is built in memory, so no library names a file of its own.
  zip_error_t ze;
  zip_error_init(&ze);
  std::unique_ptr<zip_source_t, SourceFreer> buffer(zip_source_buffer_create(nullptr, 0, 0, &ze));
  zip_t* raw = buffer ? zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &ze) : nullptr;
  if (!raw) {
    std::fclose(part.value());
    Status failed = Status::Failure(buffer ? ArchiveFailureText(&ze) : TextFor(UserText::OutOfMemory));
    zip_error_fini(&ze);
    return failed;
  }
  zip_error_fini(&ze);
  zip_source_keep(buffer.get());  // the archive's close would free it otherwise
  std::unique_ptr<zip_t, ArchiveDiscarder> zip(raw);
  const std::string content_types = kContentTypes, package_rels = kPackageRels,
                    document_rels = kDocumentRels, styles = StylesPart(doc.font_half_points());
  bool ok = AddPart(zip.get(), "[Content_Types].xml", content_types) &&
            AddPart(zip.get(), "_rels/.rels", package_rels) &&
            AddPart(zip.get(), "word/_rels/document.xml.rels", document_rels) &&
            AddPart(zip.get(), "word/styles.xml", styles);
  if (!ok) std::fclose(part.value());
  ok = ok && AddDocumentPart(zip.get(), part.value());
  if (ok && progress) {
    zip_register_progress_callback_with_state(zip.get(), 0.01, TellProgress, nullptr,
                                              const_cast<std::function<void(int)>*>(&progress));
  }
  if (!ok || zip_close(zip.get()) != 0) return Status::Failure(ArchiveFailureText(zip_get_error(zip.get())));
  zip.release();
  int err = WriteBuffer(buffer.get(), fd);
  if (err != 0) return Status::FromErrno(err);
  return {};
}

Status CheckDocx(const DocumentModel& doc, int fd) {
  static constexpr std::string_view kParts[] = {"[Content_Types].xml", "_rels/.rels", "word/_rels/document.xml.rels",
                                                "word/styles.xml", "word/document.xml"};
  // Every table cell holds one paragraph; every other block is one, and the
  // text after the last block is one more.
  uint64_t paragraphs = 1, tables = 0, rows = 0, cells = 0;
  for (const DocumentModel::Block& block : doc.blocks()) {
    if (!block.is_table) {
      ++paragraphs;
      continue;
    }
    const DocumentModel::Table& table = doc.tables()[block.index];
    ++tables;
    rows += table.rows;
    cells += uint64_t{table.rows} * table.columns;
  }
  paragraphs += cells;
  PartExpectation body{.part = "word/document.xml",
                       .counts = {{"w:p", paragraphs}, {"w:tbl", tables}, {"w:tr", rows}, {"w:tc", cells}}};
  return VerifyArchive(fd, kParts, {&body, 1});
}

}  // namespace tabelko::office
