#include "platform/codepage.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/ascii.h"

namespace tabelko {

CodePage CodePage::Cp932() {
  std::bitset<256> lead;
  for (unsigned c = 0x81; c <= 0x9F; ++c) lead.set(c);
  for (unsigned c = 0xE0; c <= 0xFC; ++c) lead.set(c);
  return WithLeadBytes(932, lead);
}

CodePage CodePage::WithLeadBytes(unsigned id, const std::bitset<256>& lead) {
  CodePage cp(id);
  for (unsigned c = 0; c < cp.lead_.size(); ++c) {
    cp.lead_[c] = lead[c];
    if (lead[c] && cp.lowest_lead_ > c) cp.lowest_lead_ = c;
  }
  return cp;
}

size_t CodePage::FindLastOf(std::string_view s, std::string_view bytes) const {
  size_t found = std::string_view::npos;
  if (lowest_lead_ > 0xFF) return s.find_last_of(bytes);
  // Trail bytes can look like delimiters, so walk from the front.
  for (size_t i = 0; i < s.size(); i += CharLength(s, i)) {
    if (bytes.find(s[i]) != std::string_view::npos) found = i;
  }
  return found;
}

bool CharsetReadAsUtf8(std::string_view charset) {
  std::string set = AsciiUpperCase(charset);
  return set.empty() || set == "UTF-8" || set == "UTF8" || set == "ANSI_X3.4-1968" || set == "ASCII" ||
         set == "US-ASCII";
}

size_t Utf8CharLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = byte(i);
  const size_t length = c >= 0xF0 ? (c <= 0xF4 ? 4 : 0) : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (length == 0 || i + length > s.size()) return 1;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 1;
  }
  return length;
}

std::string TextCodec::ToUtf8(std::string_view ansi) const { return WideToUtf8(ToWide(ansi)); }

std::u16string Utf8Codec::ToWide(std::string_view ansi) const { return Utf8ToWide(ansi); }
std::string Utf8Codec::FromWide(std::u16string_view wide) const { return WideToUtf8(wide); }

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at |i|; advances |i|.  A surrogate's
// three-byte form is malformed unless |keep_surrogates|.
template <bool keep_surrogates>
char32_t DecodeUtf8(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = c >= 0xF0 ? (c <= 0xF4 ? 3 : -1) : c >= 0xE0 ? 2 : c >= 0xC2 ? 1 : -1;
  if (extra < 0 || i + extra >= s.size()) {
    ++i;
    return kReplacement;
  }
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char t = byte(i + k);
    if ((t & 0xC0) != 0x80) {
      i += k;
      return kReplacement;
    }
    cp = (cp << 6) | (t & 0x3F);
  }
  i += extra + 1;
  bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
  bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || cp > 0x10FFFF || (surrogate && !keep_surrogates)) return kReplacement;
  return cp;
}

// Copies the run of ASCII at |p| (up to |end|) to |wide| as units of their
// own, a block at a time while a whole block is ASCII; returns its length.
// |wide| has room for as many units as bytes remain, and a block step may
// fill all of them: units past the run are written again later.
template <AsciiBlocks blocks>
size_t CopyAscii(const unsigned char* p, const unsigned char* end, char16_t* wide) {
  const unsigned char* const from = p;
  if constexpr (blocks == AsciiBlocks::Vector) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    while (end - p >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide), _mm_unpacklo_epi8(bytes, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(wide + 8), _mm_unpackhi_epi8(bytes, zero));
      if (const int high = _mm_movemask_epi8(bytes); high != 0) {
        return static_cast<size_t>(p - from) + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(high)));
      }
      p += 16;
      wide += 16;
    }
#endif
  }
  if constexpr (blocks != AsciiBlocks::Bytes) {
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    while (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, sizeof w);
      if (w & kHighs) break;
      for (int k = 0; k < 8; ++k) wide[k] = p[k];
      p += 8;
      wide += 8;
    }
  }
  while (p < end && *p < 0x80) *wide++ = *p++;
  return static_cast<size_t>(p - from);
}

template <bool keep_surrogates, AsciiBlocks blocks>
std::u16string DecodeToWide(std::string_view utf8) {
  // Never more units than bytes, at every point: one a byte for ASCII and
  // malformed bytes, one for two or three bytes, two for four.
  std::u16string out(utf8.size(), u'\0');
  char16_t* wide = out.data();
  const unsigned char* const data = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = data + utf8.size();
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = data[i];
    if (c < 0x80) {
      // Short texts (most cells) go a byte at a time, with no call.
      if (blocks != AsciiBlocks::Bytes && utf8.size() - i >= 16) {
        const size_t run = CopyAscii<blocks>(data + i, end, wide);
        wide += run;
        i += run;
      } else {
        do {
          *wide++ = data[i++];
        } while (i < utf8.size() && data[i] < 0x80);
      }
      continue;
    }
    // Most text beyond ASCII is three bytes a character (kana, kanji) with
    // neither an overlong form nor a surrogate possible: lead bytes E1-EC and EE-EF.
    if (c >= 0xE1 && c <= 0xEF && c != 0xED && i + 2 < utf8.size() && (data[i + 1] & 0xC0) == 0x80 &&
        (data[i + 2] & 0xC0) == 0x80) {
      *wide++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F));
      i += 3;
      continue;
    }
    char32_t cp = DecodeUtf8<keep_surrogates>(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      *wide++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *wide++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *wide++ = static_cast<char16_t>(cp);
    }
  }
  out.resize(static_cast<size_t>(wide - out.data()));
  return out;
}

}  // namespace

void AppendUtf8(std::string& out, char32_t cp) {
  char bytes[4];
  out.append(bytes, static_cast<size_t>(EncodeUtf8(cp, bytes) - bytes));
}

std::u16string Utf8ToWide(std::string_view utf8) { return DecodeToWide<false, kBestAsciiBlocks>(utf8); }

std::u16string Utf8ToWideBy(std::string_view utf8, AsciiBlocks blocks, bool keep_surrogates) {
  switch (blocks) {
    case AsciiBlocks::Bytes:
      return keep_surrogates ? DecodeToWide<true, AsciiBlocks::Bytes>(utf8)
                             : DecodeToWide<false, AsciiBlocks::Bytes>(utf8);
    case AsciiBlocks::Words:
      return keep_surrogates ? DecodeToWide<true, AsciiBlocks::Words>(utf8)
                             : DecodeToWide<false, AsciiBlocks::Words>(utf8);
    case AsciiBlocks::Vector:
      break;
  }
  return keep_surrogates ? DecodeToWide<true, AsciiBlocks::Vector>(utf8)
                         : DecodeToWide<false, AsciiBlocks::Vector>(utf8);
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) AppendUtf8(out, DecodeUtf16(wide, i));
  return out;
}

std::u16string Wtf8ToWide(std::string_view wtf8) { return DecodeToWide<true, kBestAsciiBlocks>(wtf8); }

std::string WideToWtf8(std::u16string_view wide) {
  std::string out;
  out.reserve(wide.size());
  for (size_t i = 0; i < wide.size();) {
    char16_t unit = wide[i];
    char32_t cp = DecodeUtf16(wide, i);
    bool lone_surrogate = unit >= 0xD800 && unit <= 0xDFFF && cp == 0xFFFD;
    AppendUtf8(out, lone_surrogate ? char32_t{unit} : cp);
  }
  return out;
}

}  // namespace tabelko
