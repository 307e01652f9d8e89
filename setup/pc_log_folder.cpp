#include "pc_log_folder.h"

#include "elevation.h"
#include "own_task.h"
#include "paths.h"
#include "notice_protocol.h"
#include "run_lock.h"
#include "run_log.h"

#include <aclapi.h>
#include <sddl.h>

namespace {

// An administrator's token holds these, disabled, and they are enabled
// only while the folder's owner and DACL change: taking ownership opens the
// folder for WRITE_OWNER whatever its DACL grants, which an owner is not
// given by being the owner; restoring lets undo give the folder back any
// owner it had, which otherwise must be this account or a group of its
// token (Owner of a New Object).
struct OwnershipPrivileges {
    EnabledPrivilege takeOwnership{SE_TAKE_OWNERSHIP_NAME};
    EnabledPrivilege restore{SE_RESTORE_NAME};
};

// Gives the folder <security>'s owner and DACL, through its handle.
bool SetSecurityThrough(HANDLE folder, const SecurityFromText& security)
{
    const SECURITY_INFORMATION what =
        OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
        (security.Protected() ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    const DWORD status =
        SetSecurityInfo(folder, SE_FILE_OBJECT, what, security.Owner(), nullptr, security.Dacl(), nullptr);
    SetLastError(status);
    return status == ERROR_SUCCESS;
}

// Set-up's files already in the folder at <path>, judged (JudgeFile): a
// file that another user put there while the folder let them keeps its
// owner, who may always change it, and a link or a second name leads
// elsewhere; changing the folder's rights changes neither. Such a folder is
// no set-up's to take over. Files of other names are never used.
bool JudgeSetUpsFiles(const Text& path, StepFailure* failure)
{
    Text files[kPcLogFolderFileCount];
    PcLogFolderFiles(path, files);
    for (const Text& file : files) {
        Place place = Place::kSetUps;
        DWORD error = ERROR_SUCCESS;
        const HANDLE opened = OpenJudgedFile(file, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             OPEN_EXISTING, 0, nullptr, &place, &error);
        if (opened != INVALID_HANDLE_VALUE) {
            CloseHandle(opened);
        } else if (place != Place::kAbsent) {
            Text step(L"refusing the log's folder, which holds ");
            return failure->FailWin32(
                step.Append(file).Append(L", which ").Append(PlaceWords(place)).Append(
                    L" (delete it, or the folder, as an administrator, and run set-up again)"),
                error);
        }
    }
    return true;
}

// The folder that is there: judged, with what is in it, then given the
// Administrators group as its owner and the DACL, through its handle: an
// owner may always change an object's rights, and an administrator's own
// account, unelevated, is no administrator. A folder whose rights let others
// in is made set-up's here, once nothing in it is another's.
bool SecureExisting(const Text& path, const SecurityFromText& security, FolderSecuring* securing,
                    StepFailure* failure)
{
    const OwnershipPrivileges privileges;
    PlaceFacts facts;
    securing->folder = OpenPlace(path, WRITE_DAC | WRITE_OWNER, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 OPEN_EXISTING, 0, nullptr, FolderKind::kPcLog, &facts);
    const Place place = JudgeFolder(facts);
    if (place != Place::kSetUps && place != Place::kOpenToOthers) {
        securing->Close();
        Text step(L"refusing the log's folder ");
        return failure->FailWin32(step.Append(path).Append(L", which ").Append(PlaceWords(place)),
                                  facts.openError != ERROR_SUCCESS ? facts.openError : PlaceError(place));
    }
    if (!JudgeSetUpsFiles(path, failure)) {
        securing->Close();
        return false;
    }
    PSECURITY_DESCRIPTOR before = nullptr;
    wchar_t* text = nullptr;
    DWORD error = GetSecurityInfo(securing->folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, nullptr, nullptr, &before);
    const wchar_t* step = L"reading the security of the log's folder ";
    if (error == ERROR_SUCCESS &&
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(
            before, SDDL_REVISION_1, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        error = GetLastError();
    }
    if (error == ERROR_SUCCESS) {
        securing->previousSecurity = Text(text);
        LocalFree(text);
        if (!SetSecurityThrough(securing->folder, security)) {
            error = GetLastError();
            step = L"setting who may change the log's folder ";
        }
    }
    LocalFree(before);
    if (error != ERROR_SUCCESS) {
        securing->previousSecurity = Text();
        securing->Close();
        return failure->FailWin32(FolderStep(step, path), error);
    }
    return true;
}

}  // namespace

void PcLogFolderFiles(const Text& folder, Text (&files)[kPcLogFolderFileCount])
{
    const Text log = JoinPath(folder, kLogFileName);
    files[0] = log;
    files[1] = NewLogPath(log);
    files[2] = WaitingLogPath(log);
    files[3] = LogLockPath(log);
    files[4] = JoinPath(folder, kPcRunLockName);
    files[5] = JoinPath(folder, kOldPcRunLockName);
    files[6] = JoinPath(folder, kPcNoticesEndName);
}

bool SecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure)
{
    securing->Close();
    securing->created = false;
    securing->previousSecurity = Text();
    const SecurityFromText security(kPcLogFolderSecurity);
    if (security.get() == nullptr) {
        return failure->FailWin32(L"making the security of the log's folder", security.error());
    }
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, security.get(), FALSE};
    if (CreateDirectoryW(path.c_str(), &attributes)) {
        securing->created = true;
        return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS) {
        return failure->FailWin32(FolderStep(L"creating the log's folder ", path), error);
    }
    return SecureExisting(path, security, securing, failure);
}

bool UnsecurePcFolder(const Text& path, FolderSecuring* securing, StepFailure* failure)
{
    if (securing->created) {
        if (!RemoveDirectoryW(path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            return failure->FailWin32(FolderStep(L"removing the log's folder ", path), GetLastError());
        }
        securing->created = false;
        return true;
    }
    if (securing->previousSecurity.empty() || securing->folder == INVALID_HANDLE_VALUE) {
        return true;
    }
    const OwnershipPrivileges privileges;
    const SecurityFromText previous(securing->previousSecurity.c_str());
    if (previous.get() == nullptr) {
        return failure->FailWin32(FolderStep(L"putting back who may change the log's folder ", path),
                                  previous.error());
    }
    if (!SetSecurityThrough(securing->folder, previous)) {
        return failure->FailWin32(FolderStep(L"putting back who may change the log's folder ", path),
                                  GetLastError());
    }
    securing->previousSecurity = Text();
    securing->Close();
    return true;
}

bool PcLogFolder::Apply(StepFailure* failure)
{
    applied_ = SecurePcFolder(folder_, &securing_, failure);
    if (!applied_) {
        return false;
    }
    // Only the system and administrators may open the lock (kPcRunLockSecurity),
    // so no user can hold it; one that a set-up made before is kept, once
    // judged set-up's.
    const Text lock = JoinPath(folder_, kPcRunLockName);
    const SecurityFromText lockSecurity(kPcRunLockSecurity);
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, lockSecurity.get(), FALSE};
    Place place = Place::kSetUps;
    DWORD error = ERROR_SUCCESS;
    HANDLE file = OpenJudgedFile(lock, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, &attributes, &place, &error);
    createdLock_ = file != INVALID_HANDLE_VALUE;
    if (!createdLock_ && error == ERROR_FILE_EXISTS) {
        file = OpenJudgedFile(lock, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              0, nullptr, &place, &error);
    }
    if (file == INVALID_HANDLE_VALUE) {
        Text step(L"making the run's lock file ");
        if (place != Place::kSetUps && place != Place::kAbsent && place != Place::kUnreadable) {
            step.Append(lock).Append(L", which ").Append(PlaceWords(place));
        } else {
            step.Append(lock);
        }
        return failure->FailWin32(step, error);
    }
    CloseHandle(file);
    return true;
}

void PcLogFolder::Finish()
{
    // 1.5.0's lock, which users could read and so lock, goes once nothing
    // of this set-up can be taken back: the programs that take it are gone.
    Place place = Place::kSetUps;
    DWORD error = ERROR_SUCCESS;
    DeleteJudgedFile(JoinPath(folder_, kOldPcRunLockName), &place, &error);
}

bool PcLogFolder::Undo(StepFailure* failure)
{
    if (createdLock_) {
        Place place = Place::kSetUps;
        DWORD error = ERROR_SUCCESS;
        if (!DeleteJudgedFile(JoinPath(folder_, kPcRunLockName), &place, &error)) {
            return failure->FailWin32(FolderStep(L"deleting the run's lock file in ", folder_), error);
        }
        createdLock_ = false;
    }
    if (!applied_) {
        return true;
    }
    applied_ = !UnsecurePcFolder(folder_, &securing_, failure);
    return !applied_;
}
