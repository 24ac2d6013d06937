#pragma once
// The GUI parts that the editor itself provides: "PatchAutomator" (GuiPatchAutomator3),
// "ContainerX" (SubView) and "TS PatchCableChangeNotifier" (PatchCableChangeNotifier). Their
// descriptions come with the built-in modules; this adds the creation routines of their GUI parts to the
// module registry. [host thread, at load, once]

void registerEditorModules();
