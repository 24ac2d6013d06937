/*
 * Implements the default controller: a vector of Parameter records, each mapping a normalized 0..1
 * value onto a linear plain range, with the id-based IEditController calls finding parameters by a
 * linear search. Text conversion goes through the plain value: to_chars with the parameter's
 * precision in one direction, from_chars and then toNormalized in the other. Edit calls are
 * forwarded to the component handler the host set. terminate clears parameters and handler before
 * the base drops context and peer.
 */
#include "vst/edit_controller_base.h"

#include "vst/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vst3
{

double Parameter::toPlain(ParamValue normalizedValue) const
{
    // Out-of-range input is clamped first, so 1.5 maps like 1.0.
    const double x = std::clamp(normalizedValue, 0.0, 1.0);
    if (info.stepCount > 0)
    {
        // Rounds to the nearest of stepCount + 1 positions: with range 0..10, stepCount 4 and x
        // 0.3, floor(1.7) is 1, so the result is 1 * 10 / 4 = 2.5.
        return minPlain + std::floor(x * info.stepCount + 0.5) * (maxPlain - minPlain) / info.stepCount;
    }
    // The continuous case is linear: range -12..12 at 0.25 gives -12 + 0.25 * 24 = -6.
    return minPlain + x * (maxPlain - minPlain);
}

ParamValue Parameter::toNormalized(double plain) const
{
    // An empty range would divide by zero, so every plain value maps to 0.
    if (maxPlain == minPlain)
    {
        return 0.0;
    }
    // Plain values outside the range are clamped: with range 0..10, 15 gives 1.0.
    return std::clamp((plain - minPlain) / (maxPlain - minPlain), 0.0, 1.0);
}

tresult EditController::queryInterface(const TUID iid, void** obj)
{
    // Unmatched ids fall through to ComponentBase, which nulls obj.
    if (findInterface<IEditController, Face<IPluginBase, IEditController>, IEditController2>(this, iid, obj))
    {
        return kResultOk;
    }
    return ComponentBase::queryInterface(iid, obj);
}

tresult EditController::initialize(FUnknown* context)
{
    return ComponentBase::initialize(context);
}

tresult EditController::terminate()
{
    // Parameters are cleared before the base terminate, so a subclass adds them again on its next
    // initialize.
    parameters_.clear();
    handler_.reset();
    return ComponentBase::terminate();
}

tresult EditController::setComponentState(IBStream*)
{
    return kNotImplemented;
}

tresult EditController::setState(IBStream*)
{
    return kNotImplemented;
}

tresult EditController::getState(IBStream*)
{
    return kNotImplemented;
}

int32 EditController::getParameterCount()
{
    return static_cast<int32>(parameters_.size());
}

tresult EditController::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    // This is an index, not an id: the position in the order addParameter was called.
    if (paramIndex < 0 || paramIndex >= getParameterCount())
    {
        return kResultFalse;
    }
    info = parameters_[paramIndex].info;
    return kResultOk;
}

tresult EditController::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    const Parameter* p = findParameter(id);
    if (!p)
    {
        return kResultFalse;
    }
    char text[64];
    // Fixed notation with the parameter's precision: plain 2.5 at precision 2 gives 2.50.
    const auto r = std::to_chars(text, text + sizeof(text), p->toPlain(valueNormalized),
                                 std::chars_format::fixed, p->precision);
    // Each ASCII char of the to_chars output widens to one UTF-16 unit.
    std::u16string wide(text, r.ptr);
    // 128 is passed as the buffer size of the String128.
    copyText(string, 128, wide);
    return kResultOk;
}

tresult EditController::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    const Parameter* p = findParameter(id);
    if (!p || !string)
    {
        return kResultFalse;
    }
    std::string narrow;
    for (char16 c : textView(string))
    {
        // Any non-ASCII unit fails the whole parse rather than being dropped.
        if (c >= 0x80)
        {
            return kResultFalse;
        }
        narrow += static_cast<char>(c);
    }
    // Empty or all-blank text has no number to parse.
    const auto first = narrow.find_first_not_of(' ');
    if (first == std::string::npos)
    {
        return kResultFalse;
    }
    // One finite number, blanks after it aside: "1x", "nan" and "1e400" are none.
    const std::size_t last = narrow.find_last_not_of(' ') + 1;
    double plain = 0.0;
    // Leading blanks were skipped above; from_chars itself takes no plus sign, so +5 is refused.
    const auto r = std::from_chars(narrow.data() + first, narrow.data() + last, plain);
    if (r.ec != std::errc() || r.ptr != narrow.data() + last || !std::isfinite(plain))
    {
        return kResultFalse;
    }
    // With range 0..10, the text 2.5 gives 0.25; values beyond the range clamp to 0 or 1.
    valueNormalized = p->toNormalized(plain);
    return kResultOk;
}

ParamValue EditController::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    const Parameter* p = findParameter(id);
    // An unknown id passes the value through unchanged instead of failing.
    return p ? p->toPlain(valueNormalized) : valueNormalized;
}

ParamValue EditController::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    const Parameter* p = findParameter(id);
    return p ? p->toNormalized(plainValue) : plainValue;
}

ParamValue EditController::getParamNormalized(ParamID id)
{
    const Parameter* p = findParameter(id);
    // Unknown ids read as 0.0.
    return p ? p->normalized : 0.0;
}

tresult EditController::setParamNormalized(ParamID id, ParamValue value)
{
    Parameter* p = findParameter(id);
    if (!p)
    {
        return kResultFalse;
    }
    // The value is stored clamped, so a host writing 1.2 reads back 1.0.
    p->normalized = std::clamp(value, 0.0, 1.0);
    return kResultOk;
}

tresult EditController::setComponentHandler(IComponentHandler* handler)
{
    // Replaces any earlier handler.
    handler_ = Ptr<IComponentHandler>::share(handler);
    return kResultOk;
}

IPlugView* EditController::createView(FIDString)
{
    return nullptr;
}

tresult EditController::setKnobMode(KnobMode mode)
{
    // This relies on the KnobModes values running 0..2 without gaps.
    if (mode < kCircularMode || mode > kLinearMode)
    {
        return kResultFalse;
    }
    knobMode_ = mode;
    return kResultOk;
}

tresult EditController::openHelp(TBool)
{
    return kResultFalse;
}

tresult EditController::openAboutBox(TBool)
{
    return kResultFalse;
}

Parameter& EditController::addParameter(ParamID id, std::u16string_view title, double minPlain,
                                        double maxPlain, double defaultPlain, std::u16string_view units,
                                        int32 stepCount, int32 flags)
{
    Parameter p;
    p.info.id = id;
    copyText(p.info.title, title);
    // The short title is the full title as well.
    copyText(p.info.shortTitle, title);
    copyText(p.info.units, units);
    p.info.stepCount = stepCount;
    p.info.unitId = 0;
    p.info.flags = flags;
    p.minPlain = minPlain;
    p.maxPlain = maxPlain;
    // The default goes through toNormalized and is clamped to the range: 0..10 with default 5
    // stores 0.5 as both the current and the default value.
    p.normalized = p.toNormalized(defaultPlain);
    p.info.defaultNormalizedValue = p.normalized;
    // Ids are not checked for duplicates; findParameter returns the first match.
    parameters_.push_back(p);
    // The reference points into the vector and becomes invalid when a later addParameter
    // reallocates it.
    return parameters_.back();
}

Parameter* EditController::findParameter(ParamID id)
{
    // A linear search over all parameters, used by every id-based call.
    const auto it = std::find_if(parameters_.begin(), parameters_.end(),
                                 [id](const Parameter& p) { return p.info.id == id; });
    return it == parameters_.end() ? nullptr : &*it;
}

tresult EditController::beginEdit(ParamID id)
{
    // The handler's own result is passed back unchanged.
    return handler_ ? handler_->beginEdit(id) : kResultFalse;
}

tresult EditController::performEdit(ParamID id, ParamValue valueNormalized)
{
    return handler_ ? handler_->performEdit(id, valueNormalized) : kResultFalse;
}

tresult EditController::endEdit(ParamID id)
{
    return handler_ ? handler_->endEdit(id) : kResultFalse;
}

tresult EditController::restartComponent(int32 flags)
{
    return handler_ ? handler_->restartComponent(flags) : kResultFalse;
}

} // namespace vst3
