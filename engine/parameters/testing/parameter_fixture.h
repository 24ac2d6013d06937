#pragma once
// A patch manager in a fake container with a fake audio master and runtime shell, whose
// DSP-to-controller queue keeps every byte written. Parameters are made and set up from XML text.

#include "engine/core/testing/fake_audio_master.h"
#include "engine/core/testing/fake_shell_dsp.h"
#include "engine/parameters/dsp_patch_manager.h"
#include "engine/parameters/dsp_patch_parameter_base.h"
#include "engine/parameters/testing/byte_streams.h"
#include "engine/parameters/testing/fake_parameter_container.h"
#include "engine/util/packed_xml.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ParameterFixture : public ::testing::Test
{
protected:
    ParameterFixture()
    {
        shell.guiQueue = &guiQueue;
        container.audioMaster = &master;
        container.patchManager = &manager;
        container.handle = 100;
    }

    // A parameter of `typeId` set up from the attributes and children of `xml`, a "Parameter" element.
    dsp_patch_parameter_base* Add(int32_t typeId, const std::string& xml)
    {
        TiXmlDocument document;
        document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
        const PackedXml packed(document);
        const PackedXmlElement* element = packed.RootElement();
        EXPECT_NE(element, nullptr) << xml;
        dsp_patch_parameter_base* parameter = manager.CreateParameterByTypeId(typeId);
        EXPECT_NE(parameter, nullptr);
        if (element != nullptr && parameter != nullptr)
            parameter->SetupFromXml(*element);
        return parameter;
    }

    // Lets `parameter` write its "ppc" message with `freeBytes` of room, the way the shell does.
    std::vector<uint8_t> WritePpc(dsp_patch_parameter_base& parameter, int32_t freeBytes)
    {
        guiQueue.bytes.clear();
        my_msg_que_output_stream stream(guiQueue);
        parameter.WriteMessage(stream, parameter.MessageSize(freeBytes));
        return guiQueue.bytes;
    }

    static float FloatOf(const PatchValue& value)
    {
        float f = 0;
        if (value.data && value.size == 4)
            std::memcpy(&f, value.data, 4);
        return f;
    }

    ByteQueue guiQueue;
    FakeShellDsp shell;
    FakeAudioMaster master{&shell};
    FakeParameterContainer container;
    DspPatchManager manager{&container};
};
