// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/display_language.h"

#include <windows.h>

namespace rt::cli {

bool UserInterfaceIsChinese()
{
    // Only the primary language is compared, so every Chinese sublanguage counts.
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
}

} // namespace rt::cli
