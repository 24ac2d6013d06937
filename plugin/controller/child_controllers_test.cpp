/*
 * Tests the child controllers through a FakeController built from a small document. The document
 * has two private parameters, on modules 42 and 43, and four ChildController entries. Only types A
 * and B give real parts: the factory returns null for Unknown, and NoController gives an object
 * that refuses the controller interface. Each FakePart records the changes it hears, its pin
 * defaults, how often it was opened and its host. Reference counts are checked so that a host is
 * seen to take exactly one reference on its part and to give it back when the controller goes
 * away.
 */
#include "plugin/controller/child_controllers.h"

#include "plugin/controller/parameter_document.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/controller/testing/controller_test_support.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace controller_testing;

// A module's controller part that records what it is told.
class FakePart final : public vexa::IMpModuleController
{
public:
    // Adds a reference whenever it answers. CreateChildControllers balances this with a release
    // after its query.
    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (iid == vexa::IID_IMpModuleController || iid == vexa::IID_IMpUnknown)
        {
            *out = static_cast<vexa::IMpModuleController*>(this);
            addRef();
            return vexa::MP_OK;
        }
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++refs; }
    int32_t release() override { return --refs; } // owned by the test, never deleted here
    // The bytes must be copied: the controller passes a buffer that only lives for the duration of
    // the call.
    int32_t parameterChanged(int32_t handle, int32_t field, int32_t, const void* data, int32_t size) override
    {
        heard.push_back(
            {handle, field,
             RawBytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)});
        return 0;
    }
    int32_t attachHost(vexa::IMpControllerHost* h) override
    {
        host = h;
        return 0;
    }
    int32_t reservedControllerOp() override { return 0; }
    // Returns the new count, so a second opening would show as 2.
    int32_t open() override { return ++opened; }
    int32_t setPinDefault(int32_t datatype, int32_t index, const char* text) override
    {
        // Defaults are stored in call order, which the controller takes from the document's pin
        // order.
        defaults.push_back({index, datatype, text});
        return 0;
    }

    struct Heard
    {
        int32_t handle;
        int32_t field;
        RawBytes bytes;
    };
    int32_t refs = 1; // the creator's
    std::vector<Heard> heard;
    vexa::IMpControllerHost* host = nullptr;
    int opened = 0;
    std::vector<ChildControllerPin> defaults;
};

// Parameter handle 1 belongs to module 42 and handle 2 to module 43. Both are private, so neither
// has a host tag.
const std::string kParameters = "<Parameter Handle='1' Module='42' ModuleParamId='0' Private='1'/>"
                                "<Parameter Handle='2' Module='43' ModuleParamId='0' Private='1'/>";
// A and B both sit on module 42. A has two pins: the first gives a datatype and a default text,
// the second gives neither. The last two entries leave module 43 without a part.
const std::string kChildren =
    "<ChildController Type='A' Handle='42'><Pins><Pin type='6' default='0.5'/><Pin/></Pins></ChildController>"
    "<ChildController Type='B' Handle='42'/>"
    "<ChildController Type='Unknown' Handle='43'/>"
    "<ChildController Type='NoController' Handle='43'/>";

class ChildControllerTest : public ::testing::Test
{
protected:
    ChildControllerTest()
    {
        ControllerEnvironment environment = documentEnvironment(parameterDocument(kParameters, kChildren));
        // The factory adds a reference to each part it returns, because the controller releases
        // the returned object. For part A the count goes 1, then +1 from the factory, +1 from the
        // query, +1 from the host, -1 from the part release and -1 from the object release, which
        // ends at 2.
        environment.createControllerPart = [this](std::u16string_view type) -> vexa::IMpUnknown*
        {
            if (type == u"NoController")
            {
                return &notAController; // answers no IMpModuleController
            }
            const auto it = parts.find(std::u16string(type));
            if (it == parts.end())
            {
                return nullptr;
            }
            it->second.addRef();
            return static_cast<vexa::IMpModuleController*>(&it->second);
        };
        controller = std::make_unique<FakeController>(std::move(environment));
        // Runs in the constructor, so every test starts with hosts attached and pin defaults set,
        // but with no part opened yet.
        controller->InitializeFromResource();
    }

    void setValue(int32_t handle, float value)
    {
        // Passes the float's own bytes as the raw value; `value` outlives the call that reads it.
        controller->SetParameterField({&value, sizeof value}, handle, FT_VALUE, 0);
    }

    // An object that is no controller part.
    struct NotAController final : vexa::IMpUnknown
    {
        int32_t queryInterface(const vexa::MpGuid&, void** out) override
        {
            *out = nullptr;
            return vexa::MP_NOSUPPORT;
        }
        // Fixed counts: the object is a member of the fixture and is never freed through them.
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
    } notAController;
    // std::map does not move its elements, so the references the tests take with parts[...] stay
    // valid.
    std::map<std::u16string, FakePart> parts{{u"A", {}}, {u"B", {}}};
    ManualTimers timers;
    std::unique_ptr<FakeController> controller;
};

TEST_F(ChildControllerTest, PartsHearTheirModulesParametersOnly)
{
    FakePart& a = parts[u"A"];
    FakePart& b = parts[u"B"];
    // Handle 1 is on module 42, so A and B each hear two calls. NotifyValueChanged sends the raw
    // value and then the normalised value to one observer before moving on to the next.
    setValue(1, 0.5f);
    ASSERT_EQ(a.heard.size(), 2u); // raw value, then normalised
    EXPECT_EQ(a.heard[0].handle, 1);
    EXPECT_EQ(a.heard[0].field, FT_VALUE);
    EXPECT_EQ(a.heard[1].field, FT_NORMALIZED);
    EXPECT_EQ(b.heard.size(), 2u);
    // Handle 2 is on module 43, which has no part, so the counts stay the same.
    setValue(2, 0.5f); // module 43 has no part
    EXPECT_EQ(a.heard.size(), 2u);
    EXPECT_EQ(b.heard.size(), 2u);

    vexa::IMpModuleController* found = nullptr;
    // Returns the first part of the module, A, even though B shares module 42.
    EXPECT_EQ(controller->FindChildController(42, &found), 0);
    EXPECT_EQ(found, &a);
    vexa::IMpModuleController* none = &b;
    // When no part is found the result is still 0 and `out` is left as it was, so a caller must
    // set it beforehand.
    controller->FindChildController(43, &none);
    EXPECT_EQ(none, &b); // untouched
}

TEST_F(ChildControllerTest, PinDefaultsAndOpeningOnce)
{
    FakePart& a = parts[u"A"];
    // Two pins give two defaults, indexed 0 and 1 in document order; the datatype of the bare pin
    // is not checked.
    ASSERT_EQ(a.defaults.size(), 2u);
    EXPECT_EQ(a.defaults[0].index, 0);
    EXPECT_EQ(a.defaults[0].datatype, 6);
    EXPECT_EQ(a.defaults[0].defaultText, "0.5");
    EXPECT_EQ(a.defaults[1].index, 1);
    EXPECT_EQ(a.opened, 0);
    controller->StartChildControllers();
    // The second start is ignored, so each part is opened exactly once.
    controller->StartChildControllers();
    EXPECT_EQ(a.opened, 1);
    EXPECT_EQ(parts[u"B"].opened, 1);
}

TEST_F(ChildControllerTest, HostServesThePartAndLetsGoOfItAtTheEnd)
{
    FakePart& a = parts[u"A"];
    ASSERT_NE(a.host, nullptr);
    EXPECT_EQ(a.refs, 2); // the test's and the host's
    int32_t handle = 0;
    a.host->queryHandle(&handle);
    EXPECT_EQ(handle, 42);
    EXPECT_EQ(a.host->parameterHandleOf(43, 0), 2);
    int32_t module = 0, id = 0;
    EXPECT_EQ(a.host->moduleParameterOf(2, &module, &id), 0);
    EXPECT_EQ(module, 43);
    // An unknown handle gives -1 and leaves the outputs as they were.
    EXPECT_EQ(a.host->moduleParameterOf(9, &module, &id), -1);

    const float value = 0.25f;
    // The write goes through the controller, and reading handle 2 back shows the new value.
    a.host->writeParameter(2, FT_VALUE, 0, sizeof value, &value);
    EXPECT_FLOAT_EQ(valueOf<float>(controller->GetParameterValue(2)), 0.25f);
    a.heard.clear();
    // The answer reaches A only. B sits on module 42 as well, but it is not the part asking.
    a.host->requestParameterValue(2, FT_VALUE, 0); // reaches only the asking part
    ASSERT_EQ(a.heard.size(), 1u);
    EXPECT_EQ(a.heard[0].bytes, rawValue(0.25f));

    // `out` starts non-null so the test can see that a refusal clears it.
    void* out = &out;
    EXPECT_EQ(a.host->queryInterface(vexa::IID_IString, &out), vexa::MP_NOSUPPORT);
    EXPECT_EQ(out, nullptr);
    void* iterator = nullptr;
    ASSERT_EQ(a.host->openControllerIterator(&iterator), 0);
    auto* it = static_cast<vexa::IMpControllerIterator*>(iterator);
    EXPECT_EQ(it->reservedIteratorOp1(), 0);
    EXPECT_EQ(it->reservedIteratorOp2(), 0);
    EXPECT_EQ(it->reservedIteratorOp3(), 0);
    EXPECT_EQ(it->reservedIteratorOp4(), 0);
    // The iterator began with one reference, so this release brings it to 0 and frees it.
    EXPECT_EQ(it->release(), 0);
    EXPECT_EQ(a.host->reservedControllerHostOp1(), 0);
    EXPECT_EQ(a.host->reservedControllerHostOp2(), -1);

    // Destroying the controller destroys its manager, which gives back each host's reference; A
    // and B fall back to the test's single reference.
    controller.reset();
    EXPECT_EQ(a.refs, 1);
    EXPECT_EQ(parts[u"B"].refs, 1);
}

} // namespace
