#pragma once
// "KV_ShapeLoader" and "KV_ShapeLoader2": invisible GUI modules that read a shape file into their
// "Shape" pin; the second also reads the file's interpolation index into "Interpolation". The file
// name arrives through either file-name pin (the one changed last counts) and is completed by the
// host: a name without a folder names a file in the plug-in's folder. Failures are silent.
// [UI thread]

#include "sdk/mp_gui_base.h"

#include <cstdint>
#include <string>

class KV_ShapeLoader : public TsGuiInvisibleBase
{
public:
    KV_ShapeLoader() : KV_ShapeLoader(false) {}

protected:
    explicit KV_ShapeLoader(bool withInterpolation);

private:
    void onLoad(int32_t voice);
    void onFileName(int32_t voice);
    void onFileName2(int32_t voice);
    void takeFileName(const std::u16string& name);
    void load();

    const bool withInterpolation_;
    StringGuiPin shape_;
    MpGuiPin<int32_t> interpolation_;
    MpGuiPin<bool> load_;
    MpGuiPin<bool> autoLoad_;
    StringGuiPin fileName_;
    StringGuiPin fileName2_;
    std::u16string completedName_;
};

class KV_ShapeLoader2 : public KV_ShapeLoader
{
public:
    KV_ShapeLoader2() : KV_ShapeLoader(true) {}
};
