// Shows one of the program's boxes through the Windows platform, so that the
// end-to-end scripts can look at it and answer it without a whole run.
//   ui_probe confirm       the confirmation dialog; exit 0 for Yes, 1 else
//   ui_probe confirm-long  the same with a text that must wrap
//   ui_probe message       the simple message box
//   ui_probe error         the general error path's box
//   ui_probe note FILE ... a page viewer: adds its own command line, in
//                          UTF-8, as a line to FILE
#include <windows.h>

#include <fstream>
#include <string>

#include "hosts/win32/wide_path.h"
#include "hosts/win32/win32_platform.h"

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "note" && argc > 2) {
    std::ofstream out(argv[2], std::ios::binary | std::ios::app);
    out << tabelko::win32::PathFromWide(GetCommandLineW()) << '\n';
    return out.good() ? 0 : 1;
  }
  tabelko::Win32Platform os;
  int status = 0;
  if (mode == "confirm") {
    status = os.Confirm("Tabelko 1.0.0\r\n\r\nエクスプローラの送るに「Tabelkoを登録しますか」") ? 0 : 1;
  } else if (mode == "confirm-long") {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "表の行を送ります。 ";
    status = os.Confirm(text) ? 0 : 1;
  } else if (mode == "message") {
    os.ShowMessage("指定したファイルが存在しません");
  } else if (mode == "error") {
    os.ShowErrorBox("EInOutErrorがモジュール Tabelko.exe の 00401000 で発生しました。\nファイルが見つかりません.");
  } else {
    status = 2;
  }
  os.Shutdown();
  return status;
}
