/*
 * Builds a dialog template in memory, runs it modally and turns the answer into a bool. The
 * template leaves its rectangles at zero. On WM_INITDIALOG, ConfirmProc sets the text and icon,
 * has Measure work out the rectangles in the dialog's own font, and then places the items and the
 * frame. The text travels by pointer through the dialog's init parameter, which holds because the
 * modal call returns only after the dialog has ended.
 */
#include "hosts/win32/confirm_dialog.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/texts.h"

namespace tabelko::win32 {

namespace {

constexpr WORD kIconId = 100;
constexpr WORD kTextId = 101;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kStaticClass = 0x0082;

// Writes a dialog template into WORDs, keeping the alignment that the
// dialog manager requires of each item.
class TemplateWriter {
 public:
  // Low word first, the order in which a DWORD lies in memory on Windows.
  void Dword(DWORD value) {
    Word(LOWORD(value));
    Word(HIWORD(value));
  }
  void Word(WORD value) { words_.push_back(value); }
  void Text(std::u16string_view text) {
    for (char16_t c : text) Word(c);
    Word(0);
  }
  // An odd count would start the next item two bytes off a DWORD boundary, so 27 words are padded
  // to 28.
  void AlignToDword() {
    if (words_.size() % 2) Word(0);
  }
  // |style| must include DS_SETFONT, because the point size and font name are written regardless,
  // and |items| must equal the number of Item() calls that follow.
  void Header(DWORD style, WORD items, std::u16string_view title, WORD point_size, std::u16string_view font) {
    Dword(style);
    Dword(0);  // extended style
    Word(items);
    for (int i = 0; i < 4; ++i) Word(0);  // placed once the text is measured
    Word(0);  // no menu
    Word(0);  // the dialog class
    Text(title);
    Word(point_size);
    Text(font);
  }
  void Item(DWORD style, WORD id, WORD window_class, std::u16string_view text) {
    AlignToDword();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);
    for (int i = 0; i < 4; ++i) Word(0);
    Word(id);
    // 0xFFFF marks the next WORD as a predefined class number instead of the start of a class
    // name.
    Word(0xFFFF);
    Word(window_class);
    Text(text);
    Word(0);  // no creation data
  }
  // Points into the vector, so take it after the last write: a further Word() may move the
  // storage.
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  std::vector<WORD> words_;
};

struct Layout {
  RECT icon, text, yes, no;
  SIZE client;
};

// Sizes follow the usual message dialog: margins and spacing in dialog
// units, the text wrapped within half the screen's width.
Layout Measure(HWND dialog, const std::u16string& text) {
  // MapDialogRect scales left and right horizontally, top and bottom vertically, so one RECT
  // converts four separate distances.
  RECT units{8, 8, 10, 10};  // margin x, margin y, spacing x, spacing y
  MapDialogRect(dialog, &units);
  RECT button{0, 0, 50, 14};
  MapDialogRect(dialog, &button);
  RECT gap{0, 0, 4, 0};
  MapDialogRect(dialog, &gap);

  RECT measured{0, 0, GetSystemMetrics(SM_CXSCREEN) / 2, 0};
  HDC dc = GetDC(dialog);
  // Without the dialog's font the text would be measured in the device context's default one and
  // might not fit its control.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0)));
  // DT_CALCRECT draws nothing: it takes the width as the wrapping limit and sets right and bottom
  // to the size needed. DT_NOPREFIX matches the control's SS_NOPREFIX, so an ampersand counts as a
  // character.
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(text.c_str()), -1, &measured,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  SelectObject(dc, old);
  ReleaseDC(dialog, dc);

  int icon_w = GetSystemMetrics(SM_CXICON), icon_h = GetSystemMetrics(SM_CYICON);
  int text_w = measured.right, text_h = measured.bottom;
  int button_w = button.right, button_h = button.bottom;
  int buttons_w = 2 * button_w + gap.right;
  int content_w = icon_w + units.right + text_w;
  // The wider row decides. With a 32 pixel icon, spacing 15, text 200, buttons 75, gap 6 and
  // margin 12, the content takes 247 against 156 for the buttons, so the width is 271 and the
  // buttons start at 57.
  int width = std::max(content_w, buttons_w) + 2 * units.left;
  int buttons_y = units.top + std::max(icon_h, text_h) + units.bottom;

  Layout l;
  l.icon = {units.left, units.top, units.left + icon_w, units.top + icon_h};
  int text_x = l.icon.right + units.right;
  l.text = {text_x, units.top, text_x + text_w, units.top + text_h};
  int buttons_x = (width - buttons_w) / 2;
  l.yes = {buttons_x, buttons_y, buttons_x + button_w, buttons_y + button_h};
  l.no = {l.yes.right + gap.right, buttons_y, l.yes.right + gap.right + button_w, buttons_y + button_h};
  l.client = {width, buttons_y + button_h + units.top};
  return l;
}

void Place(HWND dialog, int id, const RECT& r) {
  MoveWindow(GetDlgItem(dialog, id), r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
}

void CentreOnScreen(HWND dialog, SIZE client) {
  // The frame grows outwards from the client area, so left and top can turn negative; only the
  // differences give the window's size.
  RECT frame{0, 0, client.cx, client.cy};
  AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
  int w = frame.right - frame.left, h = frame.bottom - frame.top;
  SetWindowPos(dialog, HWND_TOP, (GetSystemMetrics(SM_CXSCREEN) - w) / 2, (GetSystemMetrics(SM_CYSCREEN) - h) / 2,
               w, h, SWP_NOZORDER);
}

INT_PTR CALLBACK ConfirmProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const auto& text = *reinterpret_cast<const std::u16string*>(lparam);
      SetDlgItemTextW(dialog, kTextId, reinterpret_cast<LPCWSTR>(text.c_str()));
      SendDlgItemMessageW(dialog, kIconId, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_QUESTION)),
                          0);
      Layout l = Measure(dialog, text);
      Place(dialog, kIconId, l.icon);
      Place(dialog, kTextId, l.text);
      Place(dialog, IDYES, l.yes);
      Place(dialog, IDNO, l.no);
      CentreOnScreen(dialog, l.client);
      SetForegroundWindow(dialog);
      SetFocus(GetDlgItem(dialog, IDYES));
      return FALSE;  // focus set here
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDYES:
        case IDNO:
        // Escape arrives as IDCANCEL although no button has that id.
        case IDCANCEL: EndDialog(dialog, LOWORD(wparam)); return TRUE;
      }
      break;
    case WM_CLOSE: EndDialog(dialog, IDCANCEL); return TRUE;
  }
  return FALSE;
}

}  // namespace

bool ShowConfirmDialog(const std::u16string& text) {
  TemplateWriter t;
  t.Header(DS_MODALFRAME | DS_SETFONT | DS_NOIDLEMSG | WS_POPUP | WS_CAPTION | WS_SYSMENU, 4,
           Utf8ToWide(TextFor(UserText::ConfirmTitle)), 9, u"MS Shell Dlg");
  t.Item(SS_ICON, kIconId, kStaticClass, u"");
  t.Item(SS_LEFT | SS_NOPREFIX, kTextId, kStaticClass, u"");
  t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP, IDYES, kButtonClass, Utf8ToWide(TextFor(UserText::YesButton)));
  t.Item(BS_PUSHBUTTON | WS_TABSTOP, IDNO, kButtonClass, Utf8ToWide(TextFor(UserText::NoButton)));
  // A dialog that cannot be created returns 0 or -1, which counts as a refusal just as No and
  // Cancel do.
  INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), nullptr, ConfirmProc,
                                           reinterpret_cast<LPARAM>(&text));
  return answer == IDYES;
}

}  // namespace tabelko::win32
