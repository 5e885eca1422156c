// The environment programs started through this module run with. By default that is the process's
// own environment at the moment of starting; a program that tunes its own environment for
// libraries it loads (and the helper processes they start) keeps the environment it was started
// with for the programs it starts itself, so those never see the tuning.
#pragma once

#ifndef _WIN32
namespace quellix {

// Copies the current environment as the one programs started from now on receive, without the
// startup notification id (meant for this process alone). Call once, while the process has a
// single thread, before changing the environment; later calls do nothing.
void KeepEnvironmentForStartedPrograms();

// The environment list handed to exec: the kept copy, or the current environment when none was
// kept.
char** EnvironmentForStartedPrograms();

}  // namespace quellix
#endif
