/*
 * Tests of MyVstPluginFactory built over factory documents assembled in memory, so no embedded
 * resource is read. They cover the factory and class-info records in their narrow, second and
 * UTF-16 forms; creation through registered creator functions, using a stub object that counts
 * live instances and records what the factory passed to it; output bus names; the VST 2.4 unique
 * id arithmetic; an unparsable document; the wrap flag; reference handling of the host context;
 * and access through the C function tables of the independent travesty definition. The stub's
 * counters are static, so they are shared by every test in the file.
 */
#include "plugin/factory/plugin_factory.h"

#include "vst/component.h"
#include "vst/edit_controller.h"
#include "vst/uid_text.h"

#include <travesty/factory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace vst3;

// The bytes run 01 to 10 in order, so the Windows field reordering used by the VST 2.4 id test
// shows up in its sums.
constexpr const char* kProcessorId = "{01020304-0506-0708-090A-0B0C0D0E0F10}";
constexpr const char* kControllerId = "{11111111-2222-3333-4444-555555555555}";

// The extra attributes are spliced in just before the closing "/>", so each test can add Version,
// latencyCompensation or outputNames to the same fixed vendor and plug-in; an empty string keeps
// only the fixed attributes.
std::string document(const std::string& pluginAttributes)
{
    return std::string(
               "<Factory><Vendor Name=\"Acme\" Url=\"https://acme.example\" Email=\"x@acme.example\"/>"
               "<Plugins><Plugin Name=\"Thing\" ProcessorId=\"") +
           kProcessorId + "\" ControllerId=\"" + kControllerId + "\" subCategories=\"Fx|Delay\" " +
           pluginAttributes + "/></Plugins></Factory>";
}

// The parsed result is dereferenced unchecked, so this helper is only used with well-formed
// registry texts such as the two constants above.
Uid uid(const char* text)
{
    return *uidFromRegistryString(text);
}

// Objects the creation seam hands out; each answers only the face it was made for.
struct Made : RefCounted, IComponent, IEditController
{
    // alive goes up here and down in the destructor, which lets the creation test prove that every
    // object it was handed, and the one the factory discarded, has been destroyed.
    explicit Made(bool processor) : isProcessor(processor) { ++alive; }
    ~Made() override { --alive; }
    tresult queryInterface(const TUID iid, void** obj) override
    {
        // A processor answers only IComponent and a controller only IEditController, which is what
        // lets the test ask for a face the new object lacks.
        if (isProcessor ? findInterface<IComponent>(this, iid, obj)
                        : findInterface<IEditController>(this, iid, obj))
        {
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return addRefCount(); }
    uint32 release() override { return releaseCount(); }
    // Everything from here to createView is a stub that only satisfies the two interfaces; the
    // tests never call these members.
    tresult initialize(FUnknown*) override { return kResultOk; }
    tresult terminate() override { return kResultOk; }
    tresult getControllerClassId(TUID) override { return kResultOk; }
    tresult setIoMode(IoMode) override { return kResultOk; }
    int32 getBusCount(MediaType, BusDirection) override { return 0; }
    tresult getBusInfo(MediaType, BusDirection, int32, BusInfo&) override { return kResultOk; }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kResultOk; }
    tresult activateBus(MediaType, BusDirection, int32, TBool) override { return kResultOk; }
    tresult setActive(TBool) override { return kResultOk; }
    tresult setState(IBStream*) override { return kResultOk; }
    tresult getState(IBStream*) override { return kResultOk; }
    tresult setComponentState(IBStream*) override { return kResultOk; }
    int32 getParameterCount() override { return 0; }
    tresult getParameterInfo(int32, ParameterInfo&) override { return kResultOk; }
    tresult getParamStringByValue(ParamID, ParamValue, String128) override { return kResultOk; }
    tresult getParamValueByString(ParamID, TChar*, ParamValue&) override { return kResultOk; }
    ParamValue normalizedParamToPlain(ParamID, ParamValue) override { return 0; }
    ParamValue plainParamToNormalized(ParamID, ParamValue) override { return 0; }
    ParamValue getParamNormalized(ParamID) override { return 0; }
    tresult setParamNormalized(ParamID, ParamValue) override { return kResultOk; }
    tresult setComponentHandler(IComponentHandler*) override { return kResultOk; }
    IPlugView* createView(FIDString) override { return nullptr; }

    bool isProcessor;
    static inline int alive = 0;
    // These record what the factory handed to makeProcessor; toldLatency starts at -1 so that a
    // creator that never ran stays visible.
    static inline Uid toldController{};
    static inline int32 toldLatency = -1;
};

FUnknown* makeProcessor(const char8* controllerClassId, int32_t latencyMode)
{
    // The factory passes the controller class id as a raw 16-byte buffer, so it is copied out
    // before the call returns.
    copyUid(Made::toldController.bytes, controllerClassId);
    Made::toldLatency = latencyMode;
    // Made reaches FUnknown through both of its interfaces, so the IComponent base is chosen
    // explicitly to stand for the object.
    return static_cast<IComponent*>(new Made(true));
}

FUnknown* makeController()
{
    return static_cast<IEditController*>(new Made(false));
}

TEST(PluginFactory, FactoryInfoGivesVendorUrlAndMailtoAddress)
{
    MyVstPluginFactory factory([] { return document(""); });
    PFactoryInfo info{};
    ASSERT_EQ(factory.getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Acme");
    EXPECT_STREQ(info.url, "https://acme.example");
    // The document's e-mail attribute is reported with a "mailto:" prefix added.
    EXPECT_STREQ(info.email, "mailto:x@acme.example");
    EXPECT_EQ(info.flags, 16);
    // Always two classes, the processor and the edit controller.
    EXPECT_EQ(factory.countClasses(), 2);
}

TEST(PluginFactory, ClassInfoDescribesProcessorAndControllerAndRefusesOtherIndexes)
{
    // The Version attribute becomes the version field of the second class-info record.
    MyVstPluginFactory factory([] { return document("Version=\"2.1\""); });
    PClassInfo2 info{};
    ASSERT_EQ(factory.getClassInfo2(0, &info), kResultOk);
    EXPECT_TRUE(uidEqual(info.cid, uid(kProcessorId)));
    EXPECT_STREQ(info.category, "Audio Module Class");
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.name, "Thing");
    // Index 0 gives the processor's flags; index 1, below, gives a different value for the
    // controller.
    EXPECT_EQ(info.classFlags, 1u);
    EXPECT_STREQ(info.subCategories, "Fx|Delay");
    EXPECT_STREQ(info.vendor, "Acme");
    EXPECT_STREQ(info.version, "2.1");
    // The SDK version text is fixed by the factory and does not come from the document.
    EXPECT_STREQ(info.sdkVersion, "VST 3.6.8");

    ASSERT_EQ(factory.getClassInfo2(1, &info), kResultOk);
    EXPECT_TRUE(uidEqual(info.cid, uid(kControllerId)));
    EXPECT_STREQ(info.category, "Component Controller Class");
    EXPECT_EQ(info.classFlags, 0u);
    // The document's subCategories are reported only for the processor; the controller gets an
    // empty text.
    EXPECT_STREQ(info.subCategories, "");

    // One index past the end and one negative index, so both range checks are exercised.
    for (int32 index : {2, -1})
    {
        PClassInfo untouched;
        // A non-zero fill byte means that any write of zeros or text would change the record, and
        // the memcmp below proves that nothing was written.
        std::memset(&untouched, 0x5A, sizeof(untouched));
        PClassInfo record = untouched;
        EXPECT_EQ(factory.getClassInfo(index, &record), kInvalidArgument);
        EXPECT_EQ(std::memcmp(&record, &untouched, sizeof(record)), 0) << "index " << index;
    }
}

TEST(PluginFactory, UnicodeClassInfoCutsLongTextsTo63Units)
{
    const std::string longVersion(70, '7');
    // Sixty ASCII letters plus five two-byte UTF-8 sequences make 65 characters in 70 bytes;
    // cutting to 63 UTF-16 units keeps all 60 letters and the first three accented characters.
    const std::string longName =
        std::string(60, 'n') + "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"; // 65 characters
    MyVstPluginFactory factory(
        [&]
        {
            // A root element other than Factory still parses; the vendor's two-byte sequence
            // checks that UTF-8 is widened to UTF-16 correctly.
            return "<F><Vendor Name=\"V\xC3\xA9ndor\"/><Plugins><Plugin Name=\"" + longName +
                   "\" Version=\"" + longVersion + "\"/></Plugins></F>";
        });
    PClassInfoW info{};
    ASSERT_EQ(factory.getClassInfoUnicode(0, &info), kResultOk);
    EXPECT_EQ(std::u16string(info.version), std::u16string(63, u'7'));
    EXPECT_EQ(std::u16string(info.name), std::u16string(60, u'n') + u"\u00e9\u00e9\u00e9");
    EXPECT_EQ(std::u16string(info.vendor), u"V\u00e9ndor");
    EXPECT_EQ(std::u16string(info.sdkVersion), u"VST 3.6.8");

    PClassInfo2 narrow{};
    ASSERT_EQ(factory.getClassInfo2(0, &narrow), kResultOk);
    // The narrow record cuts the same 70-character version to 63 bytes.
    EXPECT_EQ(std::string(narrow.version), std::string(63, '7'));
}

TEST(PluginFactory, CreateInstanceGoesThroughTheRegisteredCreators)
{
    // latencyCompensation="3" reaches the processor creator as its latencyMode argument.
    MyVstPluginFactory factory([] { return document("latencyCompensation=\"3\""); });
    const Uid processorCid = uid(kProcessorId);
    const Uid controllerCid = uid(kControllerId);
    // Matches neither class id in the document.
    const Uid unknownCid = makeUid(9, 9, 9, 9);

    // obj starts non-null so the test can see that the factory itself writes null on failure.
    void* obj = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory.createInstance(processorCid, IComponent::iid, &obj), kNoInterface)
        << "nothing registered yet";
    EXPECT_EQ(obj, nullptr);

    factory.RegisterProcessor(makeProcessor);
    factory.RegisterController(makeController);

    ASSERT_EQ(factory.createInstance(processorCid, IComponent::iid, &obj), kResultOk);
    // The factory hands out the IComponent face, so the void* is first turned back into
    // IComponent* and then downcast; casting the void* straight to Made* would skip the base-class
    // adjustment.
    auto* made = static_cast<Made*>(static_cast<IComponent*>(obj));
    EXPECT_TRUE(made->isProcessor);
    // The processor creator is told the controller class id from the document, not the class id
    // that was requested.
    EXPECT_TRUE(uidEqual(Made::toldController, controllerCid));
    EXPECT_EQ(Made::toldLatency, 3);
    // This releases the creation reference, which destroys the object; alive is checked once at
    // the end.
    static_cast<IComponent*>(obj)->release();

    // The controller's class id asked for IComponent still makes a processor.
    ASSERT_EQ(factory.createInstance(controllerCid, IComponent::iid, &obj), kResultOk);
    EXPECT_TRUE(static_cast<Made*>(static_cast<IComponent*>(obj))->isProcessor);
    static_cast<IComponent*>(obj)->release();

    ASSERT_EQ(factory.createInstance(controllerCid, IEditController::iid, &obj), kResultOk);
    EXPECT_FALSE(static_cast<Made*>(static_cast<IEditController*>(obj))->isProcessor);
    static_cast<IEditController*>(obj)->release();

    // Any other class id makes an edit controller too.
    ASSERT_EQ(factory.createInstance(unknownCid, IEditController::iid, &obj), kResultOk);
    static_cast<IEditController*>(obj)->release();

    // A face the new object lacks: null, kNoInterface, and the object is gone.
    EXPECT_EQ(factory.createInstance(processorCid, IEditController::iid, &obj), kNoInterface);
    EXPECT_EQ(obj, nullptr);
    EXPECT_EQ(Made::alive, 0);
}

TEST(PluginFactory, OutputBusNamesComeFromTheListThenAudioOutput)
{
    // Spaces around the commas are trimmed, so " Right " is reported as "Right".
    MyVstPluginFactory factory([] { return document("outputNames=\"Left, Right ,Centre\""); });
    EXPECT_EQ(factory.GetOutputBusName(0), u"Left");
    EXPECT_EQ(factory.GetOutputBusName(1), u"Right");
    EXPECT_EQ(factory.GetOutputBusName(2), u"Centre");
    // An index past the list and a negative index both fall back to the default name.
    EXPECT_EQ(factory.GetOutputBusName(3), u"AudioOutput");
    EXPECT_EQ(factory.GetOutputBusName(-1), u"AudioOutput");
}

TEST(PluginFactory, Vst2UniqueIdSumsTheWindowsByteOrderOfTheProcessorId)
{
    // Windows order of {01020304-0506-0708-090A-0B0C0D0E0F10}: 04 03 02 01 06 05 08 07 09 0A .. 10.
    // Byte 0: 41 + 04 + 06 + 09 + 0D = 61; byte 1: 41 + 03 + 05 + 0A + 0E = 61;
    // byte 2: 41 + 02 + 08 + 0B + 0F = 65; byte 3: 41 + 01 + 07 + 0C + 10 = 65.
    MyVstPluginFactory factory([] { return document(""); });
    // The four sums 61, 61, 65 and 65 are read little-endian, so byte 0 ends up lowest and the
    // value is 0x65656161.
    EXPECT_EQ(factory.GetVst2UniqueId(), 0x65656161);
    // Sums wrap modulo 256: 41 + 4 x FF = 43D.
    const Uid allOnes = makeUid(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    // Each byte is 0x41 plus four times 0xFF, which is 0x43D, and keeping only the low byte leaves
    // 0x3D in all four positions.
    EXPECT_EQ(MyVstPluginFactory::Vst2UniqueIdOf(allOnes), 0x3D3D3D3D);
}

TEST(PluginFactory, AnUnparsableDocumentLeavesEmptyIdentityButTheFactoryAnswers)
{
    // An unclosed tag cannot be parsed, so every setting keeps its empty default.
    MyVstPluginFactory factory([] { return std::string("<Factory"); });
    // Without a parsed document the plug-in id is -1 and the names are empty, but every factory
    // call below still succeeds.
    EXPECT_EQ(factory.GetPluginId(), -1);
    EXPECT_EQ(factory.GetVendorName(), "");
    PClassInfo info{};
    ASSERT_EQ(factory.getClassInfo(0, &info), kResultOk);
    EXPECT_TRUE(uidEqual(info.cid, Uid{}));
    EXPECT_STREQ(info.name, "");
    PFactoryInfo fi{};
    EXPECT_EQ(factory.getFactoryInfo(&fi), kResultOk);
    EXPECT_EQ(factory.GetOutputBusName(0), u"AudioOutput");
}

TEST(PluginFactory, OnlyTheVst2EntryMakesThePluginWrapped)
{
    MyVstPluginFactory factory([] { return document(""); });
    // The flag starts false, and MarkVst2Wrapped is the only way the shown code sets it.
    EXPECT_FALSE(factory.IsVst2Wrapped());
    factory.MarkVst2Wrapped();
    EXPECT_TRUE(factory.IsVst2Wrapped());
}

TEST(PluginFactory, KeepsTheHostContextUntilDropped)
{
    struct Context : RefCounted, FUnknown
    {
        tresult queryInterface(const TUID iid, void** obj) override
        {
            return findInterface<FUnknown>(this, iid, obj) ? kResultOk : kNoInterface;
        }
        uint32 addRef() override { return addRefCount(); }
        uint32 release() override { return releaseCount(); }
    };
    // The test owns the one reference that the new object starts with.
    auto* context = new Context;
    MyVstPluginFactory factory([] { return document(""); });
    // The factory takes its own reference to the context.
    EXPECT_EQ(factory.setHostContext(context), kResultOk);
    // The Ptr returned here holds an extra reference, which is given back at the end of this
    // statement.
    EXPECT_EQ(factory.HostContext().get(), context);
    factory.DropHostContext();
    EXPECT_FALSE(factory.HostContext());
    // release answering 0 means the test's reference was the last one, so the factory has already
    // released its own.
    EXPECT_EQ(context->release(), 0u) << "the factory gave its reference back";
}

// The factory seen through the independent definition's function tables.
TEST(PluginFactory, CallsThroughTheIndependentTablesReachTheFactory)
{
    MyVstPluginFactory factory([] { return document("Version=\"1.2\""); });
    // Converting to IPluginFactory* selects that base, and the object's first word is then read as
    // a pointer to the C table that the travesty structure describes.
    void* obj = static_cast<IPluginFactory*>(&factory);
    auto* t = *static_cast<v3_plugin_factory_cpp**>(obj);

    void* f3 = nullptr;
    // Goes through the C query_interface with the IPluginFactory3 iid; 0 is the C-side success
    // code.
    ASSERT_EQ(t->query_interface(obj, v3_plugin_factory_3_iid, &f3), 0);
    auto* t3 = *static_cast<v3_plugin_factory_cpp**>(f3);
    // The v1, v2 and v3 groups hold the methods of the three factory interface versions.
    EXPECT_EQ(t3->v1.num_classes(f3), 2);
    v3_factory_info fi{};
    EXPECT_EQ(t3->v1.get_factory_info(f3, &fi), 0);
    EXPECT_STREQ(fi.vendor, "Acme");
    v3_class_info_2 c2{};
    EXPECT_EQ(t3->v2.get_class_info_2(f3, 1, &c2), 0);
    EXPECT_STREQ(c2.category, "Component Controller Class");
    v3_class_info_3 c3{};
    EXPECT_EQ(t3->v3.get_class_info_utf16(f3, 0, &c3), 0);
    // "1.2" is three UTF-16 units, so index 3 holds the terminator.
    EXPECT_EQ(c3.version[0], '1');
    EXPECT_EQ(c3.version[3], 0);
    // A null context is accepted through the C path too.
    EXPECT_EQ(t3->v3.set_host_context(f3, nullptr), 0);
    EXPECT_EQ(t3->unref(f3), 1u) << "the factory counts no references";
}

} // namespace
