#include "program_scope.h"

#include "paths.h"

bool PcProgramsFolder(Text* path, StepFailure* failure)
{
    HRESULT result = S_OK;
    return KnownFolderPath(kProgramFilesX86FolderId, path, &result) ||
           failure->Fail(L"finding the PC's folder for 32-bit programs (%ProgramFiles(x86)%)", result);
}

Scope ProgramScope()
{
    Text self;
    Text pcPrograms;
    StepFailure ignored;
    if (ModulePath(&self, &ignored) && PcProgramsFolder(&pcPrograms, &ignored) &&
        SameFolder(FolderOf(self), JoinPath(pcPrograms, kFolderName))) {
        return Scope::kAllUsers;
    }
    return Scope::kThisUser;
}
