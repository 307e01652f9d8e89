#include "own_file.h"

#include "paths.h"

namespace {

HANDLE held = INVALID_HANDLE_VALUE;

}  // namespace

void HoldOwnFile()
{
    Text self;
    StepFailure noPath;
    if (ModulePath(&self, &noPath)) {
        held = CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    }
}

HANDLE OwnFile()
{
    return held;
}
