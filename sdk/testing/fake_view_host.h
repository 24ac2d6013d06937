#pragma once
// A recording module view, the host of GUI parts in tests: its IMpUserInterfaceHost2 face records
// sent pin values, its graphics face counts repaints and hands out a fake drawing factory.

#include "sdk/mp_gui_api.h"
#include "sdk/testing/fake_drawing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// The editor's module view as a GUI part sees it: records sent values and repaints.
class FakeViewHost : public vexa::IMpUserInterfaceHost2, public vexa_gui::IMpGraphicsHost
{
public:
    struct Sent
    {
        int32_t pinId;
        std::vector<uint8_t> bytes;
        int32_t voice;
    };
    std::vector<Sent> sent;
    int32_t repaints = 0;
    int32_t graphicsRefs = 0; // references the part holds on the graphics face
    bool offersGraphics = true;
    int32_t handle = 3; // what queryHandle answers
    fake_drawing::Factory factory;

    int32_t queryInterface(const vexa::MpGuid& iid, void** out) override
    {
        if (iid == vexa::IID_IMpUserInterfaceHost2 || iid == vexa::IID_IMpUnknown)
            *out = static_cast<vexa::IMpUserInterfaceHost2*>(this);
        else if (iid == vexa_gui::IID_IMpGraphicsHost && offersGraphics)
        {
            *out = static_cast<vexa_gui::IMpGraphicsHost*>(this);
            ++graphicsRefs;
        }
        else
        {
            *out = nullptr;
            return vexa::MP_NOSUPPORT;
        }
        return vexa::MP_OK;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override
    {
        --graphicsRefs; // only the graphics face is ever released by the part
        return 1;
    }

    int32_t sendPinValue(int32_t pinId, int32_t size, const void* data, int32_t voice) override
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        sent.push_back({pinId, std::vector<uint8_t>(bytes, bytes + size), voice});
        return vexa::MP_OK;
    }
    int32_t reservedHostOp1() override { return vexa::MP_FAIL; }
    int32_t queryHandle(int32_t* out) override
    {
        *out = handle;
        return vexa::MP_OK;
    }
    int32_t postMessageToAudio(int32_t, int32_t, const void*) override { return vexa::MP_OK; }
    int32_t reservedHostOp2() override { return vexa::MP_OK; }
    int32_t locateResource(const char*, const char*, vexa::IString*) override { return vexa::MP_FAIL; }
    int32_t openResourceFile(const char*, vexa::IProtectedFile2**) override { return vexa::MP_FAIL; }
    int32_t resolveResource(const char*, const char*, vexa::IString*) override { return vexa::MP_FAIL; }
    int32_t reservedHostOp3() override { return vexa::MP_OK; }

    int32_t newFileDialog(int32_t, void**) override { return vexa::MP_FAIL; }
    int32_t obtainDrawingFactory(void** out) override
    {
        *out = static_cast<VexaDrawing_API::IMpFactory*>(&factory);
        return vexa::MP_OK;
    }
    int32_t markDirty(const MP1_RECT* rect) override
    {
        EXPECT_EQ(rect, nullptr);
        ++repaints;
        return vexa::MP_OK;
    }
    int32_t reservedHostOp() override { return vexa::MP_OK; }
    int32_t setCapture() override { return vexa::MP_OK; }
    int32_t getCapture(int32_t*) override { return vexa::MP_OK; }
    int32_t releaseCapture() override { return vexa::MP_OK; }
    int32_t newPopupMenu(const MP1_RECT*, void**) override { return vexa::MP_FAIL; }
    int32_t newTextEntry(const MP1_RECT*, void**) override { return vexa::MP_FAIL; }
    int32_t newOkCancelBox(int32_t, void**) override { return vexa::MP_FAIL; }

    vexa::IMpUnknown* asUnknown() { return static_cast<vexa::IMpUserInterfaceHost2*>(this); }
};
