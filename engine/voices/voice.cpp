// One voice's modules: joining, starting, suspending and resuming them.
#include "engine/voices/voice_list.h"

#include "engine/core/i_ts_audio_master.h"
#include "engine/core/module_flags.h"
#include "engine/core/ug_base.h"
#include "registry/module_info.h"

#include <algorithm>

namespace
{
bool isPatchAutomator(const ug_base& module)
{
    // The module is matched by its registered id, so a module without module info is never found.
    return module.moduleInfo && module.moduleInfo->Id() == u"TS Patch Automator";
}
} // namespace

Voice::Voice(VoiceList* owner, ug_container* container, int32_t index)
    : index(index), container(container), owner(owner)
{
}

Voice::~Voice()
{
    for (ug_base* module : modules)
        delete module;
}

void Voice::AddModule(ug_base* module)
{
    modules.push_back(module);
    // Only polyphonic sources change the owner's flags, and this method only ever sets them, never
    // clears them.
    if ((module->flags & module_flags::kPolyphonicSource) == 0)
        return;
    owner->hasPolyphonicSource = true;
    if (module->flags & module_flags::kWantsVoiceMutes)
        owner->hasClonedModules = true;
    if (module->flags & module_flags::kLegacyVoiceMutes)
        owner->hasNoteSource = true;
}

bool Voice::RemoveModule(ug_base* module)
{
    auto it = std::find(modules.begin(), modules.end(), module);
    if (it == modules.end())
        return false;
    modules.erase(it);
    return true;
}

void Voice::Start(int64_t timestamp, int32_t newKey)
{
    // Starting marks the key as held, and Suspend refuses to suspend a voice whose key is held.
    releaseTime = kKeyHeld;
    key = static_cast<int16_t>(newKey);
    startTime = timestamp;
    // Only a suspended voice resumes its modules; a voice that is already playing keeps its
    // modules as they are.
    if (state == voice_state::kSuspended)
    {
        for (ug_base* module : modules)
            module->Resume();
    }
    state = voice_state::kPlaying;
}

void Voice::Suspend()
{
    if (releaseTime == kKeyHeld || state == voice_state::kSuspended)
        return;
    active = -5.0f; // forces the next start to send 1
    for (ug_base* module : modules)
    {
        // Modules flagged as never suspended keep running.
        if (module->flags & module_flags::kNeverSuspended)
            continue;
        if (audioMaster)
            audioMaster->SleepModule(module);
        module->flags |= module_flags::kSuspended;
    }
    state = voice_state::kSuspended;
    // A release time of 0 also tells the voice monitor that the hold pedal does not keep this
    // voice.
    releaseTime = 0;
}

void Voice::Resume()
{
    if (state != voice_state::kSuspended)
        return;
    for (ug_base* module : modules)
        module->Resume();
    // A voice resumed this way has no key, so key is set to -1.
    key = -1;
    state = voice_state::kPlaying;
}

void Voice::StopModules()
{
    // Stop runs at most once for each start.
    if (!started)
        return;
    for (ug_base* module : modules)
        module->Stop();
    started = false;
}

ug_base* Voice::FindPatchAutomator() const
{
    // The search runs from the end, so the automator added last is the one found.
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
    {
        if (isPatchAutomator(**it))
            return *it;
    }
    return nullptr;
}
