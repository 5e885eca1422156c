// Start-up's repair of a staging swap that was cut off (the process killed, the power lost)
// between its two renames: the engine folder is gone or holds no engine, "engine_old" holds the
// previous engine and "engine_staging" the verified new one. Nothing else would ever put the old
// engine back, and start-up would create an empty engine folder in its place.
#pragma once

#include "common/result/result.h"

namespace quellix {

// When the engine folder is missing or has no engine program and the backup folder has one:
// removes what is left at the engine folder and renames the backup into its place, with a log
// line. Ok when there was nothing to do or the engine was restored.
Status RestoreEngineAfterInterruptedSwap();

// The install work of start-up, before anything else touches the folders: the repair above,
// the base folders, and the removal of an interrupted update's unpack folder.
void PrepareInstallAtStartUp();

}  // namespace quellix
