// Stands in for the taskbar's notification area in the task program's
// end-to-end tests. Wine's shell32 hands each Shell_NotifyIconW call to the
// window of class Shell_TrayWnd as WM_COPYDATA: dwData is the NIM_ message,
// wParam the icon's owner window, and the data Wine's own record of the
// call (its layout is Wine's, see kOwner and what follows). This window is
// that one. It writes a line for each call it gets: the NIM_ message's
// number, the call's NIF_ flags in hex, the icon's id, the GUID when the
// call names one, then the runs of text in the data, tab between. It needs
// a display (under Wine, an X display).
//
//   tray-stand-in.exe <record file> <stop file> <commands file>
//
// It holds icons as Explorer does: an add of a GUID it holds already, or of
// an owner and id it holds, is refused (the line ends "held"); a change or
// delete of an icon it does not hold fails (the line ends "not there").
// An icon is named by its GUID when the call gives one, else by its owner
// and id. As a busy Explorer does, when set in its environment:
//   HALVENOR_TRAY_REFUSE_GUID      it refuses every call that names a GUID,
//                                  as Windows refuses a GUID that another
//                                  program's path registered ("refused")
//   HALVENOR_TRAY_ADD_TIMES_OUT    it keeps the icon of the first add yet
//                                  answers FALSE, as Shell_NotifyIconW does
//                                  when its wait for Explorer ran out
//                                  ("timed out")
//   HALVENOR_TRAY_SLOW_DELETE      it answers the first delete after five
//                                  seconds, as a busy Explorer may
//   HALVENOR_TRAY_OUTCOME_DURING_ADD=<status>
//                                  while answering the first add, it sends
//                                  the icon's owner a run's outcome <status>
//                                  ("sent <status>")
//
// It says "ready" once its window is there, and ends when the stop file is
// there, or after five minutes. It acts, as Explorer would, on each line of
// the commands file when that appears (it then deletes it), and says
// "done <line>: <what happened>" for each:
//   click         a click on the icon (NIN_SELECT)
//   keyselect     Enter on the icon, as two NIN_KEYSELECTs, as one press
//                 of Enter can give
//   balloon-click a click on the balloon (NIN_BALLOONUSERCLICK)
//   menu <key>    the icon's menu (WM_CONTEXTMENU), then <key> typed in it
//                 as the owner would; "no menu" when none opened;
//                 "menu escape" closes it with Esc
//   unlock        the session unlocked (WM_WTSSESSION_CHANGE)
//   restart       the taskbar made anew: every icon forgotten, then
//                 TaskbarCreated broadcast
//   sign-out      WM_QUERYENDSESSION to the icon's owner, as Windows sends
//                 it at sign-out, then WM_ENDSESSION; says what it answered
//   ended         whether the process whose icon was removed last has
//                 ended, within 10 s
//   alive         whether the process of the icon added last runs, at once
//   kill-owner    ends the process of the icon added last, as a crash
//                 would, with its icon left here
//   icons         how many icons it holds
#include <windows.h>
#include <shellapi.h>
#include <wtsapi32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Wine's record of a call: the owner window, the id, the flags and the
// callback message lead it; the GUID follows the texts.
constexpr size_t kOwner = 0;
constexpr size_t kId = 4;
constexpr size_t kFlags = 8;
constexpr size_t kCallback = 12;
constexpr size_t kGuid = 16 + 128 * 2 + 8 + 256 * 2 + 4 + 64 * 2 + 4;
constexpr UINT kNifGuid = 0x20;

FILE* record = nullptr;
bool refuseGuid = false;
bool addTimesOut = false;
bool slowDelete = false;
DWORD outcomeDuringAdd = 0;
bool addsSeen = false;

struct Icon {
    bool there = false;
    HWND owner = nullptr;
    UINT id = 0;
    bool named = false;  // by its GUID
    GUID guid = {};
    UINT callback = 0;
    // Opened when the icon is added, so that a process id used again after
    // the owner ended never stands for it.
    HANDLE ownerProcess = nullptr;
};
constexpr int kMostIcons = 8;
Icon icons[kMostIcons];
Icon* lastAdded = nullptr;
// The process of the icon removed last, and of the icon added last.
HANDLE removedOwner = nullptr;
HANDLE addedOwner = nullptr;

UINT Read32(const BYTE* data, DWORD size, size_t at)
{
    UINT value = 0;
    if (at + sizeof value <= size) {
        memcpy(&value, data + at, sizeof value);
    }
    return value;
}

// Runs of three or more printable UTF-16 characters in <data>.
void WriteTexts(const BYTE* data, DWORD size)
{
    const DWORD count = size / sizeof(wchar_t);
    DWORD start = 0;
    for (DWORD i = 0; i <= count; ++i) {
        wchar_t c = L'\0';
        if (i < count) {
            memcpy(&c, data + i * sizeof(wchar_t), sizeof c);
        }
        if (i < count && c >= 0x20 && c != 0x7F && c < 0xD800) {
            continue;
        }
        if (i - start >= 3) {
            fputc('\t', record);
            for (DWORD j = start; j < i; ++j) {
                wchar_t letter;
                memcpy(&letter, data + j * sizeof(wchar_t), sizeof letter);
                char bytes[4];
                const int length = WideCharToMultiByte(CP_UTF8, 0, &letter, 1, bytes, sizeof bytes, nullptr, nullptr);
                fwrite(bytes, 1, static_cast<size_t>(length), record);
            }
        }
        start = i + 1;
    }
}

Icon* Find(bool named, const GUID& guid, HWND owner, UINT id)
{
    for (Icon& icon : icons) {
        if (icon.there && (named ? icon.named && IsEqualGUID(icon.guid, guid) : icon.owner == owner && icon.id == id)) {
            return &icon;
        }
    }
    return nullptr;
}

Icon* Free()
{
    for (Icon& icon : icons) {
        if (!icon.there) {
            return &icon;
        }
    }
    return nullptr;
}

int IconCount()
{
    int count = 0;
    for (const Icon& icon : icons) {
        count += icon.there ? 1 : 0;
    }
    return count;
}

void Remove(Icon* icon)
{
    icon->there = false;
    if (removedOwner != nullptr) {
        CloseHandle(removedOwner);
    }
    removedOwner = icon->ownerProcess;
    icon->ownerProcess = nullptr;
    if (lastAdded == icon) {
        lastAdded = nullptr;
    }
}

// Acts on the call as Explorer would; what is added to its line, or
// nullptr, and whether it is answered as done.
bool Apply(DWORD message, HWND owner, const BYTE* data, DWORD size, const char** note)
{
    const UINT flags = Read32(data, size, kFlags);
    const bool named = (flags & kNifGuid) != 0 && kGuid + sizeof(GUID) <= size;
    GUID guid = {};
    if (named) {
        memcpy(&guid, data + kGuid, sizeof guid);
    }
    const UINT id = Read32(data, size, kId);
    if (refuseGuid && named) {
        *note = "refused";
        return false;
    }
    Icon* icon = Find(named, guid, owner, id);
    if (message != NIM_ADD) {
        if (icon == nullptr) {
            *note = "not there";
            return false;
        }
        if (message == NIM_DELETE) {
            Remove(icon);
        }
        return true;
    }
    if (icon != nullptr || Find(false, guid, owner, id) != nullptr) {
        *note = "held";
        return false;
    }
    icon = Free();
    if (icon == nullptr) {
        *note = "full";
        return false;
    }
    icon->there = true;
    icon->owner = owner;
    icon->id = id;
    icon->named = named;
    icon->guid = guid;
    icon->callback = Read32(data, size, kCallback);
    DWORD processId = 0;
    GetWindowThreadProcessId(owner, &processId);
    icon->ownerProcess = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId);
    lastAdded = icon;
    if (addedOwner != nullptr) {
        CloseHandle(addedOwner);
    }
    DuplicateHandle(GetCurrentProcess(), icon->ownerProcess, GetCurrentProcess(), &addedOwner, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    const bool first = !addsSeen;
    addsSeen = true;
    if (first && addTimesOut) {
        *note = "timed out";
        return false;
    }
    return true;
}

// Records the call and answers it.
bool Record(DWORD message, HWND owner, const BYTE* data, DWORD size)
{
    const UINT flags = Read32(data, size, kFlags);
    const bool firstAdd = message == NIM_ADD && !addsSeen;
    const char* note = nullptr;
    const bool done = Apply(message, owner, data, size, &note);
    fprintf(record, "%lu\t%x\tid=%u", static_cast<unsigned long>(message), flags, Read32(data, size, kId));
    if ((flags & kNifGuid) != 0 && kGuid + sizeof(GUID) <= size) {
        GUID guid;
        memcpy(&guid, data + kGuid, sizeof guid);
        fprintf(record, "\tguid=%08lX", static_cast<unsigned long>(guid.Data1));
    }
    if (size > kGuid) {
        WriteTexts(data + kCallback + 4, static_cast<DWORD>(kGuid - (kCallback + 4)));
    }
    if (firstAdd && outcomeDuringAdd != 0) {
        fprintf(record, "\tsent %lu", static_cast<unsigned long>(outcomeDuringAdd));
    }
    if (note != nullptr) {
        fprintf(record, "\t%s", note);
    }
    fputs("\n", record);
    fflush(record);
    if (message == NIM_DELETE && slowDelete) {
        slowDelete = false;
        Sleep(5 * 1000);
    }
    if (firstAdd && outcomeDuringAdd != 0) {
        // A run's outcome, while the owner waits for this answer.
        SendMessageW(owner, RegisterWindowMessageW(L"halvenor-fix notice outcome"), outcomeDuringAdd, 0);
    }
    return done;
}

LRESULT CALLBACK TrayProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        return Record(static_cast<DWORD>(copy->dwData), reinterpret_cast<HWND>(wParam),
                      static_cast<const BYTE*>(copy->lpData), copy->cbData);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Pump(DWORD milliseconds)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    do {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    } while (GetTickCount64() < end);
}

// The icon's callback message, as NOTIFYICON_VERSION_4 has it.
bool Notify(UINT event)
{
    const Icon* icon = lastAdded;
    return icon != nullptr &&
           PostMessageW(icon->owner, icon->callback, MAKEWPARAM(40, 40), MAKELPARAM(event, icon->id));
}

HWND Owner()
{
    return lastAdded != nullptr ? lastAdded->owner : nullptr;
}

const char* Menu(const char* key)
{
    if (!Notify(WM_CONTEXTMENU)) {
        return "no icon";
    }
    HWND menu = nullptr;
    for (int i = 0; i < 100 && menu == nullptr; ++i) {
        Pump(50);
        menu = FindWindowW(L"#32768", nullptr);
        if (menu != nullptr && !IsWindowVisible(menu)) {
            menu = nullptr;
        }
    }
    if (menu == nullptr) {
        return "no menu";
    }
    // The key as the keyboard gives it to the menu's own loop.
    if (strcmp(key, "escape") == 0) {
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 1);
    } else {
        PostMessageW(menu, WM_CHAR, static_cast<WPARAM>(key[0]), 1);
    }
    return "typed";
}

const char* Act(const char* line)
{
    if (strcmp(line, "click") == 0) {
        return Notify(NIN_SELECT) ? "posted" : "no icon";
    }
    if (strcmp(line, "balloon-click") == 0) {
        return Notify(NIN_BALLOONUSERCLICK) ? "posted" : "no icon";
    }
    if (strncmp(line, "menu ", 5) == 0 && line[5] != '\0') {
        return Menu(line + 5);
    }
    if (strcmp(line, "keyselect") == 0) {
        return Notify(NIN_KEYSELECT) && Notify(NIN_KEYSELECT) ? "posted twice" : "no icon";
    }
    if (strcmp(line, "icons") == 0) {
        static char count[16];
        snprintf(count, sizeof count, "%d", IconCount());
        return count;
    }
    if (strcmp(line, "kill-owner") == 0) {
        return addedOwner != nullptr && TerminateProcess(addedOwner, 1) &&
                       WaitForSingleObject(addedOwner, 10 * 1000) == WAIT_OBJECT_0
                   ? "killed"
                   : "not killed";
    }
    if (strcmp(line, "unlock") == 0) {
        DWORD session = 0;
        ProcessIdToSessionId(GetCurrentProcessId(), &session);
        return Owner() != nullptr && PostMessageW(Owner(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, session)
                   ? "posted"
                   : "no owner";
    }
    if (strcmp(line, "restart") == 0) {
        for (Icon& icon : icons) {
            if (icon.there) {
                Remove(&icon);
            }
        }
        return SendNotifyMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) ? "broadcast"
                                                                                                 : "not broadcast";
    }
    if (strcmp(line, "sign-out") == 0) {
        DWORD_PTR answer = 0;
        if (Owner() == nullptr ||
            !SendMessageTimeoutW(Owner(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer)) {
            return "no answer";
        }
        SendMessageTimeoutW(Owner(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, nullptr);
        return answer != 0 ? "may end" : "refused";
    }
    if (strcmp(line, "ended") == 0 || strcmp(line, "alive") == 0) {
        const bool ended = line[0] == 'e';
        const HANDLE process = ended ? removedOwner : addedOwner;
        if (process == nullptr) {
            return "no owner";
        }
        const DWORD waited = WaitForSingleObject(process, ended ? 10 * 1000 : 0);
        return waited == WAIT_OBJECT_0 ? "ended" : "running";
    }
    return "unknown command";
}

void ActOnCommands(const wchar_t* path)
{
    FILE* commands = _wfopen(path, L"rb");
    if (commands == nullptr) {
        return;
    }
    char line[256];
    while (fgets(line, sizeof line, commands) != nullptr) {
        line[strcspn(line, "\r\n")] = '\0';
        if (line[0] != '\0') {
            const char* what = Act(line);
            printf("done %s: %s\n", line, what);
            fflush(stdout);
        }
    }
    fclose(commands);
    _wremove(path);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    refuseGuid = GetEnvironmentVariableW(L"HALVENOR_TRAY_REFUSE_GUID", nullptr, 0) > 0;
    addTimesOut = GetEnvironmentVariableW(L"HALVENOR_TRAY_ADD_TIMES_OUT", nullptr, 0) > 0;
    slowDelete = GetEnvironmentVariableW(L"HALVENOR_TRAY_SLOW_DELETE", nullptr, 0) > 0;
    wchar_t status[16] = L"";
    if (GetEnvironmentVariableW(L"HALVENOR_TRAY_OUTCOME_DURING_ADD", status, ARRAYSIZE(status)) > 0) {
        outcomeDuringAdd = wcstoul(status, nullptr, 10);
    }
    if (argc != 4 || (record = _wfopen(argv[1], L"wb")) == nullptr) {
        fwprintf(stderr, L"usage: tray-stand-in.exe <record file> <stop file> <commands file>\n");
        return 2;
    }
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = TrayProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"Shell_TrayWnd";
    if (RegisterClassW(&windowClass) == 0 ||
        CreateWindowExW(WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                        windowClass.hInstance, nullptr) == nullptr) {
        fwprintf(stderr, L"tray-stand-in: no window of class Shell_TrayWnd (error %lu): is there a display?\n",
                 GetLastError());
        return 2;
    }
    printf("ready\n");
    fflush(stdout);
    const ULONGLONG end = GetTickCount64() + 5 * 60 * 1000;
    while (GetTickCount64() < end && GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES) {
        Pump(100);
        ActOnCommands(argv[3]);
    }
    fclose(record);
    return 0;
}
