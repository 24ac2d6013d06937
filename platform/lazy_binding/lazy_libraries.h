#pragma once
// The system libraries that only the editor needs (X11, D-Bus, Cairo, Pango, fontconfig, FreeType,
// libpng, libjpeg; lazy_functions.inc lists them with the functions called) are bound lazily in
// the plug-in binaries: a process that only creates, processes, saves and restores instances never
// loads them, and the first call of one of their functions loads its library. Other binaries (the
// tests and the tools) link them as usual.

namespace platform
{

// Loads every lazily bound library and binds the functions the plug-in calls in it, each library
// once per process (kept loaded until the process ends); later calls answer at once. False, with
// a diagnostic naming the library or function, when one cannot be loaded or lacks a function:
// nothing that opens a window or draws may run then, since a call into a library that did not
// bind ends the process. True where the libraries are linked as usual.
// [any thread, serialised by a lock; the editor asks on the UI thread]
bool loadLazyLibraries();

} // namespace platform
