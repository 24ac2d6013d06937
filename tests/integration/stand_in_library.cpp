// A library that takes the name of one the editor needs and has none of its functions, as an
// incompatible version of it would.

extern "C" [[gnu::visibility("default")]] int ts_stand_in_library()
{
    return 0;
}
