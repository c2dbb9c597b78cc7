// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/dialogs.h"
#include "core/language.h"

namespace rt {

MsgAnswer showPair(DialogService& dialogs, const Language& lang, const MessageForm& english,
                   const MessageForm& chinese, const QString& detail)
{
    // Only IsEnglish equal to 1 picks English; any other value shows Chinese.
    const MessageForm& form = lang.IsEnglish == 1 ? english : chinese;
    if (!form.box) {
        dialogs.showMessage(form.text, detail);
        // A plain message offers no choice to return, so it always answers Ok.
        return MsgAnswer::Ok;
    }
    return dialogs.messageBox(form.text, form.caption, form.buttons, detail);
}

} // namespace rt
