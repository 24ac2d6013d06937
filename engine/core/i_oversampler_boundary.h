#pragma once
// What a connection across an oversampler's boundary asks of the oversampler. The oversampler is
// the audio master of the modules inside it and a module of the container around it, so a plug
// inside reaches a plug outside only through a plug of the oversampler that stands for it.
// [building thread]

class ITsAudioMaster;
class UPlug;

class IOversamplerBoundary
{
public:
    // The audio master of the oversampler itself (the master one level out).
    virtual ITsAudioMaster* ParentAudioMaster() = 0;
    // A new plug of the oversampler that stands outside for `inner` (a plug of a module inside):
    // an output inside leaves through the output side, an input inside is fed by the input side.
    // Null when no such plug can be made.
    virtual UPlug* AddIoPlug(UPlug* inner) = 0;

protected:
    ~IOversamplerBoundary() = default;
};
