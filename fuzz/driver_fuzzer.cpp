// The whole run over the in-memory platform: the fuzz input is the input
// file, read in a single-byte code page and in code page 932, once more under
// a name whose page would be the input itself, once on a nearly full disk,
// and once with recording spreadsheet and word-processor servers, so that
// their writers run too.  Whatever the bytes, the run ends with status 0 or 1, reports a
// failure exactly when it returns 1, never touches the input, and a page it
// hands to the viewer is complete, its head in the input's encoding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Project1/entry.h"
#include "Project1/base/input_encoding.h"
#include "platform/fake/fake_platform.h"
#include "platform/fake/recording_server.h"

namespace {

using tabelko::CodePage;
using tabelko::FakePlatform;
using tabelko::RecordingServer;
using tabelko::TextCodec;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

bool IsAscii(std::string_view s) {
  for (unsigned char c : s) {
    if (c > 0x7F) return false;
  }
  return true;
}

bool Logged(const FakePlatform& os, const std::string& entry) {
  for (const std::string& line : os.log) {
    if (line == entry) return true;
  }
  return false;
}

struct Case {
  CodePage cp;
  std::string input;       ///< the input's path
  std::string page;        ///< the page derived from it
  std::string title;       ///< the page title: the input's name without extension
  size_t disk = SIZE_MAX;  ///< bytes the disk still takes
  bool servers = false;    ///< Excel and Word are registered
};

void Run(const Case& c, std::string_view contents) {
  FakePlatform os(c.cp);
  os.args = {c.input};
  os.AddFile(c.input, std::string(contents));
  os.LimitDisk(c.disk);
  RecordingServer server;
  if (c.servers) {
    for (const char* prog_id : {"excel.application", "word.application"}) {
      os.RegisterServer(prog_id, [&server, prog_id](const TextCodec* codec) {
        return server.CreateHandle(prog_id, codec);
      });
    }
  }

  int status = tabelko::RunProgram(os);

  Check(status == 0 || status == 1, "exit status other than 0 or 1");
  Check(os.error_boxes.size() == (status == 1 ? 1u : 0u), "error box and exit status disagree");
  Check(os.Contents(c.input) == contents, "the input file was changed");
  if (Logged(os, "open document: " + c.page)) {
    Check(status == 0, "a page was shown after a failure");
    std::string page = os.Contents(c.page);
    // A page starts with the BOM when its input did, then a UTF-8 page
    // declares its character set (always after a BOM).  A title that is not
    // ASCII is converted into the input's code page, which the run decides
    // from the bytes: only its place is checked then.
    const std::string bom(contents.starts_with(tabelko::kUtf8Bom) ? tabelko::kUtf8Bom : "");
    const std::string meta = "<meta charset=\"UTF-8\">\r\n";
    const bool declared = page.compare(bom.size(), meta.size(), meta) == 0;
    Check(declared || bom.empty(), "a marked page declares UTF-8");
    const std::string open = bom + (declared ? meta : "") + "<TITLE>", close = "</TITLE>\r\n<BODY><CENTER>\r\n";
    Check(page.starts_with(open), "page head");
    const size_t end = page.find(close, open.size());
    Check(end != std::string::npos, "page head");
    const std::string title = page.substr(open.size(), end - open.size());
    Check(title == c.title || (!IsAscii(c.title) && !title.empty() && title.find('\n') == std::string::npos),
          "page title");
    Check(page.ends_with("</TABLE>\r\n</CENTER></BODY>\r\n"), "page tail");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view contents(reinterpret_cast<const char*>(data), size);
  Run({CodePage::SingleByte(), "C:\\in\\data.txt", "C:\\in\\data.HTM", "data"}, contents);
  // 0x95 0x5C is one character whose second byte looks like a backslash.
  Run({CodePage::Cp932(), "C:\\in\\\x95\x5C.txt", "C:\\in\\\x95\x5C.HTM", "\x95\x5C"}, contents);
  Run({CodePage::SingleByte(), "C:\\in\\data.htm", "C:\\in\\data.HTM", "data"}, contents);
  Run({CodePage::SingleByte(), "C:\\in\\data.txt", "C:\\in\\data.HTM", "data", size / 2}, contents);
  Run({CodePage::Cp932(), "C:\\in\\data.txt", "C:\\in\\data.HTM", "data", SIZE_MAX, true}, contents);
  return 0;
}
