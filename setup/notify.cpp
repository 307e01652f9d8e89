#include "notify.h"

#include "console.h"
#include "notification_setting.h"
#include "outcome.h"
#include "standing_notice_link.h"
#include "version.h"

int Notify(bool on)
{
    StepFailure failure;
    if (!SetNotifications(on, &failure)) {
        return ReportStop(on ? L"/notify on" : L"/notify off", failure, UndoLog());
    }
    // Off takes away the notice that is up; the switch stays off either way.
    bool wasUp = false;
    StepFailure noticeFailure;
    const bool tookDown = on || TakeDownNotice(&wasUp, &noticeFailure);
    Text text(L"halvenor-fix-setup " HALVENOR_VERSION_STRING_W L" /notify ");
    text.Append(on ? L"on" : L"off").Append(L"\n\n");
    if (on) {
        text.Append(L"Notifications are on: when a run of the task ends with the card not fixed,\n"
                    L"halvenor-fix-task.exe tells you so in a notification.\n");
    } else {
        text.Append(L"Notifications are off: halvenor-fix-task.exe still runs halvenor-fix.exe at\n"
                    L"each logon and wake, tries again, and keeps its log, but no longer tells you\n"
                    L"when the card is not fixed. halvenor-fix-setup.exe /status still says how the\n"
                    L"last run went.\n");
    }
    text.Append(L"Kept in ")
        .Append(kNotificationKeyShown)
        .Append(L", value ")
        .Append(kNotificationValue)
        .Append(L".\n")
        .Append(on ? L"To turn them off: halvenor-fix-setup.exe /notify off.\n"
                   : L"To turn them on again: halvenor-fix-setup.exe /notify on.\n")
        .Append(L"halvenor-fix-setup.exe /remove removes this setting too.\n");
    if (wasUp) {
        text.Append(L"Took away the notice that was up.\n");
    }
    if (!tookDown) {
        Print(text);
        return ReportStop(L"Taking away the notice that is up", noticeFailure, UndoLog());
    }
    Print(text);
    return kExitDone;
}
