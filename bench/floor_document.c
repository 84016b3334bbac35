/* The floor for a document: the document part Tabelko writes for a [WORD]
   input of bench/gen_input.py (default settings: an empty paragraph and the
   title, then one table of the block's lines with its first row shaded, a
   landscape A4 page), made with no model and no automation and deflated as
   it is made, at Tabelko's level (raw deflate, level 1, memory level 8),
   into a ZIP holding that part alone.  Its word/document.xml is Tabelko's
   byte for byte (bench/office_floors.sh checks that).
   Usage: floor_document INPUT OUTPUT.docx */
#include <stdint.h>
#include <zlib.h>

#include "office_floor_input.h"

/* kXmlFlush is the amount of XML gathered before it is deflated, kOut the size of one piece of
   output. */
enum { kXmlFlush = 1 << 20, kOut = 1 << 18 };

static char* xml;
static size_t xml_size;
static z_stream stream;
static unsigned char out[kOut];
static int fd_out;
static uint32_t crc;
/* size counts the XML before deflating and compressed the bytes written after it. The ZIP headers
   need both, and so does the offset of the directory. */
static uint64_t size, compressed;

static void Put(const char* s, size_t n) {
  memcpy(xml + xml_size, s, n);
  xml_size += n;
}
/* sizeof counts a literal's closing NUL, hence the - 1. It works for literals only; with a pointer
   it would give the pointer's size. */
#define PUT(literal) Put(literal, sizeof literal - 1)

static void Deflate(int flush) {
  /* The CRC and size are taken over the plain XML, as ZIP wants them, so this must come before the
     buffer is reused. */
  crc = (uint32_t)crc32_z(crc, (const Bytef*)xml, xml_size);
  size += xml_size;
  stream.next_in = (Bytef*)xml;
  stream.avail_in = (uInt)xml_size;
  /* A full output buffer may mean that more is waiting, so deflate runs again until it leaves
     room. */
  do {
    stream.next_out = out;
    stream.avail_out = kOut;
    deflate(&stream, flush);
    size_t made = kOut - stream.avail_out;
    if (write(fd_out, out, made) != (ssize_t)made) exit(1);
    compressed += made;
  } while (stream.avail_out == 0);
  xml_size = 0;
}

/* The text of one cell or paragraph, escaped; what XML cannot hold left out. */
static void Text(const char* s, size_t n) {
  /* Without the preserve mark, a reader may drop spaces at either end of the text. */
  int edge = n > 0 && (s[0] == ' ' || s[n - 1] == ' ');
  if (edge) PUT("<w:t xml:space=\"preserve\">");
  else PUT("<w:t>");
  for (size_t i = 0; i < n; ++i) {
    /* Unsigned, or bytes from 0x80 up could count as below 0x20 and be dropped. Tab, LF and CR
       stay. EF BF BE and EF BF BF (U+FFFE and U+FFFF) are left out whole: i moves on by 2 here and
       by 1 in the loop. */
    unsigned char c = (unsigned char)s[i];
    if (c == '&') PUT("&amp;");
    else if (c == '<') PUT("&lt;");
    else if (c == '>') PUT("&gt;");
    else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') continue;
    else if (c == 0xEF && i + 2 < n && (unsigned char)s[i + 1] == 0xBF && ((unsigned char)s[i + 2] & 0xFE) == 0xBE) i += 2;
    else xml[xml_size++] = (char)c;
  }
  PUT("</w:t>");
}

static void Paragraph(const char* s, size_t n) {
  if (n == 0) {
    PUT("<w:p/>");
    return;
  }
  PUT("<w:p><w:r>");
  Text(s, n);
  PUT("</w:r></w:p>");
}

/* Low byte first whatever the host's order: Put32 of 0x04034b50 writes 50 4B 03 04. */
static void Put16(unsigned char* p, unsigned v) { p[0] = (unsigned char)v; p[1] = (unsigned char)(v >> 8); }
static void Put32(unsigned char* p, uint32_t v) { Put16(p, v & 0xFFFF); Put16(p + 2, v >> 16); }

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: floor_document INPUT OUTPUT.docx\n");
    return 2;
  }
  struct FloorInput in;
  if (FloorOpen(&in, argv[1]) != 0) return 1;
  fd_out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  xml = malloc(kXmlFlush + 64 * 1024);
  if (fd_out < 0 || !xml) return 1;
  static const char kName[] = "word/document.xml";
  const size_t name_size = sizeof kName - 1;
  unsigned char local[30 + sizeof kName - 1];
  memset(local, 0, sizeof local);
  /* Zeros hold the place of the 47-byte header (30 fixed, 17 for the name), whose CRC and sizes
     are known only after deflating. Filling it in later needs an output that can be written at an
     offset. */
  if (write(fd_out, local, sizeof local) != (ssize_t)sizeof local) return 1;
  /* Negative window bits give raw deflate, without the zlib header and trailer that a ZIP entry
     must not have. */
  deflateInit2(&stream, 1, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  crc = (uint32_t)crc32(0, NULL, 0);

  PUT("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>");
  int first = 1;
  while (FloorNextRow(&in)) {
    if (first) {
      Paragraph("", 0);
      Paragraph(in.title, strlen(in.title));
      char width[16];
      /* Page width less both margins, shared equally: 14570 / 3 gives 4856, the rest dropped. The
         numbers must match the page size and margins written at the end. */
      snprintf(width, sizeof width, "%d", (16838 - 2 * 1134) / in.count);
      PUT("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>"
          "<w:top w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:left w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:bottom w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:right w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>"
          "</w:tblBorders><w:tblLayout w:type=\"fixed\"/><w:tblLook w:val=\"0000\"/></w:tblPr><w:tblGrid>");
      for (int k = 0; k < in.count; ++k) {
        PUT("<w:gridCol w:w=\"");
        Put(width, strlen(width));
        PUT("\"/>");
      }
      PUT("</w:tblGrid>");
    }
    PUT("<w:tr>");
    for (int k = 0; k < in.count; ++k) {
      PUT("<w:tc>");
      if (first) PUT("<w:tcPr><w:shd w:val=\"pct10\" w:color=\"auto\" w:fill=\"auto\"/></w:tcPr>");
      Paragraph(in.fields[k], in.lengths[k]);
      PUT("</w:tc>");
    }
    PUT("</w:tr>");
    /* Cleared only after the cells, which still need it for the first row's shading. */
    first = 0;
    if (xml_size >= kXmlFlush) Deflate(Z_NO_FLUSH);
  }
  PUT("</w:tbl><w:p/><w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/>"
      "<w:pgMar w:top=\"1134\" w:right=\"1134\" w:bottom=\"1134\" w:left=\"1134\" w:header=\"720\" "
      "w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
  /* Sends what is left in the buffer and closes the deflate stream; compressed is final only after
     this. */
  Deflate(Z_FINISH);
  deflateEnd(&stream);

  /* The local header, now that the sizes are known, then the directory. */
  Put32(local, 0x04034b50);
  Put16(local + 4, 20);
  /* Method 8 is deflate. The flags at offset 6 stay zero, so readers take the CRC and sizes from
     this header. */
  Put16(local + 8, 8);
  Put32(local + 14, crc);
  Put32(local + 18, (uint32_t)compressed);
  Put32(local + 22, (uint32_t)size);
  Put16(local + 26, (unsigned)name_size);
  memcpy(local + 30, kName, name_size);
  /* pwrite leaves the file position alone, so the directory below still lands after the compressed
     data. */
  if (pwrite(fd_out, local, sizeof local, 0) != (ssize_t)sizeof local) return 1;
  unsigned char central[46 + sizeof kName - 1 + 22];
  /* The zeros also serve as the local header's offset (at 42): the entry starts the file. */
  memset(central, 0, sizeof central);
  Put32(central, 0x02014b50);
  Put16(central + 4, 20);
  Put16(central + 6, 20);
  Put16(central + 10, 8);
  Put32(central + 16, crc);
  Put32(central + 20, (uint32_t)compressed);
  Put32(central + 24, (uint32_t)size);
  Put16(central + 28, (unsigned)name_size);
  memcpy(central + 46, kName, name_size);
  unsigned char* end = central + 46 + name_size;
  Put32(end, 0x06054b50);
  /* The number of entries, on this disk and in all. */
  Put16(end + 8, 1);
  Put16(end + 10, 1);
  Put32(end + 12, (uint32_t)(46 + name_size));
  /* The directory starts right after the local header and the compressed data. */
  Put32(end + 16, (uint32_t)(sizeof local + compressed));
  if (write(fd_out, central, sizeof central) != (ssize_t)sizeof central) return 1;
  return close(fd_out) == 0 ? 0 : 1;
}
