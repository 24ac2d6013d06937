#pragma once
// What the VST 2.4 wrapper and the controller ask of each other beyond the VST3 interfaces. Each
// side reaches the other's face by a run-time type cast; no reference counting, no interface id.
//
// IStupidWrapper: what the controller asks of the VST 2.4 wrapper while it applies a preset: drop the
// host's parameter writes queued before it, which would otherwise land on the preset's values, and
// hold off those that would race it while it is applied. Every write after it is taken. The
// controller reaches it from the wrapper's IVst3ToVst2Wrapper face by a run-time type cast; no
// reference counting, no interface id. [UI thread]

#include <cstdint>
#include <string>

class IStupidWrapper
{
public:
    // Drops the parameter changes the host has queued and refuses new ones until unblocked.
    virtual void discardAndBlockParameterChanges() = 0;
    // Accepts the host's parameter changes again at once: the preset is applied, and what the host
    // writes from now on comes after it.
    virtual void unblockParameterChanges() = 0;

protected:
    ~IStupidWrapper() = default;
};

// IProgramKeeper: what the controller knows of the current program beyond the program parameter,
// which has no value for "none of the list". It keeps the name a VST 2.4 host gives the current
// program (effSetProgramName) with its state, and answers it until a program or state is applied.
// [UI thread]
class IProgramKeeper
{
public:
    // An empty name gives the program back its listed name.
    virtual void setHostProgramName(std::u16string name) = 0;
    // Empty when the host gave none.
    virtual std::u16string hostProgramName() = 0;
    // The listed program the controller's state is, or -1 when it is none of the list (a restored
    // state or a loaded file that no listed preset holds, or a program edited since it was chosen).
    virtual int32_t listedProgram() = 0;
    // The current program's name as the controller keeps it: the name the host, the program, the
    // restored state or the loaded file gave it (empty when none did).
    virtual std::u16string keptProgramName() = 0;

protected:
    ~IProgramKeeper() = default;
};

// IEditorOffer: whether the controller offers an editor, answered without making its view. A VST
// 2.4 host reads the answer from the effect's flags when it opens an instance, and making a view
// there would load the editor's system libraries into every process that only processes.
// [UI thread]
class IEditorOffer
{
public:
    // True when createView("editor") may make a view (it can still answer null, where the editor's
    // libraries cannot be loaded).
    virtual bool offersEditor() = 0;

protected:
    ~IEditorOffer() = default;
};
