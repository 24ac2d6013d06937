#pragma once
// EditController: the controller base with a plain parameter list, the component handler and the
// edit calls to it. Controllers with their own parameter model override the parameter calls.

#include "vst/component_base.h"
#include "vst/edit_controller.h"

#include <string>
#include <vector>

namespace vst3
{

// One parameter of the plain list: a linear range from minPlain to maxPlain (stepCount > 0
// rounds to steps), shown with `precision` decimals.
struct Parameter
{
    ParameterInfo info{};
    ParamValue normalized = 0.0;
    double minPlain = 0.0;
    double maxPlain = 1.0;
    int precision = 2;

    double toPlain(ParamValue normalizedValue) const;
    ParamValue toNormalized(double plain) const;
};

class EditController : public ComponentBase, public IEditController, public IEditController2
{
public:
    tresult queryInterface(const TUID iid, void** obj) override;
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }

    tresult initialize(FUnknown* context) override;
    // Drops the parameters and the component handler, then the host context.
    tresult terminate() override;

    // IEditController
    tresult setComponentState(IBStream* state) override;
    tresult setState(IBStream* state) override;
    tresult getState(IBStream* state) override;
    int32 getParameterCount() override;
    tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // IEditController2
    tresult setKnobMode(KnobMode mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

protected:
    EditController() = default;

    // Adds a parameter with a linear plain range; title in UTF-16, units may be empty.
    Parameter& addParameter(ParamID id, std::u16string_view title, double minPlain, double maxPlain,
                            double defaultPlain, std::u16string_view units = {}, int32 stepCount = 0,
                            int32 flags = ParameterInfo::kCanAutomate);
    Parameter* findParameter(ParamID id);

    // Edits reported to the host; kResultFalse when it gave no component handler. [UI thread]
    tresult beginEdit(ParamID id);
    tresult performEdit(ParamID id, ParamValue valueNormalized);
    tresult endEdit(ParamID id);
    tresult restartComponent(int32 flags);

    IComponentHandler* componentHandler() const { return handler_.get(); }
    KnobMode knobMode() const { return knobMode_; }

private:
    std::vector<Parameter> parameters_;
    Ptr<IComponentHandler> handler_;
    KnobMode knobMode_ = kCircularMode;
};

} // namespace vst3
