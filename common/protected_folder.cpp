#include "protected_folder.h"

#include "own_task.h"
#include "paths.h"

#include <aclapi.h>

// winerror.h's, which MinGW's copy lacks.
#ifndef ERROR_REPARSE_POINT_ENCOUNTERED
#define ERROR_REPARSE_POINT_ENCOUNTERED 4395L
#endif
#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

Text FolderStep(const wchar_t* what, const Text& path)
{
    Text step(what);
    return step.Append(path);
}

namespace {

PlaceFactsHook g_placeFactsHook = nullptr;

// TrustedInstaller, which owns Program Files and may change it: the
// service SID S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
bool IsTrustedInstaller(PSID sid)
{
    static const struct {
        BYTE revision = SID_REVISION;
        BYTE count = 6;
        SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
        DWORD parts[6] = {SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044, 1853292631, 2271478464};
    } installer;
    return EqualSid(sid, const_cast<void*>(static_cast<const void*>(&installer))) != FALSE;
}

// True when <dacl> lets anyone but a trusted owner change the object, or
// what is in it: an allowing entry with any right to change, for another
// account or group. Entries that deny take nothing away from this; an
// allowing entry of a kind read here as a plain one (a callback's, an
// object's) is counted as letting anyone change it. No DACL lets everyone
// do anything. A programs folder may also let TrustedInstaller change it,
// and give what administrators create in it to its creator (CREATOR OWNER,
// on what is in it only), as Program Files' folders do.
bool OthersMayChange(PACL dacl, FolderKind kind)
{
    if (dacl == nullptr) {
        return true;
    }
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!GetAce(dacl, i, &entry)) {
            return true;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType == ACCESS_DENIED_ACE_TYPE) {
            continue;
        }
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            return true;
        }
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        if ((allowed->Mask & kChangeRights) == 0) {
            continue;
        }
        const PSID sid = const_cast<DWORD*>(&allowed->SidStart);
        if (IsTrustedOwner(sid)) {
            continue;
        }
        if (kind == FolderKind::kPrograms &&
            (IsTrustedInstaller(sid) ||
             (IsWellKnownSid(sid, WinCreatorOwnerSid) && (header->AceFlags & INHERIT_ONLY_ACE) != 0))) {
            continue;
        }
        return true;
    }
    return false;
}

// Judged alike for a folder and a file, but for their kind.
Place JudgeOpened(const PlaceFacts& facts)
{
    switch (facts.openError) {
    case ERROR_SUCCESS:
        break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return Place::kAbsent;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return Place::kBusy;
    default:
        return Place::kUnreadable;
    }
    if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Place::kLink;
    }
    return Place::kSetUps;
}

}  // namespace

bool IsTrustedOwner(PSID owner)
{
    if (owner == nullptr || !IsValidSid(owner)) {
        return false;
    }
    if (IsWellKnownSid(owner, WinLocalSystemSid) || IsWellKnownSid(owner, WinBuiltinAdministratorsSid) ||
        IsTrustedInstaller(owner)) {
        return true;
    }
    UserAccount self;
    StepFailure ignored;
    return FindCurrentUser(&self, &ignored) && EqualSid(owner, self.sid);
}

Place JudgeFolder(const PlaceFacts& facts)
{
    const Place opened = JudgeOpened(facts);
    if (opened != Place::kSetUps) {
        return opened;
    }
    if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return Place::kNotAFolder;
    }
    if (!facts.trustedOwner) {
        return Place::kOtherOwner;
    }
    return facts.othersMayChange ? Place::kOpenToOthers : Place::kSetUps;
}

Place JudgeFile(const PlaceFacts& facts)
{
    const Place opened = JudgeOpened(facts);
    if (opened != Place::kSetUps) {
        return opened;
    }
    if ((facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Place::kNotAFile;
    }
    if (facts.links != 1) {
        return Place::kManyNames;
    }
    if (!facts.trustedOwner) {
        return Place::kOtherOwner;
    }
    return facts.othersMayChange ? Place::kOpenToOthers : Place::kSetUps;
}

const wchar_t* PlaceWords(Place place)
{
    switch (place) {
    case Place::kSetUps:
        return L"is set-up's";
    case Place::kAbsent:
        return L"is not there";
    case Place::kBusy:
        return L"another program holds open";
    case Place::kLink:
        return L"is a link (a junction, a symbolic link or a mount point)";
    case Place::kNotAFolder:
        return L"is a file, not a folder";
    case Place::kNotAFile:
        return L"is a folder, not a file";
    case Place::kOtherOwner:
        return L"another user owns, and so may always change";
    case Place::kOpenToOthers:
        return L"lets other users change it or what is in it";
    case Place::kManyNames:
        return L"has another name too (a hard link), which may be anywhere";
    case Place::kUnreadable:
        break;
    }
    return L"could not be read";
}

DWORD PlaceError(Place place)
{
    switch (place) {
    case Place::kSetUps:
        return ERROR_SUCCESS;
    case Place::kAbsent:
        return ERROR_FILE_NOT_FOUND;
    case Place::kBusy:
        return ERROR_SHARING_VIOLATION;
    case Place::kLink:
        return ERROR_REPARSE_POINT_ENCOUNTERED;
    case Place::kNotAFolder:
        return ERROR_DIRECTORY;
    case Place::kNotAFile:
        return ERROR_DIRECTORY_NOT_SUPPORTED;
    case Place::kOtherOwner:
        return ERROR_INVALID_OWNER;
    case Place::kOpenToOthers:
    case Place::kManyNames:
    case Place::kUnreadable:
        break;
    }
    return ERROR_ACCESS_DENIED;
}

HANDLE OpenPlace(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                 LPSECURITY_ATTRIBUTES security, FolderKind kind, PlaceFacts* facts)
{
    *facts = PlaceFacts();
    // Reading the attributes and the security is no access to the data, so
    // no program's sharing counts against it.
    HANDLE opened = CreateFileW(path.c_str(), access | READ_CONTROL | FILE_READ_ATTRIBUTES | SYNCHRONIZE, share,
                                security, disposition,
                                flags | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        facts->openError = GetLastError();
        if (g_placeFactsHook != nullptr) {
            g_placeFactsHook(path, facts);
        }
        return opened;
    }
    BY_HANDLE_FILE_INFORMATION information;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!GetFileInformationByHandle(opened, &information)) {
        facts->openError = GetLastError();
    } else {
        facts->attributes = information.dwFileAttributes;
        facts->links = information.nNumberOfLinks;
        facts->openError = GetSecurityInfo(opened, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                           &owner, nullptr, &dacl, nullptr, &descriptor);
    }
    if (facts->openError != ERROR_SUCCESS) {
        CloseHandle(opened);
        return INVALID_HANDLE_VALUE;
    }
    facts->trustedOwner = IsTrustedOwner(owner);
    facts->othersMayChange = OthersMayChange(dacl, kind);
    LocalFree(descriptor);
    if (g_placeFactsHook != nullptr) {
        g_placeFactsHook(path, facts);
        if (facts->openError != ERROR_SUCCESS) {
            CloseHandle(opened);
            return INVALID_HANDLE_VALUE;
        }
    }
    return opened;
}

void StandInForPlaceFacts(PlaceFactsHook hook)
{
    g_placeFactsHook = hook;
}

void HeldFolder::Close()
{
    if (handle_ != INVALID_HANDLE_VALUE) {
        CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }
    place_ = Place::kAbsent;
}

bool HeldFolder::Hold(const Text& path, FolderKind kind, StepFailure* failure)
{
    Close();
    path_ = path;
    PlaceFacts facts;
    handle_ = OpenPlace(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING, 0, nullptr,
                        kind, &facts);
    place_ = JudgeFolder(facts);
    if (place_ == Place::kSetUps) {
        return true;
    }
    const Place refused = place_;
    Close();
    place_ = refused;
    return failure->FailWin32(FolderStep(L"refusing the folder ", path),
                              facts.openError != ERROR_SUCCESS ? facts.openError : PlaceError(refused));
}

HANDLE OpenJudgedFile(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                      LPSECURITY_ATTRIBUTES security, Place* place, DWORD* error)
{
    PlaceFacts facts;
    HANDLE file = OpenPlace(path, access, share, disposition, flags, security, FolderKind::kPcLog, &facts);
    *place = JudgeFile(facts);
    *error = facts.openError != ERROR_SUCCESS ? facts.openError : PlaceError(*place);
    if (file != INVALID_HANDLE_VALUE && *place != Place::kSetUps) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    return file;
}

bool DeleteJudgedFile(const Text& path, Place* place, DWORD* error)
{
    const HANDLE file = OpenJudgedFile(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, 0, nullptr, place, error);
    if (file == INVALID_HANDLE_VALUE) {
        return *place == Place::kAbsent;
    }
    FILE_DISPOSITION_INFO disposition = {TRUE};
    const bool deleted = SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
    *error = deleted ? ERROR_SUCCESS : GetLastError();
    CloseHandle(file);
    return deleted;
}

HANDLE HeldFolder::OpenFile(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                            Place* place, DWORD* error) const
{
    if (!held()) {
        *place = Place::kAbsent;
        *error = ERROR_PATH_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    return OpenJudgedFile(JoinPath(path_, name), access, share, disposition, flags, nullptr, place, error);
}

bool HeldFolder::DeleteFile(const wchar_t* name, Place* place, DWORD* error) const
{
    if (!held()) {
        *place = Place::kAbsent;
        *error = ERROR_PATH_NOT_FOUND;
        return true;
    }
    return DeleteJudgedFile(JoinPath(path_, name), place, error);
}
