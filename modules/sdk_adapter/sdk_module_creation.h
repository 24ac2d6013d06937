#pragma once
// Engine modules of module-SDK types: the SDK module adapter (ug_plugin3.h) around the type's DSP
// part, for the SDK types compiled into the runtime and for those of module packs.

class Module_Info;
class ug_base;

// A new SDK module adapter around the DSP part of `type`, or null. A built-in SDK type's part comes
// from its subtype-0 routine and must answer vexa::IMpPlugin2. A pack type's part comes from its
// pack (loaded when needed) through vexa::IMpFactory2, or through vexa::IMpFactory, which gives the
// host at creation, when the pack's factory lacks the newer one; null when the pack is missing or
// refuses, or the type has no DSP part. Any other type makes no module. [building thread]
ug_base* CreateSdkModule(Module_Info& type);

// Hands the engine CreateSdkModule as its maker of SDK types' modules (InstallSdkModuleMaker). Done
// once, with the built-in registration. [any thread]
void InstallSdkModuleAdapter();
