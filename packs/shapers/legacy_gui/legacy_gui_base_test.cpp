// The legacy GUI base classes: pins, hosts, the child window and its class, and the faults a host
// must never see (exceptions, windows pointing at destroyed objects).

#include "packs/shapers/legacy_gui/legacy_gui_base.h"
#include "packs/shapers/legacy_gui/testing/gui_test_host.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace shaper_testing;

namespace
{
// Pins 0 to 3 cover the three registerPin overloads: no callback, a callback taking nothing, and a
// callback taking the voice. The callback of pin 2 throws.
class Windowed : public TsGuiWindowsGfxBase
{
public:
    Windowed()
    {
        registerPin(0, plain_);
        registerPin(1, counted_, &Windowed::onCounted);
        registerPin(2, throwing_, &Windowed::onThrowing);
        registerPin(3, voiced_, &Windowed::onVoice);
    }
    int32_t onLButtonDown(int32_t flags, MpPoint point) override
    {
        lastFlags = flags;
        lastPoint = point;
        return 0;
    }
    int32_t onPaint(void*) override
    {
        ++paints;
        return 0;
    }
    void onCounted() { ++callbacks; }
    void onThrowing() { throw std::runtime_error("from a pin callback"); }
    void onVoice(int32_t voice) { lastVoice = voice; }

    MpGuiPin<int32_t> plain_;
    MpGuiPin<int32_t> counted_;
    MpGuiPin<int32_t> throwing_;
    MpGuiPin<int32_t> voiced_;
    int32_t callbacks = 0;
    int32_t paints = 0;
    int32_t lastFlags = 0;
    // The value starts at -1 so that a delivered voice of 0 would still show.
    int32_t lastVoice = -1;
    MpPoint lastPoint{};
};

class Composited : public TsGuiCompositedGfxBase
{
};

class Plain : public MpGuiBase
{
};

// Objects live on the heap and go with their last release, as hosts hold them.
template <class T> T* make()
{
    // The count starts at 1, so each test ends by releasing this reference, and that deletes the
    // object.
    return new T();
}

bool classRegistered()
{
    // The name must match the class name used by the windowed base.
    return LegacyWindows::instance().isRegistered("DefaultMpWClass");
}

intptr_t clickAt(int16_t x, int16_t y)
{
    // Each coordinate goes through uint16_t, so -3 becomes 0xFFFD without sign bits spilling into
    // y. pointOf reverses this.
    return static_cast<intptr_t>(static_cast<uint16_t>(x)) |
           (static_cast<intptr_t>(static_cast<uint16_t>(y)) << 16);
}
} // namespace

TEST(LegacyGuiBase, AnswersItsInterfaces)
{
    Windowed* object = make<Windowed>();
    void* out = nullptr;
    EXPECT_EQ(object->queryInterface(vexa::IID_IMpUserInterface, &out), 0);
    EXPECT_EQ(out, static_cast<vexa::IMpUserInterface*>(object));
    EXPECT_EQ(object->queryInterface(vexa::IID_IMpLegacyInitialization, &out), 0);
    EXPECT_EQ(out, static_cast<vexa::IMpLegacyInitialization*>(object));
    EXPECT_EQ(object->queryInterface(IID_IMpGraphicsWinGdi, &out), 0);
    EXPECT_EQ(out, static_cast<IMpGraphicsWinGdi*>(object));
    // out is made non-null so that the test sees the failed query clear it.
    out = &out;
    EXPECT_EQ(object->queryInterface(IID_ITsGraphicsComposited, &out), -2);
    EXPECT_EQ(out, nullptr);
    // Three successful queries raised the count from 1 to 4. The fourth release deletes the
    // object.
    EXPECT_EQ(object->release(), 3);
    EXPECT_EQ(object->release(), 2);
    EXPECT_EQ(object->release(), 1);
    EXPECT_EQ(object->release(), 0);

    Composited* composited = make<Composited>();
    EXPECT_EQ(composited->queryInterface(IID_ITsGraphicsComposited, &out), 0);
    EXPECT_EQ(out, static_cast<ITsGraphicsComposited*>(composited));
    EXPECT_EQ(composited->reservedCompositedOp3(), 0);
    // One answered query plus the initial reference needs two releases.
    composited->release();
    composited->release();
}

TEST(LegacyGuiBase, PinsReceiveAndRunCallbacksSeparately)
{
    Windowed* object = make<Windowed>();
    const int32_t five = 5;
    // The size is 4 for one int32_t; only the value is stored, and the callback waits for
    // pinValueChanged.
    EXPECT_EQ(object->receivePinValue(1, 0, 4, &five), 0);
    EXPECT_EQ(object->counted_.getValue(), 5);
    EXPECT_EQ(object->callbacks, 0);
    EXPECT_EQ(object->pinValueChanged(1, 0), 0);
    EXPECT_EQ(object->callbacks, 1);
    EXPECT_EQ(object->pinValueChanged(0, 0), 0); // no callback: nothing runs
    EXPECT_EQ(object->pinValueChanged(3, 7), 0);
    EXPECT_EQ(object->lastVoice, 7);
    EXPECT_EQ(object->receivePinValue(9, 0, 4, &five), -1);
    EXPECT_EQ(object->pinValueChanged(9, 0), -1);
    // A callback's exception stays inside the pack.
    EXPECT_EQ(object->pinValueChanged(2, 0), -1);
    object->release();
}

// This system's editor offers the older host but none of the drawing hosts.
TEST(LegacyGuiBase, AttachingAnswersInsteadOfThrowing)
{
    GuiTestHost host(nullptr, u"", {});
    Plain* plain = make<Plain>();
    // Plain needs only the user interface host, so it attaches with 0.
    EXPECT_EQ(plain->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(&host)), 0);
    EXPECT_NE(plain->getHost(), nullptr);
    const int32_t value = 3;
    EXPECT_EQ(plain->sendPinValue(4, 4, &value, 0), 0);
    EXPECT_EQ(host.lastInt(4), 3);
    plain->release();

    Windowed* windowed = make<Windowed>();
    // Windowed also needs IMpGraphicsHostWinGdi, which this host lacks, so it gets -2.
    EXPECT_EQ(windowed->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(&host)), -2);
    EXPECT_NE(windowed->getHost(), nullptr); // what it received so far stays
    auto* initialisation = static_cast<vexa::IMpLegacyInitialization*>(windowed);
    // The same attachHost is reached through the other face. A null host fails at the first ask.
    EXPECT_EQ(initialisation->attachHost(nullptr), -2);
    windowed->release();

    Composited* composited = make<Composited>();
    // The composited class needs ITsGraphicsHostComposited, which this host lacks.
    EXPECT_EQ(static_cast<IoldSchoolInitialisation*>(composited)
                  ->attachHost(static_cast<vexa::IMpUserInterfaceHost2*>(&host)),
              -2);
    composited->release();
}

TEST(LegacyGuiBase, DesiredSizeIsLimited)
{
    Windowed* windowed = make<Windowed>();
    Composited* composited = make<Composited>();
    MpSize desired{};
    // The width 200 is clamped down to 100 and the height 10 up to 15.
    EXPECT_EQ(windowed->computeDesiredSize({200, 10}, &desired), 0);
    EXPECT_EQ(desired.width, 100);
    EXPECT_EQ(desired.height, 15);
    composited->computeDesiredSize({50, 50}, &desired);
    EXPECT_EQ(desired.width, 50);
    EXPECT_EQ(desired.height, 50);
    windowed->release();
    composited->release();
}

TEST(LegacyGuiBase, TheWindowClassLivesWhileAWindowIsOpen)
{
    Windowed* first = make<Windowed>();
    Windowed* second = make<Windowed>();
    // Fields are top 5, bottom 45, left 10, right 70. That gives x 10, y 5, width 60 and height
    // 40.
    first->placeInRect({5, 45, 10, 70});
    LegacyWindowHandle one = nullptr;
    LegacyWindowHandle two = nullptr;
    EXPECT_EQ(first->openWindow(nullptr, &one), 0);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->x, 10);
    EXPECT_EQ(one->y, 5);
    EXPECT_EQ(one->width, 60);
    EXPECT_EQ(one->height, 40);
    EXPECT_EQ(one->style, kStyleChild | kStyleVisible);
    // The first open took the count from 0 to 1 and registered the class.
    EXPECT_TRUE(classRegistered());
    EXPECT_EQ(second->openWindow(nullptr, &two), 0);
    EXPECT_EQ(MpGuiWindowsGfxBase::openWindowCount(), 2);

    // A second open answers the window already open.
    LegacyWindowHandle again = nullptr;
    first->openWindow(nullptr, &again);
    EXPECT_EQ(again, one);
    EXPECT_EQ(MpGuiWindowsGfxBase::openWindowCount(), 2);

    EXPECT_EQ(first->closeWindow(), 0);
    // One window is still open, so the class stays registered.
    EXPECT_TRUE(classRegistered());
    EXPECT_EQ(first->closeWindow(), 0); // no window: nothing changes
    EXPECT_EQ(MpGuiWindowsGfxBase::openWindowCount(), 1);
    second->closeWindow();
    // The last close brings the count to 0, which unregisters the class.
    EXPECT_FALSE(classRegistered());
    EXPECT_EQ(MpGuiWindowsGfxBase::openWindowCount(), 0);
    first->release();
    second->release();
}

TEST(LegacyGuiBase, MessagesReachTheObject)
{
    Windowed* object = make<Windowed>();
    LegacyWindowHandle window = nullptr;
    object->openWindow(nullptr, &window);
    LegacyWindows& windows = LegacyWindows::instance();
    // The upper 32 bits of wParam are dropped, so the flags are 9. The point decodes to (-3, 20).
    EXPECT_EQ(windows.send(window, kMessageLButtonDown, 0x1'0000'0009ull, clickAt(-3, 20)), 1);
    EXPECT_EQ(object->lastPoint.x, -3);
    EXPECT_EQ(object->lastPoint.y, 20);
    EXPECT_EQ(object->lastFlags, 9);
    EXPECT_EQ(windows.send(window, kMessagePaint, 0, 0), 1);
    EXPECT_EQ(object->paints, 1);
    // An unhandled message goes to the default procedure, which answers 0 here.
    EXPECT_EQ(windows.send(window, 0x9999, 0, 0), 0);

    // Closing the window destroys it; the object forgets it, and a window without parent posts quit.
    EXPECT_EQ(windows.send(window, kMessageClose, 0, 0), 1);
    EXPECT_FALSE(windows.isWindow(window));
    EXPECT_EQ(object->window(), nullptr);
    EXPECT_EQ(windows.quitCode(), 0);
    // That was the only open window, so its destruction unregistered the class.
    EXPECT_FALSE(classRegistered());
    object->release();
}

// The window keeps the object's address: releasing the object closes a window still open.
TEST(LegacyGuiBase, ReleasingTheObjectClosesItsWindow)
{
    Windowed* object = make<Windowed>();
    LegacyWindowHandle window = nullptr;
    object->openWindow(nullptr, &window);
    ASSERT_TRUE(LegacyWindows::instance().isWindow(window));
    // This releases the last reference, so the object is deleted. Its destructor destroys the
    // window and clears the count.
    object->release();
    EXPECT_FALSE(LegacyWindows::instance().isWindow(window));
    EXPECT_EQ(MpGuiWindowsGfxBase::openWindowCount(), 0);
    EXPECT_FALSE(classRegistered());
}
