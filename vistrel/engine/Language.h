#pragma once

namespace vistrel {

// The UI language flag, fixed at start: 0 selects the English texts, any other value the Chinese.
int UiLanguage();
void SetUiLanguage(int flag);
inline bool UiIsChinese() {
    return UiLanguage() != 0;
}

}  // namespace vistrel
