#include "ui/win32/dialog_template.h"

#include <windows.h>

#include <string>

#include "platform/wide_text.h"

namespace vask::ui::win32 {
namespace {

// The predefined classes by their atoms.
constexpr std::uint16_t kButtonClass = 0x0080;
constexpr std::uint16_t kEditClass = 0x0081;
constexpr std::uint16_t kStaticClass = 0x0082;
constexpr std::uint16_t kListBoxClass = 0x0083;

// Caption, close box and a modal frame; shown with the task bar's button. No minimise box: the
// dialog has none, though the shell may still minimise it.
constexpr DWORD kDialogStyle =
    WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr DWORD kDialogExStyle = WS_EX_APPWINDOW;

class Writer {
 public:
  void Word(std::uint16_t w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(static_cast<std::uint16_t>(d & 0xFFFFu));
    Word(static_cast<std::uint16_t>(d >> 16));
  }
  void Text(std::string_view utf8) {
    for (const wchar_t c : WideOf(utf8)) Word(static_cast<std::uint16_t>(c));
    Word(0);
  }
  void Rect(const DialogRect& r) {
    for (const int v : {r.x, r.y, r.width, r.height}) Word(static_cast<std::uint16_t>(v));
  }
  void AlignToDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::vector<std::uint16_t> Take() { return std::move(words_); }

 private:
  std::vector<std::uint16_t> words_;
};

struct ClassAndStyle {
  std::uint16_t atom;
  DWORD style;
};

// Edit boxes are ordinary editable boxes; the log is unsorted and scrolls both ways, so that a
// long line can be read whole.
ClassAndStyle ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Edit:
      return {kEditClass, WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL};
    case ControlKind::ListBox:
      return {kListBoxClass,
              WS_BORDER | WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | LBS_NOINTEGRALHEIGHT};
    case ControlKind::Button:
      return {kButtonClass, WS_TABSTOP | BS_PUSHBUTTON};
    case ControlKind::Label:
      break;
  }
  return {kStaticClass, SS_LEFT | SS_NOPREFIX};
}

void WriteItem(Writer& out, const ControlTemplate& c) {
  out.AlignToDword();
  const ClassAndStyle cs = ClassOf(c.kind);
  out.Dword(0);  // help id
  out.Dword(0);  // extended style
  out.Dword(WS_CHILD | (c.visible ? WS_VISIBLE : 0) | cs.style);
  out.Rect(c.rect);
  out.Dword(static_cast<DWORD>(c.id));  // a label without id has -1, as the static id
  out.Word(0xFFFF);
  out.Word(cs.atom);
  out.Text(c.text);
  out.Word(0);  // no creation data
}

}  // namespace

std::vector<std::uint16_t> DialogTemplateBytes(const DialogTemplate& dialog) {
  Writer out;
  out.Word(1);       // version
  out.Word(0xFFFF);  // the extended form
  out.Dword(0);      // help id
  out.Dword(kDialogExStyle);
  out.Dword(kDialogStyle);
  out.Word(static_cast<std::uint16_t>(dialog.controls.size()));
  out.Rect({0, 0, dialog.width, dialog.height});  // centred once it exists
  out.Word(0);                                    // no menu
  out.Word(0);                                    // the dialog class
  out.Text(dialog.title);
  out.Word(static_cast<std::uint16_t>(dialog.fontPoints));
  out.Word(FW_NORMAL);
  out.Word(DEFAULT_CHARSET << 8);  // not italic, then the character set
  out.Text(dialog.fontFamily);
  for (const ControlTemplate& c : dialog.controls) WriteItem(out, c);
  return out.Take();
}

}  // namespace vask::ui::win32
