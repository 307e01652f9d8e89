#include "owner_notice.h"

#include "tool_status.h"

bool NoticeFor(DWORD status, Notice* notice, Scope scope)
{
    const wchar_t* what = NoticeWords(status);
    if (what == nullptr) {
        return false;
    }
    notice->title = Text(L"Halvenor HD card not fixed");
    notice->text = Text(what);
    notice->text.Append(scope == Scope::kAllUsers
                            ? L"\nMore: halvenor-fix-setup.exe /status /all-users, or the log in %ProgramData%\\halvenor-fix"
                            : L"\nMore: halvenor-fix-setup.exe /status, or the log in %LOCALAPPDATA%\\halvenor-fix");
    notice->tip = notice->title;
    notice->tip.Append(L"\n").Append(what);
    return true;
}
