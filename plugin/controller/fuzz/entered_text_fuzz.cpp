// libFuzzer target: arbitrary bytes as the text a host's user types into a parameter's field,
// read by every kind of parameter (a float, an inverted float, a double, an int, a switch, a list
// with a separator, a range list, a text) and by the item reader the program-change parameter uses.
// The bytes are UTF-16 code units, two to a unit; an odd last byte is dropped. What is taken is a
// normalised value within 0..1, what is refused is nothing, and no text ends the process.

#include "engine/util/datatypes.h"
#include "engine/util/utf8.h"
#include "plugin/controller/controller_parameter.h"
#include "plugin/controller/entered_text.h"
#include "plugin/controller/testing/controller_test_support.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{
using namespace controller_testing;

template <class T>
std::unique_ptr<MpParameter_private> parameter(MpController& controller, int32_t datatype, T value,
                                               double minimum, double maximum, std::u16string list = {})
{
    auto p = std::make_unique<MpParameter_private>(&controller);
    p->SetDatatype(datatype);
    p->SetRange(minimum, maximum);
    p->SetEnumList(std::move(list));
    p->InitVoiceValue(0, rawValue(value));
    return p;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(char16_t));

    static ManualTimers timers;
    static FakeController controller{ControllerEnvironment{}};
    static const std::vector<std::unique_ptr<MpParameter_private>> parameters = []
    {
        std::vector<std::unique_ptr<MpParameter_private>> made;
        made.push_back(parameter(controller, DT_FLOAT, 1.0f, 0.0, 10.0));
        made.push_back(parameter(controller, DT_FLOAT, 0.0f, 2.0, -2.0));
        made.push_back(parameter(controller, DT_DOUBLE, 0.0, -1e300, 1e300));
        made.push_back(parameter(controller, DT_INT, int32_t{0}, -5.0, 5.0));
        made.push_back(parameter(controller, DT_BOOL, uint8_t{0}, 0.0, 1.0));
        made.push_back(parameter(controller, DT_INT, int32_t{0}, 0.0, 3.0, u"Linear,Soft,----,Gate"));
        made.push_back(parameter(controller, DT_INT, int32_t{5}, 0.0, 10.0, u"range -2147483648,2147483647"));
        auto label = std::make_unique<MpParameter_private>(&controller);
        label->SetDatatype(DT_TEXT);
        made.push_back(std::move(label));
        return made;
    }();
    for (const auto& p : parameters)
    {
        const std::optional<double> x = p->TextToNormalized(text);
        if (x && !(*x >= 0.0 && *x <= 1.0))
            std::abort();
    }
    const std::vector<std::optional<std::u16string>> names = {u"Alpha", std::nullopt, u"Bravo", u""};
    const std::optional<int32_t> item = enteredItem(text, names);
    if (item &&
        (*item < 0 || *item >= static_cast<int32_t>(names.size()) || !names[static_cast<std::size_t>(*item)]))
        std::abort();
    return 0;
}
