/*
 * Picks the language of the user's texts from environment variables and serves the translations
 * from a .mo file parsed here. UseUserLanguage finds the catalog folder, chooses a language with
 * HasCatalog as the test, and hands both to UseCatalog, which keeps the parsed texts in a static
 * map and fills an array of pointers into it. The function installed through SetTextTranslation
 * then only indexes that array. None of this takes a lock, so the language must be set while no
 * other thread reads texts.
 */
#include "hosts/posix/language.h"

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "files/path.h"

namespace tabelko {

namespace {

constexpr size_t kTextCount = static_cast<size_t>(UserText::Count);
// Indexed by UserText value; null means the catalog has no wording for that text. The pointers
// hold until UseCatalog next assigns its map.
std::array<const char*, kTextCount> translated{};

const char* Translated(UserText id, const char*) { return translated[static_cast<size_t>(id)]; }

bool IsCLocale(std::string_view name) {
  return name == "C" || name == "POSIX" || name.starts_with("C.") || name.starts_with("POSIX.");
}

// The forms gettext tries for a locale name "ll_CC.codeset@modifier", most
// specific first, without the codeset (catalogs are named without it).
std::vector<std::string> CatalogNames(std::string_view name) {
  std::string_view modifier;
  if (size_t at = name.find('@'); at != std::string_view::npos) {
    // The modifier stands after the codeset, so it is saved, with its @, before the cut at the dot
    // would drop it.
    modifier = name.substr(at);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));
  std::string_view language = name.substr(0, name.find('_'));
  std::vector<std::string> names;
  // "de_AT.UTF-8@euro" gives de_AT@euro, de_AT, de@euro, de. A name without a territory gives its
  // forms twice, which only repeats a lookup.
  for (std::string_view base : {name, language}) {
    if (!modifier.empty()) names.push_back(std::string(base) + std::string(modifier));
    names.emplace_back(base);
  }
  return names;
}

bool HasCatalog(const std::string& folder, const std::string& language) {
  return ::access((folder + "/" + language + "/LC_MESSAGES/" + kTextDomain + ".mo").c_str(), R_OK) == 0;
}

// The translations of a .mo file by their original text; empty when the
// file cannot be read or is no catalog.  The header (the empty original)
// and empty translations are left out.
std::unordered_map<std::string, std::string> ReadCatalog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::unordered_map<std::string, std::string> texts;
  constexpr uint32_t kMagic = 0x950412de;
  auto word_at = [&](size_t at, bool swapped) -> std::optional<uint32_t> {
    // The subtraction comes after the check that |at| lies within the data, so it cannot wrap
    // around.
    if (at > data.size() || data.size() - at < 4) return std::nullopt;
    uint32_t w;
    std::memcpy(&w, data.data() + at, 4);
    return swapped ? __builtin_bswap32(w) : w;
  };
  auto magic = word_at(0, false);
  // The magic is read unswapped: if it appears reversed, the file was written in the other byte
  // order and every later word is swapped.
  if (!magic || (*magic != kMagic && *magic != __builtin_bswap32(kMagic))) return texts;
  const bool swapped = *magic != kMagic;
  auto count = word_at(8, swapped), originals = word_at(12, swapped), translations = word_at(16, swapped);
  if (!count || !originals || !translations) return texts;
  // The text that the table's |i|-th entry at |table| points at.
  auto text_at = [&](uint32_t table, uint32_t i) -> std::optional<std::string> {
    // An entry is two words, a length and an offset, hence eight bytes.
    size_t entry = table + size_t{8} * i;
    auto length = word_at(entry, swapped), offset = word_at(entry + 4, swapped);
    if (!length || !offset || *offset > data.size() || data.size() - *offset < *length) return std::nullopt;
    return data.substr(*offset, *length);
  };
  for (uint32_t i = 0; i < *count; ++i) {
    auto original = text_at(*originals, i), translated = text_at(*translations, i);
    // One entry out of bounds discards the whole catalog. This also ends the loop early when the
    // count is larger than the tables can be.
    if (!original || !translated) return {};
    if (!original->empty() && !translated->empty()) texts.emplace(std::move(*original), std::move(*translated));
  }
  return texts;
}

}  // namespace

std::string MessagesLocaleName(const char* lc_all, const char* lc_messages, const char* lang) {
  for (const char* name : {lc_all, lc_messages, lang}) {
    if (name && *name) return name;
  }
  return {};
}

std::string ChooseLanguage(std::string_view messages_locale, std::string_view languages,
                           const std::function<bool(const std::string&)>& has_catalog) {
  // The locale, and with it the C rule, counts only when LANGUAGE is empty.
  if (languages.empty()) {
    if (messages_locale.empty() || IsCLocale(messages_locale)) return {};
    languages = messages_locale;
  }
  while (!languages.empty()) {
    size_t colon = languages.find(':');
    std::string_view wanted = languages.substr(0, colon);
    // The last item has no colon; the whole rest is then removed, since npos + 1 would be 0 and
    // the loop would never end.
    languages.remove_prefix(colon == std::string_view::npos ? languages.size() : colon + 1);
    if (wanted.empty()) continue;
    // Japanese needs no catalog, so it ends the search even when later items have one. The
    // separators after "ja" keep longer language codes that begin with it from matching.
    if (IsCLocale(wanted) || wanted == "ja" || wanted.starts_with("ja_") || wanted.starts_with("ja.") ||
        wanted.starts_with("ja@")) {
      return {};
    }
    for (const std::string& name : CatalogNames(wanted)) {
      if (has_catalog(name)) return name;
    }
  }
  return "en";
}

std::string CatalogFolder(const std::string& program_path) {
  const std::string here = FolderOf(program_path);
  for (const std::string& folder : {InFolder(here, "locale"), InFolder(here, "../share/locale"), std::string(TABELKO_LOCALEDIR)}) {
    // The English catalog marks a folder as the right one, because English is the fallback for
    // every other language.
    if (HasCatalog(folder, "en")) return folder;
  }
  return {};
}

std::vector<UserText> UseCatalog(const std::string& folder, const std::string& language) {
  // Kept for the life of the process: TextFor hands out pointers into it.
  static std::unordered_map<std::string, std::string> catalog;
  // This assignment invalidates the pointers left by an earlier call, so the loop below must
  // rewrite every entry, null ones included.
  catalog = ReadCatalog(folder + "/" + language + "/LC_MESSAGES/" + kTextDomain + ".mo");
  std::vector<UserText> untranslated;
  for (size_t i = 0; i < kTextCount; ++i) {
    auto id = static_cast<UserText>(i);
    auto found = catalog.find(JapaneseText(id));
    translated[i] = found == catalog.end() ? nullptr : found->second.c_str();
    if (!translated[i]) untranslated.push_back(id);
  }
  SetTextTranslation(&Translated);
  return untranslated;
}

void UseUserLanguage(const std::string& program_path) {
  const char* languages = std::getenv("LANGUAGE");
  std::string locale = MessagesLocaleName(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
  std::string folder = CatalogFolder(program_path);
  std::string language = ChooseLanguage(locale, languages ? languages : "",
                                        [&](const std::string& name) { return HasCatalog(folder, name); });
  // ChooseLanguage can answer "en" without any catalog, so the folder is tested as well; if either
  // is empty, the texts stay as they are.
  if (language.empty() || folder.empty()) return;
  UseCatalog(folder, language);
}

}  // namespace tabelko
