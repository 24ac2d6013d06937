// A library with the pack extension that lacks the pack export, for the pack-loading tests.

extern "C" __attribute__((visibility("default"))) int NotAPackEntry()
{
    return 0;
}
