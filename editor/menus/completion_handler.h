#pragma once
// The completion callback that a platform menu, text entry or dialog calls once when it closes.
// The creator keeps one reference; the routine runs with the result (0 chosen or confirmed, -3
// cancelled). [UI thread]

#include "sdk/mp_gui_api.h"

#include <functional>
#include <utility>

namespace vexa_gui
{

class MpCompletionHandler final : public ICompletionCallback
{
public:
    explicit MpCompletionHandler(std::function<void(int32_t result)> routine = {})
        : routine_(std::move(routine))
    {
    }

    void SetRoutine(std::function<void(int32_t result)> routine) { routine_ = std::move(routine); }

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override;
    // Not counted: the handler lives as long as its creator, which outlives the modal dialog.
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t completed(int32_t result) override;

private:
    std::function<void(int32_t)> routine_;
};

} // namespace vexa_gui
