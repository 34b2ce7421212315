/*
 * Reads the interface language id from the current user's registry, creating its key first; a
 * missing value, one that is not a DWord, or any exception yields LanguageEnglish.
 */
#include "startup/UnitLangs.h"

#include "platform/Registry.h"

namespace tolvane::startup {

std::int32_t ReadLanguageSetting() noexcept {
    try {
        platform::Registry registry(platform::RegRoot::CurrentUser);
        registry.CreateKey(LanguageKey);
        const auto value = registry.ReadValue(LanguageKey, LanguageValueName);
        if (value && value->type == platform::RegType::DWord) return static_cast<std::int32_t>(value->AsDWord());
    } catch (...) {
        // An unreadable setting is the default language.
    }
    return LanguageEnglish;
}

}  // namespace tolvane::startup
