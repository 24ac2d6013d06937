// LeakSanitizer reads these suppressions when the tests run under AddressSanitizer: fontconfig and
// Cairo keep process-wide caches (font configuration, the image surface cache) that live until
// exit by design. Leaks of the editor's own objects are still reported.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\nleak:libcairo.so\n";
}
