// The user's language for the texts, through gettext message catalogs.
// Japanese is the program's own language (the table's wording): it is kept
// under a "ja" locale and under C/POSIX; any other language gets its own
// catalog when there is one, else English.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/texts.h"

namespace tabelko {

/// The message catalog's domain: po/ builds tabelko.mo.
inline constexpr char kTextDomain[] = "tabelko";

/// The catalog for the user's texts: empty for Japanese, else a language
/// for which |has_catalog| is true, or "en".  |messages_locale| is the
/// locale of LC_MESSAGES as set ("C", "ja_JP.UTF-8", ...), |languages| the
/// LANGUAGE variable (a list of languages by ':'; empty when unset), which
/// counts only outside C/POSIX, as gettext has it.
std::string ChooseLanguage(std::string_view messages_locale, std::string_view languages,
                           const std::function<bool(const std::string&)>& has_catalog);

/// The folder of the catalogs for the program at |program_path|: its
/// build tree's locale/, else ../share/locale from it, else the folder it
/// was built to be installed with; empty when none holds the English one.
std::string CatalogFolder(const std::string& program_path);

/// From now on TextFor gives the texts of |language|'s catalog in |folder|
/// (the locale of LC_MESSAGES must not be C or POSIX).  Returns the texts
/// that catalog leaves untranslated: they stay Japanese.
std::vector<UserText> UseCatalog(const std::string& folder, const std::string& language);

/// Chooses the user's language after the locale (set beforehand) and
/// LANGUAGE, and uses its catalog.
void UseUserLanguage(const std::string& program_path);

}  // namespace tabelko
