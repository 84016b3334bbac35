#include "hosts/posix/posix_codec.h"

#include <array>
#include <cerrno>
#include <vector>

#include "platform/ascii.h"

namespace tabelko {

namespace {

bool IsShiftJis(const std::string& set) {
  return set == "SHIFT_JIS" || set == "SHIFT-JIS" || set == "SJIS" || set == "CP932" ||
         set == "WINDOWS-31J" || set == "MS_KANJI";
}

// Converts with |cd|; an input sequence that does not convert is replaced by
// |replacement| and skipped one byte (or one unit) at a time.
std::string Convert(iconv_t cd, const char* in, size_t in_left, size_t unit, std::string_view replacement) {
  std::string out;
  std::vector<char> buffer(in_left * 2 + 16);
  char* inp = const_cast<char*>(in);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* outp = buffer.data();
    size_t out_left = buffer.size();
    size_t rc = iconv(cd, &inp, &in_left, &outp, &out_left);
    out.append(buffer.data(), outp - buffer.data());
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: an unconvertible or truncated sequence.
    out += replacement;
    size_t skip = std::min(unit, in_left);
    inp += skip;
    in_left -= skip;
  }
  return out;
}

}  // namespace

PosixCodec::PosixCodec(std::string_view charset) {
  std::string set = AsciiUpperCase(charset);
  if (CharsetReadAsUtf8(set)) return;
  utf8_ = false;
  const char* name = IsShiftJis(set) ? "CP932" : set.c_str();
  if (IsShiftJis(set)) cp_ = CodePage::Cp932();
  to_wide_ = iconv_open("UTF-16LE", name);
  from_wide_ = iconv_open(name, "UTF-16LE");
  if (to_wide_ == reinterpret_cast<iconv_t>(-1) || from_wide_ == reinterpret_cast<iconv_t>(-1)) {
    utf8_ = true;  // an unknown set: read the bytes as UTF-8 rather than fail
    cp_ = CodePage::SingleByte();
  }
}

PosixCodec::~PosixCodec() {
  if (to_wide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(to_wide_);
  if (from_wide_ != reinterpret_cast<iconv_t>(-1)) iconv_close(from_wide_);
}

std::u16string PosixCodec::ToWide(std::string_view bytes) const {
  if (utf8_) return Utf8ToWide(bytes);
  // Through a small buffer, so that a long line needs no second copy of
  // its size; a byte gives at most one unit of the sets read this way.  A
  // sequence that does not convert becomes U+FFFD, one byte at a time.
  std::u16string out;
  out.reserve(bytes.size());
  std::array<char, 1 << 16> buffer;
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  iconv(to_wide_, nullptr, nullptr, nullptr, nullptr);
  while (in_left > 0) {
    char* made = buffer.data();
    size_t room = buffer.size();
    const size_t rc = iconv(to_wide_, &in, &in_left, &made, &room);
    for (const char* p = buffer.data(); p + 1 < made; p += 2) {
      out += static_cast<char16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
    }
    if (rc != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: an unconvertible or truncated sequence.
    out += u'\uFFFD';
    ++in;
    --in_left;
  }
  return out;
}

std::string PosixCodec::FromWide(std::u16string_view wide) const {
  if (utf8_) return WideToUtf8(wide);
  std::string raw;
  raw.reserve(wide.size() * 2);
  for (char16_t c : wide) {
    raw += static_cast<char>(c & 0xFF);
    raw += static_cast<char>(c >> 8);
  }
  return Convert(from_wide_, raw.data(), raw.size(), 2, "?");
}

}  // namespace tabelko
