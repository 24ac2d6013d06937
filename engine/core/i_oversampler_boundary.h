#pragma once
// What the build asks of an oversampler across its boundary. The oversampler is the audio master
// of the modules inside it and a module of the container around it, so a plug inside reaches a
// plug outside only through a plug of the oversampler that stands for it, and the container around
// it sees the modules inside only through it (polyphony analysis, voices). [building thread]

class ITsAudioMaster;
class UPlug;
class ug_container;

class IOversamplerBoundary
{
public:
    // The audio master of the oversampler itself (the master one level out).
    virtual ITsAudioMaster* ParentAudioMaster() = 0;
    // A new plug of the oversampler that stands outside for `inner` (a plug of a module inside):
    // an output inside leaves through the output side, an input inside is fed by the input side.
    // Null when no such plug can be made.
    virtual UPlug* AddIoPlug(UPlug* inner) = 0;
    // The container it runs (owned by the oversampler), or null before the build set one.
    virtual ug_container* InnerContainer() const = 0;
    // The plug of the inner container that `own` (a plug of the oversampler) stands for outside;
    // `own` itself when none does (a plug added for a connection across the boundary).
    virtual UPlug* ContainerPlugFor(UPlug* own) const = 0;

protected:
    ~IOversamplerBoundary() = default;
};
