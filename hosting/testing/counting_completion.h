#pragma once
// A completion callback for dialog tests: records each result and may run something from inside
// `completed`. Not counted. [test thread]

#include "sdk/mp_gui_api.h"

#include <functional>
#include <vector>

namespace hosting_testing
{

class CountingCompletion final : public vexa_gui::ICompletionCallback
{
public:
    int32_t queryInterface(const vexa::MpGuid&, void** out) override
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
    int32_t completed(int32_t result) override
    {
        results.push_back(result);
        if (inside)
            inside();
        return 0;
    }

    std::vector<int32_t> results;
    std::function<void()> inside;
};

} // namespace hosting_testing
