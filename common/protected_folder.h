#pragma once

#include "step_failure.h"
#include "text.h"

#include <windows.h>
#include <sddl.h>

// The PC's folders, which set-up for all users makes and which it, its
// removal and a run as the system then work in with the rights of an
// administrator or of the system: %ProgramData%\halvenor-fix, where a run
// as the system writes its record, and %ProgramFiles(x86)%\halvenor-fix,
// whose programs run as the system. Every other user of the PC may have put
// something there first: %ProgramData% lets every user create files and
// folders in it, a link among them. So nothing there is used until it has
// been opened as itself (a link is opened, never followed) and judged
// set-up's.

// The PC's log folder's security, given when it is created: the system and
// administrators have full control, users (BUILTIN\Users) read and
// execute, nothing is inherited from %ProgramData%. Its owner is the
// Administrators group, named here, since an owner may always change an
// object's rights: by default Windows makes an administrator who creates an
// object its owner, and that account, unelevated, is no administrator.
inline constexpr wchar_t kPcLogFolderSecurity[] =
    L"O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FRFX;;;BU)";
// What set-up makes in the PC's folders (a programs folder, a file in the
// log folder) is given the Administrators group as its owner, for the same
// reason, and the rights its folder hands down.
inline constexpr wchar_t kSetUpOwnerSecurity[] = L"O:BA";

// Rights that change a file or a folder, or what is in a folder.
inline constexpr ACCESS_MASK kChangeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                             FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                             WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

// What Windows says of a folder or a file, read through a handle to it.
struct PlaceFacts {
    DWORD openError = ERROR_SUCCESS;  // opening it failed with this
    DWORD attributes = 0;
    DWORD links = 1;                  // names the file system knows it by
    bool trustedOwner = false;        // see IsTrustedOwner
    bool othersMayChange = false;     // someone untrusted may change it, or what is in it
};

// How a folder or file judges, for an elevated set-up, its removal and a
// run as the system.
enum class Place : unsigned char {
    kSetUps,       // set-up's: it may be used
    kAbsent,       // not there
    kBusy,         // another program has it open in a way that keeps this one out
    kLink,         // a reparse point: a junction, a symbolic link, a mount point
    kNotAFolder,   // a file where a folder belongs
    kNotAFile,     // a folder where a file belongs
    kOtherOwner,   // another user owns it, who may always change its rights
    kOpenToOthers, // its rights let another user change it, or what is in it
    kManyNames,    // a file with another name too (a hard link), maybe elsewhere
    kUnreadable,   // it could not be read
};

// Which rights a folder must have to be set-up's: the PC's log folder, that
// only the system and administrators may change; a programs folder, as
// Program Files' folders are, which TrustedInstaller may change too, and
// whose "creator owner" rights go to what administrators put in it.
enum class FolderKind : unsigned char { kPcLog, kPrograms };

// A folder is set-up's when it is a folder, no link, owned by the system,
// the Administrators group or this process's own account, and its rights
// let nobody else change it or what is in it. A file in it, when it is a
// file, no link, one name only and has such an owner.
Place JudgeFolder(const PlaceFacts& facts);
Place JudgeFile(const PlaceFacts& facts);

// Why a place that is not set-up's is left alone, in words that follow its
// path: "is a link (a junction or a symbolic link)".
const wchar_t* PlaceWords(Place place);
// The system's error that stands for <place>, for a StepFailure.
DWORD PlaceError(Place place);

// True for an owner who could change a folder of the PC's anyway: the
// system, the Administrators group, TrustedInstaller (Program Files' own),
// or the account this process runs as, which for an elevated set-up is an
// administrator's and for the task the system's.
bool IsTrustedOwner(PSID owner);

// Opens <path> as itself (FILE_FLAG_OPEN_REPARSE_POINT) for <access>, and for
// reading its attributes and security besides, which no program's sharing
// can refuse; then reads its facts, its rights judged as a <kind> folder's.
// INVALID_HANDLE_VALUE when it did not open (facts->openError).
HANDLE OpenPlace(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                 LPSECURITY_ATTRIBUTES security, FolderKind kind, PlaceFacts* facts);

// Opens the file <path> as itself, with READ_CONTROL besides <access>, and
// judges it; INVALID_HANDLE_VALUE when it did not open (<place> kAbsent,
// kBusy or kUnreadable, and <error>), or opened and is not set-up's (closed
// again; <place> says why, <error> stands for it). For a file in a folder
// that is held (HeldFolder).
HANDLE OpenJudgedFile(const Text& path, DWORD access, DWORD share, DWORD disposition, DWORD flags,
                      LPSECURITY_ATTRIBUTES security, Place* place, DWORD* error);
// Deletes the file <path> through a handle to it, once it is judged
// set-up's; true when it is gone, or was not there. Otherwise <place> says
// why it stays. For a file in a folder that is held.
bool DeleteJudgedFile(const Text& path, Place* place, DWORD* error);

// For the tests, which stand in for the file system's answers that Wine
// cannot give (a reparse point, another user's account): once OpenPlace has
// read a place's facts, <hook> may change them. nullptr: none.
using PlaceFactsHook = void (*)(const Text& path, PlaceFacts* facts);
void StandInForPlaceFacts(PlaceFactsHook hook);

// A folder of the PC's, opened as itself and judged; it stays open while
// this process works in it. Its rights let no other user change it, rename
// it or put a link in its place (nor does %ProgramData%'s or Program
// Files' let them delete what is in them), so the path stays what was
// judged. Holding it takes no data access: a program that opened it sharing
// nothing cannot keep this one out.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder() { Close(); }

    // Opens and judges <path>; true when it is set-up's. Otherwise <failure>
    // names it, with the error that stands for why (place() says it).
    bool Hold(const Text& path, FolderKind kind, StepFailure* failure);
    void Close();
    bool held() const { return place_ == Place::kSetUps; }
    Place place() const { return place_; }
    const Text& path() const { return path_; }

    // OpenJudgedFile and DeleteJudgedFile for <name> in the held folder; a
    // folder that is not held holds nothing.
    HANDLE OpenFile(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD flags, Place* place,
                    DWORD* error) const;
    bool DeleteFile(const wchar_t* name, Place* place, DWORD* error) const;

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    Text path_;
    Place place_ = Place::kAbsent;
};

// A security descriptor from SDDL, freed when it goes out of scope.
class SecurityFromText final {
public:
    explicit SecurityFromText(const wchar_t* sddl)
    {
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor_, nullptr)) {
            error_ = GetLastError();
            descriptor_ = nullptr;
        }
    }
    SecurityFromText(const SecurityFromText&) = delete;
    SecurityFromText& operator=(const SecurityFromText&) = delete;
    ~SecurityFromText() { LocalFree(descriptor_); }

    PSECURITY_DESCRIPTOR get() const { return descriptor_; }
    DWORD error() const { return error_; }
    PSID Owner() const
    {
        PSID owner = nullptr;
        BOOL defaulted = FALSE;
        GetSecurityDescriptorOwner(descriptor_, &owner, &defaulted);
        return owner;
    }
    PACL Dacl() const
    {
        BOOL present = FALSE;
        BOOL defaulted = FALSE;
        PACL dacl = nullptr;
        GetSecurityDescriptorDacl(descriptor_, &present, &dacl, &defaulted);
        return present ? dacl : nullptr;
    }
    bool Protected() const
    {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        return GetSecurityDescriptorControl(descriptor_, &control, &revision) && (control & SE_DACL_PROTECTED) != 0;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    DWORD error_ = ERROR_SUCCESS;
};

// "<what><path>", as the folder's steps name themselves.
Text FolderStep(const wchar_t* what, const Text& path);
