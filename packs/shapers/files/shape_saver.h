#pragma once
// "KV_ShapeSaver" and "KV_ShapeSaver2": invisible GUI modules that write the shape of their "Shape"
// pin into a shape file; the second adds the interpolation index of its "Interpolation" pin. The
// file name arrives through either file-name pin (the one changed last counts), is completed like
// the loaders' (a name without a folder names a file in the plug-in's folder, the default), and a
// relative name writes only inside the plug-in's folder: a name from patch data or a preset never
// reaches another file. An absolute name is the user's own choice (what a file chooser answers) and
// is written where it points, through a symbolic link into its target. A save replaces the file
// whole, keeping its mode. Failures are silent and leave any earlier file as it was. [UI thread]

#include "sdk/mp_gui_base.h"

#include <cstdint>
#include <string>

class KV_ShapeSaver : public TsGuiInvisibleBase
{
public:
    KV_ShapeSaver() : KV_ShapeSaver(false) {}

protected:
    explicit KV_ShapeSaver(bool withInterpolation);

private:
    void onShape(int32_t voice);
    void onSave(int32_t voice);
    void onAutoSave(int32_t voice);
    void onFileName(int32_t voice);
    void onFileName2(int32_t voice);
    void takeFileName(const std::u16string& name);
    void save();

    const bool withInterpolation_;
    StringGuiPin shape_;
    MpGuiPin<int32_t> interpolation_;
    MpGuiPin<bool> save_;
    MpGuiPin<bool> autoSave_;
    StringGuiPin fileName_;
    StringGuiPin fileName2_;
    std::u16string fileNameText_;
    std::u16string keptShape_; // the first version's copy, taken at each change of "Shape"
};

class KV_ShapeSaver2 : public KV_ShapeSaver
{
public:
    KV_ShapeSaver2() : KV_ShapeSaver(true) {}
};
