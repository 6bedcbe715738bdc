#pragma once
// What the windows ask of the system's fonts: whether a face is installed,
// whether a font has a glyph for every character of a text, a font that has
// them, and how much room a text and a line take in a font.
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win32/Handles.h"

namespace tavrin::win32 {

// A screen DC with a font selected, for measuring.
class FontDc {
 public:
  explicit FontDc(HFONT font) : dc_(GetDC(nullptr)), previous_(SelectObject(dc_, font)) {}
  ~FontDc() {
    SelectObject(dc_, previous_);
    ReleaseDC(nullptr, dc_);
  }
  FontDc(const FontDc&) = delete;
  FontDc& operator=(const FontDc&) = delete;

  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

inline int CALLBACK NoteFaceFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;  // one is enough
}

inline bool FaceInstalled(const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  wcsncpy_s(query.lfFaceName, LF_FACESIZE, face, _TRUNCATE);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &query, NoteFaceFound, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  return found;
}

// Whether the font itself has a glyph for every character of the text (the
// system's substitutions aside: a font that lacks them may show boxes).
inline bool FontShows(HFONT font, const std::wstring& text) {
  const FontDc dc(font);
  std::vector<WORD> glyphs(text.size());
  const DWORD found = GetGlyphIndicesW(dc.Get(), text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                                       GGI_MARK_NONEXISTING_GLYPHS);
  return found != GDI_ERROR && std::none_of(glyphs.begin(), glyphs.end(), [](WORD g) { return g == 0xFFFF; });
}

// The height of a line of text in the font: its characters' cell, from the
// top of the tallest to the bottom of the deepest.
inline int LineHeight(HFONT font) {
  const FontDc dc(font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.Get(), &metrics);
  return static_cast<int>(metrics.tmHeight);
}

// The room the text takes on one line in the font.
inline SIZE TextExtent(HFONT font, const std::wstring& text) {
  const FontDc dc(font);
  SIZE size{};
  GetTextExtentPoint32W(dc.Get(), text.c_str(), static_cast<int>(text.size()), &size);
  return size;
}

// Faces that show Japanese, Windows' own first, then the one Debian's
// fonts-noto-cjk gives Wine.
inline constexpr const wchar_t* kJapaneseFaces[] = {L"Yu Gothic UI", L"Meiryo UI", L"MS UI Gothic",
                                                    L"Noto Sans CJK JP"};

// The font, unless it lacks glyphs of the text (a Western face under a
// Japanese language): then the first installed Japanese face, of the same
// size; the font itself where there is none.
inline FontHandle FontShowing(LOGFONTW font, const std::wstring& text) {
  FontHandle given(CreateFontIndirectW(&font));
  if (FontShows(given.Get(), text)) return given;
  for (const wchar_t* face : kJapaneseFaces) {
    if (!FaceInstalled(face)) continue;
    font.lfCharSet = DEFAULT_CHARSET;
    wcsncpy_s(font.lfFaceName, LF_FACESIZE, face, _TRUNCATE);
    return FontHandle(CreateFontIndirectW(&font));
  }
  return given;
}

}  // namespace tavrin::win32
