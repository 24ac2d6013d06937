/*
 * Tests the pack's module factory. MP_GetFactory hands out one shared object that answers both
 * factory interfaces and does not count references, and createModule and createModuleWithHost look
 * modules up by exact id and subtype. An unknown key answers MP_NOSUPPORT and a throwing create
 * function answers MP_FAIL, and both leave the out pointer null. The helpers fetch the shared
 * factory, while the Counted classes and the create functions feed a separately constructed
 * MpFactory, so the registration rules are checked without touching the shared registry.
 * describeSdk's text copy is checked for exact fit and for truncation.
 */
#include "packs/shapers/factory/pack_factory.h"

#include "sdk/mp_base.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{
// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only return from functions that
// return void.
vexa::IMpUnknown* theFactory()
{
    void* factory = nullptr;
    EXPECT_EQ(MP_GetFactory(&factory), vexa::MP_OK);
    return static_cast<vexa::IMpUnknown*>(factory);
}

vexa::IMpFactory2* asFactory2(vexa::IMpUnknown* factory)
{
    void* found = nullptr;
    EXPECT_EQ(factory->queryInterface(vexa::IID_IMpFactory2, &found), vexa::MP_OK);
    return static_cast<vexa::IMpFactory2*>(found);
}

// A counted object standing in for a module.
class Counted : public vexa::IMpUnknown
{
public:
    int32_t queryInterface(const vexa::MpGuid&, void** out) override
    {
        *out = nullptr;
        return vexa::MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++count_; }
    int32_t release() override
    {
        const int32_t count = --count_;
        if (count == 0)
            delete this;
        return count;
    }
    virtual ~Counted() = default;

private:
    // The creator holds the first reference; release deletes the object when it brings this count
    // to 0.
    int32_t count_ = 1;
};

class OtherCounted : public Counted
{
};

vexa::IMpUnknown* createCounted()
{
    return new Counted();
}

vexa::IMpUnknown* createOtherCounted()
{
    return new OtherCounted();
}

// Only throws, so the factory's handling of a failing create function can be checked.
vexa::IMpUnknown* createFailing()
{
    throw std::bad_alloc();
}
} // namespace

TEST(MpGetFactory, HandsOutOneFactoryAnsweringBothFactoryInterfaces)
{
    vexa::IMpUnknown* first = theFactory();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(theFactory(), first);

    void* factory1 = nullptr;
    void* factory2 = nullptr;
    EXPECT_EQ(first->queryInterface(vexa::IID_IMpFactory, &factory1), vexa::MP_OK);
    EXPECT_EQ(first->queryInterface(vexa::IID_IMpFactory2, &factory2), vexa::MP_OK);
    EXPECT_EQ(factory1, factory2);
    // Both interface queries give the very address MP_GetFactory returned.
    EXPECT_EQ(factory1, static_cast<void*>(first));

    // Out starts non-null (its own address), so the check below sees the factory clear it on
    // refusal.
    void* other = &other;
    EXPECT_EQ(first->queryInterface(vexa::IID_IMpPlugin2, &other), vexa::MP_NOSUPPORT);
    EXPECT_EQ(other, nullptr);
    // addRef and release both answer 1 here: the shared factory is not counted.
    EXPECT_EQ(first->addRef(), 1);
    EXPECT_EQ(first->release(), 1);
}

TEST(MpFactory, RegistryHoldsTheModulesBuiltSoFar)
{
    // The pack's module ids; `built` marks those whose modules exist now.
    struct Entry
    {
        std::u16string id;
        int32_t subtype;
        bool built;
    };
    const std::vector<Entry> entries = {
        {u"KV_ShapeAmp", 0, true},     {u"KV_ShapeEditor4", 2, true}, {u"KV_ShapeEditor4c", 2, true},
        {u"KV_ShapeEnv", 0, true},     {u"KV_ShapeLoader", 2, true},  {u"KV_ShapeLoader2", 2, true},
        {u"KV_ShapeMorpher", 0, true}, {u"KV_SNMod", 0, true},        {u"KV_ShapeOsc", 0, true},
        {u"KV_ShapePulser", 0, true},  {u"KV_ShapeSaver", 2, true},   {u"KV_ShapeSaver2", 2, true},
        {u"KV_ShapeShift", 0, true},   {u"KV_SSMod", 0, true},        {u"KV_SSModGUI", 2, true},
        {u"KV_Waveshaper", 0, true},
    };
    vexa::IMpFactory2* factory = asFactory2(theFactory());
    for (const auto& entry : entries)
    {
        void* object = &object;
        EXPECT_EQ(factory->createModule(entry.id.c_str(), entry.subtype, &object),
                  entry.built ? vexa::MP_OK : vexa::MP_NOSUPPORT)
            << std::string(entry.id.begin(), entry.id.end());
        // Each created object is released at once, so the test leaves no module alive.
        EXPECT_EQ(object != nullptr, entry.built);
        if (object != nullptr)
            static_cast<vexa::IMpUnknown*>(object)->release();
    }
}

TEST(MpFactory, UnknownKeysAnswerMinusTwoWithNull)
{
    vexa::IMpFactory2* factory = asFactory2(theFactory());
    struct Key
    {
        std::u16string id;
        int32_t subtype;
    };
    // The waveshaper has no GUI part, the editor no DSP part; ids compare exactly.
    for (const Key& key : {Key{u"KV_Waveshaper", 2}, Key{u"KV_ShapeEditor4", 0}, Key{u"KV_Waveshaper", 1},
                           Key{u"kv_waveshaper", 0}, Key{u"KV_Waveshaper ", 0}, Key{u"", 0}})
    {
        // The keys include subtype 1, a lowercased id, a trailing space and an empty id; each must
        // miss.
        void* object = &object;
        EXPECT_EQ(factory->createModule(key.id.c_str(), key.subtype, &object), vexa::MP_NOSUPPORT);
        EXPECT_EQ(object, nullptr);
    }
}

TEST(MpFactory, CreatesIndependentDspParts)
{
    vexa::IMpFactory2* factory = asFactory2(theFactory());
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(factory->createModule(u"KV_Waveshaper", 0, &a), vexa::MP_OK);
    ASSERT_EQ(factory->createModule(u"KV_Waveshaper", 0, &b), vexa::MP_OK);
    EXPECT_NE(a, b);
    // Each holds one reference, and answers as a DSP part.
    auto* first = static_cast<vexa::IMpUnknown*>(a);
    void* plugin = nullptr;
    ASSERT_EQ(first->queryInterface(vexa::IID_IMpPlugin2, &plugin), vexa::MP_OK);
    EXPECT_EQ(plugin, a);
    // queryInterface added a reference, so two releases take the count from 2 to 1 and then to 0.
    // This shows that creation handed out exactly one reference.
    EXPECT_EQ(first->release(), 1);
    EXPECT_EQ(first->release(), 0);
    // b was never queried, so its single release ends it.
    EXPECT_EQ(static_cast<vexa::IMpUnknown*>(b)->release(), 0);
}

TEST(MpFactory, CreateModuleWithHostAttachesTheHost)
{
    struct Host : vexa::IMpHost
    {
        int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
        {
            *out = iid == vexa::IID_IMpHost ? this : nullptr;
            return *out != nullptr ? vexa::MP_OK : vexa::MP_NOSUPPORT;
        }
        int32_t addRef() override { return 1; }
        int32_t release() override { return 1; }
        int32_t emitPinValue(int32_t, int32_t, int32_t, const void*) override { return 0; }
        int32_t emitPinStreaming(int32_t, int32_t, int32_t) override { return 0; }
        int32_t requestSleep() override { return 0; }
        int32_t postMessageToGui(int32_t, int32_t, const void*) override { return 0; }
        int32_t queryBlockSize(int32_t*) override { return 0; }
        int32_t querySampleRate(float*) override { return 0; }
        int32_t queryHandle(int32_t*) override { return 0; }
        int32_t queryHostName(int32_t, char16_t*) override { return 0; }
        int32_t queryHostVersion(int32_t*) override { return 0; }
        int32_t queryShellText(int32_t, char16_t*) override { return 0; }
        int32_t openPinIterator(void**) override { return 0; }
        int32_t queryPolyphonic(int32_t*) override { return 0; }
        int32_t openCloneIterator(void**) override { return 0; }
        int32_t obtainSharedMemory(const char16_t*, void**, float, int32_t, int32_t*) override { return 0; }
        int32_t expandFilePath(const char16_t*, int32_t, char16_t*) override { return 0; }
        int32_t openDataFile(const char16_t*, vexa::IProtectedFile**) override { return 0; }
    } host;

    vexa::IMpFactory2* factory = asFactory2(theFactory());
    void* object = nullptr;
    ASSERT_EQ(factory->createModuleWithHost(u"KV_Waveshaper", 0, &host, &object), vexa::MP_OK);
    // dynamic_cast confirms that the object is an MpPluginBase before its host is checked.
    auto* module = dynamic_cast<MpPluginBase*>(static_cast<vexa::IMpPlugin2*>(object));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->getHost(), &host);
    static_cast<vexa::IMpPlugin2*>(object)->release();

    object = &object;
    // An unknown id still answers MP_NOSUPPORT and clears the out pointer when a host is given.
    EXPECT_EQ(factory->createModuleWithHost(u"KV_Nothing", 0, &host, &object), vexa::MP_NOSUPPORT);
    EXPECT_EQ(object, nullptr);
}

TEST(MpFactory, TwoIdsSharingACreateFunctionGiveObjectsOfOneClass)
{
    // A fresh factory, separate from the shared one, so these registrations are seen only here.
    MpFactory factory;
    EXPECT_TRUE(factory.add(2, u"KV_ShapeEditor4", &createCounted));
    EXPECT_TRUE(factory.add(2, u"KV_ShapeEditor4c", &createCounted));
    // A second registration of a key keeps the first.
    EXPECT_FALSE(factory.add(2, u"KV_ShapeEditor4c", &createOtherCounted));

    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(factory.createModule(u"KV_ShapeEditor4", 2, &a), vexa::MP_OK);
    ASSERT_EQ(factory.createModule(u"KV_ShapeEditor4c", 2, &b), vexa::MP_OK);
    EXPECT_NE(a, b);
    auto* first = static_cast<Counted*>(static_cast<vexa::IMpUnknown*>(a));
    auto* second = static_cast<Counted*>(static_cast<vexa::IMpUnknown*>(b));
    // Both ids map to createCounted, because the rejected add of createOtherCounted left the first
    // entry in place.
    EXPECT_EQ(typeid(*first), typeid(*second));
    EXPECT_EQ(typeid(*second), typeid(Counted));
    first->release();
    second->release();
}

TEST(MpFactory, AFailingCreateFunctionAnswersMinusOneWithNull)
{
    MpFactory factory;
    // createFailing throws std::bad_alloc; the factory must turn that into MP_FAIL with a null
    // object for both create calls rather than let it escape.
    factory.add(0, u"KV_Failing", &createFailing);
    void* object = &object;
    EXPECT_EQ(factory.createModule(u"KV_Failing", 0, &object), vexa::MP_FAIL);
    EXPECT_EQ(object, nullptr);
    object = &object;
    EXPECT_EQ(factory.createModuleWithHost(u"KV_Failing", 0, nullptr, &object), vexa::MP_FAIL);
    EXPECT_EQ(object, nullptr);
}

TEST(MpFactory, DescribeSdkGivesVersionAndCompilerText)
{
    vexa::IMpFactory2* factory = asFactory2(theFactory());
    int32_t version = 0;
    char16_t text[64];
    // The first call has room to spare: 64 characters.
    ASSERT_EQ(factory->describeSdk(&version, 64, text), vexa::MP_OK);
    EXPECT_EQ(version, 30800);
    EXPECT_EQ(std::u16string(text), u"GCC Compiler V1014 (Release)");

    // Exactly enough room for the text and its zero.
    ASSERT_EQ(factory->describeSdk(&version, 29, text), vexa::MP_OK);
    // The text is 28 characters long, so 29 is the smallest room that holds it with its zero.
    EXPECT_EQ(std::u16string(text), u"GCC Compiler V1014 (Release)");
    // Too little: the text is cut, still zero-terminated, and the answer says so.
    std::fill(std::begin(text), std::end(text), u'#');
    // With room 5 the copy is four characters, "GCC ", then the zero at index 4, so index 5 keeps
    // the fill.
    EXPECT_EQ(factory->describeSdk(&version, 5, text), vexa::MP_FAIL);
    EXPECT_EQ(std::u16string(text), u"GCC ");
    EXPECT_EQ(text[5], u'#');
    // Room 0 writes nothing: text[0] keeps the 'G' left by the previous call, and the answer is
    // MP_FAIL.
    EXPECT_EQ(factory->describeSdk(&version, 0, text), vexa::MP_FAIL);
    EXPECT_EQ(text[0], u'G');
}
