#pragma once

#include "scope.h"

#include "step_failure.h"
#include "text.h"

#include <windows.h>

// The last step of a removal that runs from the installed folder. A running
// program cannot delete its own file on Windows, so it hands the folder over
// to a copy of itself in the temporary folder, which waits until this
// process has ended and then deletes the folder. That copy must go too, and
// it goes by itself, through two documented behaviours of Windows:
//
// - A file opened with FILE_FLAG_DELETE_ON_CLOSE is deleted when the last
//   handle to it is closed. The copy is opened so, with an inheritable
//   handle, and sharing read and delete access, as the loader asks when it
//   starts a program from the file.
// - cmd.exe runs the copy and waits for it to end. It inherits the handle and
//   passes it on, and it is the last process to hold it: when it ends, after
//   the copy has ended, the copy's file is deleted.
//
// cmd.exe's command line holds no path: it runs in the temporary folder, and
// the copy's name is digits and letters only, so no character of a user's
// path passes through its parser.
class RemovalHandover {
public:
    RemovalHandover() = default;
    RemovalHandover(const RemovalHandover&) = delete;
    RemovalHandover& operator=(const RemovalHandover&) = delete;
    // Before Start, closing the handle deletes the copy: an abandoned
    // hand-over leaves nothing behind.
    ~RemovalHandover();

    // Makes the copy. Changes nothing that stays.
    bool Prepare(const Text& program, StepFailure* failure);
    // Starts cmd.exe and the copy, which waits for this process, and for
    // <alsoWaitFor> too when it is given: the process that asked for this
    // one to run elevated, which runs from the same file and waits for it;
    // <programsFolderToo> is passed on to RemoveInstalledFiles.
    bool Start(bool programsFolderToo, Scope scope, HANDLE alsoWaitFor, StepFailure* failure);

private:
    Text temporaryFolder_;
    Text name_;
    HANDLE copy_ = INVALID_HANDLE_VALUE;
};

// The copy's part: waits for <removal>, and <alsoWaitFor> when it is not
// null, to end, then deletes the installed files and the folder, unless the
// removal was undone. Returns the exit status.
int FinishRemoval(HANDLE removal, HANDLE alsoWaitFor, bool programsFolderToo, Scope scope);
