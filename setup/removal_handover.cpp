#include "removal_handover.h"

#include "file_replacement.h"
#include "installation.h"
#include "installed_files.h"
#include "outcome.h"
#include "task_scheduler.h"
#include "uninstall_entry.h"

RemovalHandover::~RemovalHandover()
{
    if (copy_ != INVALID_HANDLE_VALUE) {
        CloseHandle(copy_);
    }
}

bool RemovalHandover::Prepare(const Text& program, StepFailure* failure)
{
    if (!TemporaryFolder(&temporaryFolder_, failure)) {
        return false;
    }
    for (DWORD attempt = 0;; ++attempt) {
        name_ = Text(L"halvenor-fix-remove-");
        name_.AppendDecimal(GetCurrentProcessId()).Append(L'-').AppendDecimal(attempt).Append(L".exe");
        const Text path = JoinPath(temporaryFolder_, name_.c_str());
        if (!CopyFileW(program.c_str(), path.c_str(), TRUE)) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS && attempt < 100) {
                continue;
            }
            Text step(L"copying this program to ");
            return failure->FailWin32(step.Append(path), error);
        }
        SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
        copy_ = CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (copy_ == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            DeleteFileW(path.c_str());
            Text step(L"opening the copy ");
            return failure->FailWin32(step.Append(path), error);
        }
        return true;
    }
}

bool RemovalHandover::Start(bool programsFolderToo, Scope scope, HANDLE alsoWaitFor, StepFailure* failure)
{
    HANDLE self = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0)) {
        return failure->FailWin32(L"handing the folder's removal over", GetLastError());
    }
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    Text cmd(system);
    cmd.Truncate(length < MAX_PATH ? length : 0);
    cmd = JoinPath(cmd, L"cmd.exe");
    Text commandLine(L"cmd.exe /d /v:off /c .\\");
    commandLine.Append(name_)
        .Append(L" /remove-finish ")
        .AppendDecimal(static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(self)))
        .Append(programsFolderToo ? L" 1" : L" 0")
        .Append(scope == Scope::kAllUsers ? L" /all-users" : L"");
    HANDLE asker = nullptr;
    if (alsoWaitFor != nullptr &&
        DuplicateHandle(GetCurrentProcess(), alsoWaitFor, GetCurrentProcess(), &asker, SYNCHRONIZE, TRUE, 0)) {
        commandLine.Append(L" /and-wait ").AppendDecimal(static_cast<unsigned long>(reinterpret_cast<ULONG_PTR>(asker)));
    }

    // Only these handles go to cmd.exe, and from it to the copy.
    HANDLE inherited[] = {copy_, self, asker};
    const SIZE_T inheritedSize = (asker != nullptr ? 3 : 2) * sizeof(HANDLE);
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(HeapAlloc(GetProcessHeap(), 0, size));
    bool ready = startup.lpAttributeList != nullptr &&
                 InitializeProcThreadAttributeList(startup.lpAttributeList, 1, 0, &size);
    DWORD error = GetLastError();
    if (ready && !UpdateProcThreadAttribute(startup.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                            inheritedSize, nullptr, nullptr)) {
        error = GetLastError();
        DeleteProcThreadAttributeList(startup.lpAttributeList);
        ready = false;
    }
    if (!ready) {
        HeapFree(GetProcessHeap(), 0, startup.lpAttributeList);
        CloseHandle(self);
        if (asker != nullptr) {
            CloseHandle(asker);
        }
        return failure->FailWin32(L"handing the folder's removal over", error);
    }
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessW(cmd.c_str(), const_cast<wchar_t*>(commandLine.c_str()), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                                        temporaryFolder_.c_str(), &startup.StartupInfo, &process);
    error = GetLastError();
    DeleteProcThreadAttributeList(startup.lpAttributeList);
    HeapFree(GetProcessHeap(), 0, startup.lpAttributeList);
    CloseHandle(self);
    if (asker != nullptr) {
        CloseHandle(asker);
    }
    if (!started) {
        Text step(L"starting ");
        return failure->FailWin32(step.Append(cmd).Append(L" to remove the folder"), error);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // cmd.exe and the copy hold the file open from here on.
    CloseHandle(copy_);
    copy_ = INVALID_HANDLE_VALUE;
    return true;
}

int FinishRemoval(HANDLE removal, HANDLE alsoWaitFor, bool programsFolderToo, Scope scope)
{
    // However long the removal's window stays open: its own program is in
    // the folder until it has ended, and so is that of the process that
    // asked for it to run elevated.
    WaitForSingleObject(removal, INFINITE);
    CloseHandle(removal);
    if (alsoWaitFor != nullptr) {
        WaitForSingleObject(alsoWaitFor, INFINITE);
        CloseHandle(alsoWaitFor);
    }

    Installation installation;
    StepFailure failure;
    if (!LocateInstallation(&installation, &failure, scope)) {
        return kExitFailedNotUndone;
    }
    // A removal that was undone has put the entry and the task back: the
    // folder stays then.
    RegistryAppsEntry entryStore(installation);
    bool entryExists = false;
    EntryValues entry;
    if (!entryStore.Read(&entryExists, &entry, &failure) || entryExists) {
        return kExitDone;
    }
    TaskScheduler scheduler(installation.taskName, installation.taskPath, installation.scope);
    bool taskExists = false;
    Text definition;
    if (scheduler.Connect(&failure) && scheduler.Read(&taskExists, &definition, &failure) && taskExists) {
        return kExitDone;
    }
    UndoLog left;
    return RemoveInstalledFiles(installation, programsFolderToo, &left, &failure) ? kExitDone : kExitFailedNotUndone;
}
