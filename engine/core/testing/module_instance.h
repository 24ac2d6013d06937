#pragma once
// A test module in a plug-in instance of its own: a fake shell and audio master around it, for tests
// of what a module reaches through its audio master (shared tables, memory blocks).

#include "engine/core/shared_tables.h"
#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/core/testing/test_module.h"

struct ModuleInstance
{
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    TestModule module;

    ModuleInstance() { module.audioMaster = &master; }
    // Per-instance tables go with their instance, as they do with the runtime shell.
    ~ModuleInstance() { releaseSharedTables(&shell); }
};
