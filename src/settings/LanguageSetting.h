#pragma once
// The interface language: the language id of this run and its setting in the
// registry, read by the start-up and written by the main window's language
// selector.
//
// The language id is a Windows locale id (1033 English, 1034 Spanish). It is
// read once at start-up, before any window exists, and never changes during
// the run: a language chosen in the main window is stored for the next start.

#include <cstdint>

namespace tolvane::settings {

// The language id in force for this run; set by the start-up.
inline std::int32_t CurrentLanguage = 0;

inline constexpr std::int32_t LanguageEnglish = 1033;
inline constexpr std::int32_t LanguageSpanish = 1034;

// The setting: a REG_DWORD under HKEY_CURRENT_USER.
inline constexpr const char* LanguageKey = "software\\zelkor\\tolvane\\";
inline constexpr const char* LanguageValueName = "Lang";

// Reads the setting, creating the key when it is missing (without a value).
// Anything that goes wrong, a missing value or one that is not a REG_DWORD
// gives 1033, silently. Never throws.
std::int32_t ReadLanguageSetting() noexcept;

// Stores language as the language of the next start. Throws
// platform::RegistryError when the setting can't be written.
void WriteLanguageSetting(std::int32_t language);

}  // namespace tolvane::settings
