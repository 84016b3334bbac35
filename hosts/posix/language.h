// The user's language for the texts, from gettext message catalogs.
// Japanese is the program's own language (the table's wording): it is kept
// under a "ja" locale, under C/POSIX and with nothing set; any other
// language gets its own catalog when there is one, else English.  The
// language is chosen by the variables' names, as gettext orders them, and
// the catalog read by the program itself, so a locale that was never
// generated (a container, an ssh session) still gets its language.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts.h"

namespace tabelko {

/// The message catalog's domain: po/ builds tabelko.mo.
inline constexpr char kTextDomain[] = "tabelko";

/// The locale that names the messages' language: the first of LC_ALL,
/// LC_MESSAGES and LANG that is set and not empty; empty for none.
std::string MessagesLocaleName(const char* lc_all, const char* lc_messages, const char* lang);

/// The catalog for the user's texts: empty for Japanese, else a language
/// for which |has_catalog| is true, or "en".  |languages| is the LANGUAGE
/// variable (a list of languages by ':'; empty when unset), which comes
/// first, also under C/POSIX; else |messages_locale| (MessagesLocaleName),
/// where C, POSIX and empty mean Japanese.
std::string ChooseLanguage(std::string_view messages_locale, std::string_view languages,
                           const std::function<bool(const std::string&)>& has_catalog);

/// The folder of the catalogs for the program at |program_path|: its
/// build tree's locale/, else ../share/locale from it, else the folder it
/// was built to be installed with; empty when none holds the English one.
std::string CatalogFolder(const std::string& program_path);

/// From now on TextFor gives the texts of |language|'s catalog in |folder|
/// (its .mo file, UTF-8), whatever the locale.  Returns the texts that
/// catalog leaves untranslated: they stay Japanese (all of them when the
/// catalog cannot be read).
std::vector<UserText> UseCatalog(const std::string& folder, const std::string& language);

/// Chooses the user's language from LANGUAGE, LC_ALL, LC_MESSAGES and LANG,
/// and uses its catalog.
void UseUserLanguage(const std::string& program_path);

}  // namespace tabelko
