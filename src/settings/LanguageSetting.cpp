/*
 * Keeps the language id as a per-user registry value; reading turns each failure into the English
 * id, while writing lets errors reach the caller.
 */
#include "settings/LanguageSetting.h"

#include "platform/Registry.h"

namespace tolvane::settings {

std::int32_t ReadLanguageSetting() noexcept {
    try {
        platform::Registry registry(platform::RegRoot::CurrentUser);
        registry.CreateKey(LanguageKey);
        const auto value = registry.ReadValue(LanguageKey, LanguageValueName);
        // Undoes the unsigned cast made when writing, so the id's 32 bits come back unchanged.
        if (value && value->type == platform::RegType::DWord) return static_cast<std::int32_t>(value->AsDWord());
    } catch (...) {
        // An unreadable setting is the default language.
    }
    return LanguageEnglish;
}

void WriteLanguageSetting(std::int32_t language) {
    platform::Registry(platform::RegRoot::CurrentUser)
        .WriteValue(LanguageKey, LanguageValueName, platform::RegValue::DWord(static_cast<quint32>(language)));
}

}  // namespace tolvane::settings
