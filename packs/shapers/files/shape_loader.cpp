/*
 * Reads a shape file into the loader's pins. A name arriving on either file-name pin is completed
 * at once and kept, so the name changed last counts. A true on Load, or a name change while Auto
 * Load is set, runs load. load reads and normalises the file, then sends the shape and, in the
 * second version, the interpolation index.
 */
#include "packs/shapers/files/shape_loader.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/files/shape_file.h"
#include "packs/shapers/files/shape_file_names.h"
#include "packs/shapers/legacy_gui/gui_pin_writes.h"

#include "engine/util/utf8.h"

namespace
{
[[maybe_unused]] const bool registered =
    RegisterGuiPlugin(u"KV_ShapeLoader", &createGuiModule<KV_ShapeLoader>);
#ifndef TS_OLDER_SHAPER_PACK
[[maybe_unused]] const bool registered2 =
    RegisterGuiPlugin(u"KV_ShapeLoader2", &createGuiModule<KV_ShapeLoader2>);
#endif
} // namespace

KV_ShapeLoader::KV_ShapeLoader(bool withInterpolation) : withInterpolation_(withInterpolation)
{
    // Ids follow registration order, so the second version's Interpolation pin moves Load and
    // every later pin up by one. Load is 1 in the first version and 2 in the second.
    int32_t id = 0;
    registerPin(id++, shape_);
    if (withInterpolation_)
        registerPin(id++, interpolation_);
    registerPin(id++, load_, &KV_ShapeLoader::onLoad);
    registerPin(id++, autoLoad_);
    registerPin(id++, fileName_, &KV_ShapeLoader::onFileName);
    registerPin(id++, fileName2_, &KV_ShapeLoader::onFileName2);
}

void KV_ShapeLoader::onLoad(int32_t)
{
    if (load_.getValue())
        load();
}

void KV_ShapeLoader::onFileName(int32_t)
{
    takeFileName(fileName_.getValue());
}

void KV_ShapeLoader::onFileName2(int32_t)
{
    takeFileName(fileName2_.getValue());
}

void KV_ShapeLoader::takeFileName(const std::u16string& name)
{
    completedName_ = completeFileName(getHost(), name);
    if (autoLoad_.getValue())
        load();
}

void KV_ShapeLoader::load()
{
    // An empty completion, either no name or one the host could not complete, loads nothing.
    if (completedName_.empty())
        return;
    std::u16string text;
    if (!readShapeFile(narrowUtf8Path(completedName_), text))
        return;
    const std::u16string shape = normaliseShapeText(text);
    // A text that is no shape sends nothing, not even the interpolation.
    if (shape.empty())
        return;
    if (withInterpolation_)
    {
        const int32_t interpolation = interpolationOfShapeFile(text);
        // At -1 (no marker, or a bad character after it) the pin keeps its earlier value while the
        // shape is still sent.
        if (interpolation >= 0)
            setWhenChanged(interpolation_, interpolation);
    }
    setWhenChanged(shape_, shape);
}
