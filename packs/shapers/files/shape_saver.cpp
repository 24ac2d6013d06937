/*
 * Writes the Shape pin's normalised text to a shape file. Names from either file-name pin are
 * stored raw and resolved only in save. An absolute name goes where it points, and a relative one
 * is completed by the host and must stay inside the plug-in's folder. Save on true, Auto Save
 * switched on with a name set, and a new name while Auto Save is set all call save.
 */
#include "packs/shapers/files/shape_saver.h"

#include "packs/shapers/factory/pack_factory.h"
#include "packs/shapers/files/shape_file.h"
#include "packs/shapers/files/shape_file_names.h"

#include "engine/util/utf8.h"
#include "platform/paths.h"

namespace
{
[[maybe_unused]] const bool registered = RegisterGuiPlugin(u"KV_ShapeSaver", &createGuiModule<KV_ShapeSaver>);
#ifndef TS_OLDER_SHAPER_PACK
[[maybe_unused]] const bool registered2 =
    RegisterGuiPlugin(u"KV_ShapeSaver2", &createGuiModule<KV_ShapeSaver2>);
#endif
} // namespace

KV_ShapeSaver::KV_ShapeSaver(bool withInterpolation) : withInterpolation_(withInterpolation)
{
    int32_t id = 0;
    // The first version copies Shape into keptShape_ on each change, while the second has no
    // handler and reads the pin at save time. Its Interpolation pin moves Save and every later pin
    // up by one id.
    if (withInterpolation_)
    {
        registerPin(id++, shape_);
        registerPin(id++, interpolation_);
    }
    else
    {
        registerPin(id++, shape_, &KV_ShapeSaver::onShape);
    }
    registerPin(id++, save_, &KV_ShapeSaver::onSave);
    registerPin(id++, autoSave_, &KV_ShapeSaver::onAutoSave);
    registerPin(id++, fileName_, &KV_ShapeSaver::onFileName);
    registerPin(id++, fileName2_, &KV_ShapeSaver::onFileName2);
}

void KV_ShapeSaver::onShape(int32_t)
{
    keptShape_ = shape_.getValue();
}

void KV_ShapeSaver::onSave(int32_t)
{
    if (save_.getValue())
        save();
}

void KV_ShapeSaver::onAutoSave(int32_t)
{
    if (autoSave_.getValue() && !fileNameText_.empty())
        save();
}

void KV_ShapeSaver::onFileName(int32_t)
{
    takeFileName(fileName_.getValue());
}

void KV_ShapeSaver::onFileName2(int32_t)
{
    takeFileName(fileName2_.getValue());
}

void KV_ShapeSaver::takeFileName(const std::u16string& name)
{
    fileNameText_ = name;
    if (autoSave_.getValue())
        save();
}

void KV_ShapeSaver::save()
{
    const std::u16string& text = withInterpolation_ ? shape_.getValue() : keptShape_;
    if (fileNameText_.empty() || text.empty())
        return;
    std::u16string content = normaliseShapeText(text);
    // A text that is no shape writes nothing, so any earlier file stays as it was.
    if (content.empty())
        return;
    std::optional<std::string> target;
    const std::string named = narrowUtf8Path(fileNameText_);
    if (platform::isAbsolutePath(named))
    {
        target = shapeSaveTarget(named); // the user's own choice
    }
    else
    {
        const std::u16string completed = completeFileName(getHost(), fileNameText_);
        if (!completed.empty())
            target = shapeSaveTargetInside(narrowUtf8Path(completed), pluginFolderOf(getHost()));
    }
    if (!target)
        return;
    if (withInterpolation_)
    {
        // As unsigned, a negative index wraps past 3 (-1 becomes 4294967295), so one test drops
        // both ends and no marker is written. For 2, "\nITP=2" is appended.
        const auto interpolation = static_cast<uint32_t>(interpolation_.getValue());
        if (interpolation <= 3)
            content += u"\nITP=" + std::u16string(1, static_cast<char16_t>(u'0' + interpolation));
    }
    // The result is not checked, so a failed save is silent.
    writeShapeFile(*target, content);
}
