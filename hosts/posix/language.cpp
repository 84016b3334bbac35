#include "hosts/posix/language.h"

#include <libintl.h>
#include <unistd.h>

#include <array>
#include <clocale>
#include <cstdlib>
#include <optional>

namespace tabelko {

namespace {

constexpr size_t kTextCount = static_cast<size_t>(UserText::Count);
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
    modifier = name.substr(at);
    name = name.substr(0, at);
  }
  name = name.substr(0, name.find('.'));
  std::string_view language = name.substr(0, name.find('_'));
  std::vector<std::string> names;
  for (std::string_view base : {name, language}) {
    if (!modifier.empty()) names.push_back(std::string(base) + std::string(modifier));
    names.emplace_back(base);
  }
  return names;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

bool HasCatalog(const std::string& folder, const std::string& language) {
  return ::access((folder + "/" + language + "/LC_MESSAGES/" + kTextDomain + ".mo").c_str(), R_OK) == 0;
}

// Sets LANGUAGE for as long as it lives, then puts back what was there.
class LanguageOverride {
 public:
  explicit LanguageOverride(const std::string& language) {
    if (const char* old = std::getenv("LANGUAGE")) old_ = old;
    ::setenv("LANGUAGE", language.c_str(), 1);
  }
  ~LanguageOverride() {
    if (old_) {
      ::setenv("LANGUAGE", old_->c_str(), 1);
    } else {
      ::unsetenv("LANGUAGE");
    }
  }
  LanguageOverride(const LanguageOverride&) = delete;
  LanguageOverride& operator=(const LanguageOverride&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace

std::string ChooseLanguage(std::string_view messages_locale, std::string_view languages,
                           const std::function<bool(const std::string&)>& has_catalog) {
  if (IsCLocale(messages_locale)) return {};
  if (languages.empty()) languages = messages_locale;
  while (!languages.empty()) {
    size_t colon = languages.find(':');
    std::string_view wanted = languages.substr(0, colon);
    languages.remove_prefix(colon == std::string_view::npos ? languages.size() : colon + 1);
    if (wanted.empty()) continue;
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
  for (const std::string& folder : {here + "/locale", here + "/../share/locale", std::string(TABELKO_LOCALEDIR)}) {
    if (HasCatalog(folder, "en")) return folder;
  }
  return {};
}

std::vector<UserText> UseCatalog(const std::string& folder, const std::string& language) {
  ::bindtextdomain(kTextDomain, folder.c_str());
  // The texts are UTF-8 inside the program, whatever the locale's set.
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  std::vector<UserText> untranslated;
  {
    // The choice is made here, not by gettext: a German locale without a
    // German catalog reads English.  Only this process's lookups see it;
    // the programs it starts get the user's environment.
    LanguageOverride override(language);
    for (size_t i = 0; i < kTextCount; ++i) {
      auto id = static_cast<UserText>(i);
      const char* japanese = JapaneseText(id);
      const char* text = ::dgettext(kTextDomain, japanese);
      // gettext hands back the very text it was given when it has no translation.
      translated[i] = text == japanese ? nullptr : text;
      if (!translated[i]) untranslated.push_back(id);
    }
  }
  SetTextTranslation(&Translated);
  return untranslated;
}

void UseUserLanguage(const std::string& program_path) {
  const char* locale = std::setlocale(LC_MESSAGES, nullptr);
  const char* languages = std::getenv("LANGUAGE");
  std::string folder = CatalogFolder(program_path);
  std::string language = ChooseLanguage(locale ? locale : "C", languages ? languages : "",
                                        [&](const std::string& name) { return HasCatalog(folder, name); });
  if (language.empty() || folder.empty()) return;
  UseCatalog(folder, language);
}

}  // namespace tabelko
