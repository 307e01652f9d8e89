#pragma once

#include "awake_clock.h"
#include "text.h"

#include <windows.h>

// A program run with this process as its debugger (DEBUG_ONLY_THIS_PROCESS),
// so that what it writes to the debugger output comes here. It passes on to
// the program every exception but the loader's initial breakpoint and those
// a subclass claims, and closes the file handles that debug events hand
// over.
class DebuggedProcess {
public:
    // <clock> measures RunFor's time: time awake, so that a sleep does not
    // use up a limit.
    explicit DebuggedProcess(Clock& clock = SystemClock()) : clock_(clock) {}
    DebuggedProcess(const DebuggedProcess&) = delete;
    DebuggedProcess& operator=(const DebuggedProcess&) = delete;

    // Starts <commandLine> in <folder> (null: this process's current one)
    // with <flags> added. <application> names the program's file; empty,
    // the command line's first word does, searched for as CreateProcess does.
    bool Start(const Text& application, const Text& commandLine, const wchar_t* folder, DWORD flags,
               BOOL inheritHandles, STARTUPINFOW* startup, DWORD* error);
    // Handles its debug events until it has ended, or <milliseconds> have
    // passed (INFINITE: however long). Calls Idle at least every 50 ms.
    // True when it has ended; exitStatus() then says how.
    bool RunFor(DWORD milliseconds);
    // Ends it with <status>, and handles its events until it has ended, or
    // kEndWaitMilliseconds have passed.
    void End(DWORD status);
    static constexpr DWORD kEndWaitMilliseconds = 10 * 1000;

    bool ended() const { return ended_; }
    DWORD exitStatus() const { return exitStatus_; }
    HANDLE process() const { return process_.hProcess; }

protected:
    // A program still running then ends with its debugger, as Windows ends
    // a debugged process whose debugger goes. Only the subclass is ever
    // destroyed, never through this class.
    ~DebuggedProcess();

    // One write of the program to the debugger output.
    virtual void DebugString(const Text& text) = 0;
    // The program's first thread is about to start at <startAddress>.
    virtual void Created(void* startAddress);
    // An exception in the program other than the loader's initial
    // breakpoint: true when it is this debugger's own, and handled.
    virtual bool OwnException(const EXCEPTION_RECORD& exception, DWORD threadId);
    // Between debug events.
    virtual void Idle();

private:
    // Waits up to <milliseconds> for one event and handles it.
    void HandleEvent(DWORD milliseconds);
    bool IsInitialBreakpoint(const EXCEPTION_RECORD& exception);

    Clock& clock_;
    PROCESS_INFORMATION process_ = {};
    bool started_ = false;
    bool ended_ = false;
    // The loader's breakpoint, and on 64-bit Windows its 32-bit one.
    bool breakpointSeen_ = false;
    bool wow64BreakpointSeen_ = false;
    DWORD exitStatus_ = 0;
};
