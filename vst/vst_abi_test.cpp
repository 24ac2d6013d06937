// Checks our VST3 layer against an independent C definition of the same binary interface: the
// interface ids, the sizes and field offsets of every record, and calls made through that
// definition's function tables reaching our implementations. The Windows build checks the
// COM-compatible form, which that definition selects on Windows as ours does.

#include "vst/audio_effect.h"
#include "vst/edit_controller_base.h"
#include "vst/factory.h"
#include "vst/host_application_base.h"
#include "vst/host_message.h"
#include "vst/host_process_data.h"
#include "vst/memory_stream.h"
#include "vst/midi_mapping.h"
#include "vst/plug_view.h"
#include "vst/run_loop.h"
#include "vst/units.h"

#include <travesty/audio_processor.h>
#include <travesty/bstream.h>
#include <travesty/component.h>
#include <travesty/edit_controller.h>
#include <travesty/events.h>
#include <travesty/factory.h>
#include <travesty/host.h>
#include <travesty/message.h>
#include <travesty/unit.h>
#include <travesty/view.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace
{
using namespace vst3;

// Compares 16 raw bytes, so two ids are equal only if they agree in memory, byte order included,
// not merely in their numeric words.
bool sameId(const char* ours, const v3_tuid theirs)
{
    return std::memcmp(ours, theirs, 16) == 0;
}

TEST(VstAbi, InterfaceIdsMatchTheIndependentDefinition)
{
    // An id the independent definition lacks, written with its id macro, which lays the four words
    // out in the platform's byte order on its own.
    static constexpr v3_tuid unitHandlerIid = V3_ID(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
    // name serves only to label a failure; ours and theirs are the two 16-byte ids that are
    // compared.
    struct Case
    {
        const char* name;
        const char* ours;
        const uint8_t* theirs;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, v3_funknown_iid},
        {"IPluginBase", IPluginBase::iid, v3_plugin_base_iid},
        {"IPluginFactory", IPluginFactory::iid, v3_plugin_factory_iid},
        {"IPluginFactory2", IPluginFactory2::iid, v3_plugin_factory_2_iid},
        {"IPluginFactory3", IPluginFactory3::iid, v3_plugin_factory_3_iid},
        {"IBStream", IBStream::iid, v3_bstream_iid},
        {"IComponent", IComponent::iid, v3_component_iid},
        {"IAudioProcessor", IAudioProcessor::iid, v3_audio_processor_iid},
        {"IParamValueQueue", IParamValueQueue::iid, v3_param_value_queue_iid},
        {"IParameterChanges", IParameterChanges::iid, v3_param_changes_iid},
        {"IEventList", IEventList::iid, v3_event_list_iid},
        {"IAttributeList", IAttributeList::iid, v3_attribute_list_iid},
        {"IMessage", IMessage::iid, v3_message_iid},
        {"IConnectionPoint", IConnectionPoint::iid, v3_connection_point_iid},
        {"IHostApplication", IHostApplication::iid, v3_host_application_iid},
        {"IEditController", IEditController::iid, v3_edit_controller_iid},
        {"IComponentHandler", IComponentHandler::iid, v3_component_handler_iid},
        {"IComponentHandler2", IComponentHandler2::iid, v3_component_handler2_iid},
        {"IMidiMapping", IMidiMapping::iid, v3_midi_mapping_iid},
        {"IUnitInfo", IUnitInfo::iid, v3_unit_information_iid},
        {"IPlugView", IPlugView::iid, v3_plugin_view_iid},
        {"IPlugFrame", IPlugFrame::iid, v3_plugin_frame_iid},
        {"IRunLoop", IRunLoop::iid, v3_run_loop_iid},
        {"IEventHandler", IEventHandler::iid, v3_event_handler_iid},
        {"ITimerHandler", ITimerHandler::iid, v3_timer_handler_iid},
        {"IUnitHandler", IUnitHandler::iid, unitHandlerIid},
    };
    for (const Case& c : cases)
    {
        // The name is streamed into the failure message, because the bytes alone would not say
        // which entry differed.
        EXPECT_TRUE(sameId(c.ours, c.theirs)) << c.name;
    }
}

// Checks by name only; a definition that agreed with ours on a wrong number would still pass here,
// which the next test covers.
TEST(VstAbi, ResultCodesMatchTheIndependentDefinition)
{
    EXPECT_EQ(kNoInterface, V3_NO_INTERFACE);
    EXPECT_EQ(kResultOk, V3_OK);
    EXPECT_EQ(kResultTrue, V3_TRUE);
    EXPECT_EQ(kResultFalse, V3_FALSE);
    EXPECT_EQ(kInvalidArgument, V3_INVALID_ARG);
    EXPECT_EQ(kNotImplemented, V3_NOT_IMPLEMENTED);
    EXPECT_EQ(kInternalError, V3_INTERNAL_ERR);
    EXPECT_EQ(kNotInitialized, V3_NOT_INITIALIZED);
    EXPECT_EQ(kOutOfMemory, V3_NOMEM);
}

// The values themselves, so that a definition that went wrong in the same way as ours is caught:
// the system's HRESULTs on Windows, small numbers on Linux.
TEST(VstAbi, ResultCodesHaveThePlatformsValues)
{
    // windows is held as uint32_t so the HRESULTs can be written as unsigned hex literals;
    // linuxValue holds the small signed numbers directly.
    struct Case
    {
        const char* name;
        tresult ours;
        uint32_t windows;
        int32_t linuxValue;
    };
    const Case cases[] = {
        {"kNoInterface", kNoInterface, 0x80004002u, -1},   {"kResultOk", kResultOk, 0, 0},
        {"kResultFalse", kResultFalse, 1, 1},              {"kInvalidArgument", kInvalidArgument, 0x80070057u, 2},
        {"kNotImplemented", kNotImplemented, 0x80004001u, 3}, {"kInternalError", kInternalError, 0x80004005u, 4},
        {"kNotInitialized", kNotInitialized, 0x8000FFFFu, 5}, {"kOutOfMemory", kOutOfMemory, 0x8007000Eu, 6},
    };
    for (const Case& c : cases)
    {
        // kComUidOrder picks the Windows column, so the flag that selects COM byte order for ids
        // also decides which result values are expected. The cast turns, for example, 0x80004002u
        // into -2147467262.
        EXPECT_EQ(c.ours, kComUidOrder ? static_cast<int32_t>(c.windows) : c.linuxValue) << c.name;
    }
}

// An id's bytes as hosts of each platform hold them, written out rather than taken from a macro:
// the COM order turns the first 32-bit field and the two 16-bit fields around.
TEST(VstAbi, InterfaceIdsHaveThePlatformsByteOrder)
{
    // The bytes of IPluginBase's id in the order they are written as text, listed by hand so no
    // conversion helper decides the expected result.
    const uint8_t linuxOrder[16] = {0x22, 0x88, 0x8D, 0xDB, 0x15, 0x6E, 0x45, 0xAE,
                                    0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
    // The same id in COM order: the first four bytes are reversed, then each of the next two byte
    // pairs, while the last eight stay as they are, e.g. 22 88 8D DB becomes DB 8D 88 22.
    const uint8_t comOrder[16] = {0xDB, 0x8D, 0x88, 0x22, 0x6E, 0x15, 0xAE, 0x45,
                                  0x83, 0x58, 0xB3, 0x48, 0x08, 0x19, 0x06, 0x25};
    // The stored iid must use the platform's own order, COM order where kComUidOrder is set and
    // text order elsewhere.
    EXPECT_EQ(std::memcmp(IPluginBase::iid.bytes, kComUidOrder ? comOrder : linuxOrder, 16), 0);
    // uidInTextOrder must give text order on every platform, whichever order the id is stored in.
    EXPECT_EQ(std::memcmp(uidInTextOrder(IPluginBase::iid).bytes, linuxOrder, 16), 0);
    // swapComFields is expected to produce COM order from text order unconditionally, not only on
    // Windows.
    EXPECT_EQ(std::memcmp(swapComFields(reinterpret_cast<const char8*>(linuxOrder)).bytes, comOrder, 16), 0);
    // uidFromTextOrder converts into the platform's order, so the result must equal the stored iid
    // whatever kComUidOrder is.
    EXPECT_TRUE(uidEqual(uidFromTextOrder(reinterpret_cast<const char8*>(linuxOrder)), IPluginBase::iid));
}

TEST(VstAbi, ConstantsMatchTheIndependentDefinition)
{
    EXPECT_EQ(kSpeakerM, V3_SPEAKER_M);
    // The stereo arrangement must be exactly the left and right speaker bits together; the other
    // side is cast to uint64 to match the width of our arrangements.
    EXPECT_EQ(SpeakerArr::kStereo, static_cast<uint64>(V3_SPEAKER_L | V3_SPEAKER_R));
    EXPECT_EQ(BusInfo::kDefaultActive, V3_DEFAULT_ACTIVE);
    EXPECT_EQ(ParameterInfo::kIsProgramChange, V3_PARAM_PROGRAM_CHANGE);
    EXPECT_EQ(ParameterInfo::kIsList, V3_PARAM_IS_LIST);
    EXPECT_EQ(kLatencyChanged, V3_RESTART_LATENCY_CHANGED);
    // Compared with a literal rather than with a constant of the other definition.
    EXPECT_EQ(PFactoryInfo::kUnicode, 0x10);
    EXPECT_EQ(ProcessContext::kCycleValid, V3_PROCESS_CTX_CYCLE_VALID);
    EXPECT_EQ(ProcessContext::kPlaying, V3_PROCESS_CTX_PLAYING);
    EXPECT_EQ(ProcessContext::kCycleActive, V3_PROCESS_CTX_CYCLE_ACTIVE);
    EXPECT_EQ(Event::kNoteExpressionValueEvent, V3_EVENT_NOTE_EXP_VALUE);
    EXPECT_EQ(Event::kLegacyMIDICCOutEvent, V3_EVENT_LEGACY_MIDI_CC_OUT);
    // EXPECT_STREQ compares the text, so the platform type strings must agree in content; where
    // they are stored does not matter.
    EXPECT_STREQ(kPlatformTypeX11EmbedWindowID, V3_VIEW_PLATFORM_TYPE_X11);
    EXPECT_STREQ(kPlatformTypeHWND, V3_VIEW_PLATFORM_TYPE_HWND);
    EXPECT_STREQ(kPlatformTypeNative, V3_VIEW_PLATFORM_TYPE_NATIVE);
}

// Streams the type's name into the failure message, so it is clear which record's size differs.
#define EXPECT_SAME_SIZE(ours, theirs) EXPECT_EQ(sizeof(ours), sizeof(theirs)) << #ours
// Streams the type and member names into the failure message; the member names differ between the
// two sides, so both are passed in.
#define EXPECT_SAME_OFFSET(ours, a, theirs, b)                                                               \
    EXPECT_EQ(offsetof(ours, a), offsetof(theirs, b)) << #ours "::" #a

TEST(VstAbi, FactoryRecordsHaveTheSameLayout)
{
    EXPECT_SAME_SIZE(PFactoryInfo, v3_factory_info);
    EXPECT_SAME_OFFSET(PFactoryInfo, url, v3_factory_info, url);
    EXPECT_SAME_OFFSET(PFactoryInfo, email, v3_factory_info, email);
    EXPECT_SAME_OFFSET(PFactoryInfo, flags, v3_factory_info, flags);

    EXPECT_SAME_SIZE(PClassInfo, v3_class_info);
    EXPECT_SAME_OFFSET(PClassInfo, cardinality, v3_class_info, cardinality);
    EXPECT_SAME_OFFSET(PClassInfo, category, v3_class_info, category);
    EXPECT_SAME_OFFSET(PClassInfo, name, v3_class_info, name);

    EXPECT_SAME_SIZE(PClassInfo2, v3_class_info_2);
    EXPECT_SAME_OFFSET(PClassInfo2, classFlags, v3_class_info_2, class_flags);
    EXPECT_SAME_OFFSET(PClassInfo2, subCategories, v3_class_info_2, sub_categories);
    EXPECT_SAME_OFFSET(PClassInfo2, vendor, v3_class_info_2, vendor);
    EXPECT_SAME_OFFSET(PClassInfo2, version, v3_class_info_2, version);
    EXPECT_SAME_OFFSET(PClassInfo2, sdkVersion, v3_class_info_2, sdk_version);

    // Our wide-string class info is laid against the other definition's third class info record.
    EXPECT_SAME_SIZE(PClassInfoW, v3_class_info_3);
    EXPECT_SAME_OFFSET(PClassInfoW, name, v3_class_info_3, name);
    EXPECT_SAME_OFFSET(PClassInfoW, classFlags, v3_class_info_3, class_flags);
    EXPECT_SAME_OFFSET(PClassInfoW, subCategories, v3_class_info_3, sub_categories);
    EXPECT_SAME_OFFSET(PClassInfoW, vendor, v3_class_info_3, vendor);
    EXPECT_SAME_OFFSET(PClassInfoW, version, v3_class_info_3, version);
    EXPECT_SAME_OFFSET(PClassInfoW, sdkVersion, v3_class_info_3, sdk_version);
}

TEST(VstAbi, ComponentAndProcessRecordsHaveTheSameLayout)
{
    EXPECT_SAME_SIZE(BusInfo, v3_bus_info);
    EXPECT_SAME_OFFSET(BusInfo, direction, v3_bus_info, direction);
    EXPECT_SAME_OFFSET(BusInfo, channelCount, v3_bus_info, channel_count);
    EXPECT_SAME_OFFSET(BusInfo, name, v3_bus_info, bus_name);
    EXPECT_SAME_OFFSET(BusInfo, busType, v3_bus_info, bus_type);
    EXPECT_SAME_OFFSET(BusInfo, flags, v3_bus_info, flags);
    // Only the size is compared for the routing record.
    EXPECT_SAME_SIZE(RoutingInfo, v3_routing_info);

    EXPECT_SAME_SIZE(ProcessSetup, v3_process_setup);
    EXPECT_SAME_OFFSET(ProcessSetup, maxSamplesPerBlock, v3_process_setup, max_block_size);
    EXPECT_SAME_OFFSET(ProcessSetup, sampleRate, v3_process_setup, sample_rate);

    EXPECT_SAME_SIZE(AudioBusBuffers, v3_audio_bus_buffers);
    EXPECT_SAME_OFFSET(AudioBusBuffers, silenceFlags, v3_audio_bus_buffers, channel_silence_bitset);
    EXPECT_SAME_OFFSET(AudioBusBuffers, channelBuffers32, v3_audio_bus_buffers, channel_buffers_32);

    // The sample count, the output bus count and every pointer member are checked; with the size
    // compared too, a field that moved would show up in one of these.
    EXPECT_SAME_SIZE(ProcessData, v3_process_data);
    EXPECT_SAME_OFFSET(ProcessData, numSamples, v3_process_data, nframes);
    EXPECT_SAME_OFFSET(ProcessData, numOutputs, v3_process_data, num_output_buses);
    EXPECT_SAME_OFFSET(ProcessData, inputs, v3_process_data, inputs);
    EXPECT_SAME_OFFSET(ProcessData, outputs, v3_process_data, outputs);
    EXPECT_SAME_OFFSET(ProcessData, inputParameterChanges, v3_process_data, input_params);
    EXPECT_SAME_OFFSET(ProcessData, outputParameterChanges, v3_process_data, output_params);
    EXPECT_SAME_OFFSET(ProcessData, inputEvents, v3_process_data, input_events);
    EXPECT_SAME_OFFSET(ProcessData, outputEvents, v3_process_data, output_events);
    EXPECT_SAME_OFFSET(ProcessData, processContext, v3_process_data, ctx);

    EXPECT_SAME_SIZE(ProcessContext, v3_process_context);
    EXPECT_SAME_OFFSET(ProcessContext, sampleRate, v3_process_context, sample_rate);
    EXPECT_SAME_OFFSET(ProcessContext, projectTimeSamples, v3_process_context, project_time_in_samples);
    EXPECT_SAME_OFFSET(ProcessContext, systemTime, v3_process_context, system_time_ns);
    // Our member name is continousTimeSamples, spelled that way, and it must be written as spelled
    // for offsetof to compile.
    EXPECT_SAME_OFFSET(ProcessContext, continousTimeSamples, v3_process_context, continuous_time_in_samples);
    EXPECT_SAME_OFFSET(ProcessContext, projectTimeMusic, v3_process_context, project_time_quarters);
    EXPECT_SAME_OFFSET(ProcessContext, barPositionMusic, v3_process_context, bar_position_quarters);
    EXPECT_SAME_OFFSET(ProcessContext, cycleStartMusic, v3_process_context, cycle_start_quarters);
    EXPECT_SAME_OFFSET(ProcessContext, cycleEndMusic, v3_process_context, cycle_end_quarters);
    EXPECT_SAME_OFFSET(ProcessContext, tempo, v3_process_context, bpm);
    EXPECT_SAME_OFFSET(ProcessContext, timeSigNumerator, v3_process_context, time_sig_numerator);
    EXPECT_SAME_OFFSET(ProcessContext, timeSigDenominator, v3_process_context, time_sig_denom);
    EXPECT_SAME_OFFSET(ProcessContext, chord, v3_process_context, chord);
    EXPECT_SAME_OFFSET(ProcessContext, smpteOffsetSubframes, v3_process_context, smpte_offset_subframes);
    EXPECT_SAME_OFFSET(ProcessContext, frameRate, v3_process_context, frame_rate);
    EXPECT_SAME_OFFSET(ProcessContext, samplesToNextClock, v3_process_context, samples_to_next_clock);
}

// No size comparison for Event itself, since the two definitions differ in size on purpose, as
// explained below.
TEST(VstAbi, EventRecordsHaveTheSameLayout)
{
    EXPECT_SAME_OFFSET(Event, sampleOffset, v3_event, sample_offset);
    EXPECT_SAME_OFFSET(Event, ppqPosition, v3_event, ppq_position);
    EXPECT_SAME_OFFSET(Event, flags, v3_event, flags);
    EXPECT_SAME_OFFSET(Event, type, v3_event, type);
    EXPECT_SAME_OFFSET(Event, noteOn, v3_event, note_on);

    EXPECT_SAME_SIZE(NoteOnEvent, v3_event_note_on);
    EXPECT_SAME_OFFSET(NoteOnEvent, pitch, v3_event_note_on, pitch);
    EXPECT_SAME_OFFSET(NoteOnEvent, velocity, v3_event_note_on, velocity);
    EXPECT_SAME_OFFSET(NoteOnEvent, noteId, v3_event_note_on, note_id);
    EXPECT_SAME_SIZE(NoteOffEvent, v3_event_note_off);
    EXPECT_SAME_OFFSET(NoteOffEvent, noteId, v3_event_note_off, note_id);
    EXPECT_SAME_OFFSET(NoteOffEvent, tuning, v3_event_note_off, tuning);
    EXPECT_SAME_SIZE(DataEvent, v3_event_data);
    EXPECT_SAME_OFFSET(DataEvent, bytes, v3_event_data, bytes);
    EXPECT_SAME_SIZE(PolyPressureEvent, v3_event_poly_pressure);
    EXPECT_SAME_SIZE(NoteExpressionValueEvent, v3_event_note_expression_value);
    EXPECT_SAME_OFFSET(NoteExpressionValueEvent, value, v3_event_note_expression_value, value);
    EXPECT_SAME_SIZE(ChordEvent, v3_event_chord);
    EXPECT_SAME_SIZE(ScaleEvent, v3_event_scale);
    EXPECT_SAME_SIZE(LegacyMIDICCOutEvent, v3_event_legacy_midi_cc_out);

    // The text event of the public interface starts with its type id, which the independent
    // definition leaves out; that member makes the union, and so every Event, 8 bytes longer.
    // Hosts copy whole Events, so ours keeps the public size.
    EXPECT_EQ(offsetof(NoteExpressionTextEvent, text), 16u);
    // Checked against a literal, because the other definition's event record is shorter by the
    // member described above and comparing the two sizes would fail.
    EXPECT_EQ(sizeof(Event), 48u);
}

TEST(VstAbi, ControllerRecordsHaveTheSameLayout)
{
    EXPECT_SAME_SIZE(ParameterInfo, v3_param_info);
    EXPECT_SAME_OFFSET(ParameterInfo, title, v3_param_info, title);
    EXPECT_SAME_OFFSET(ParameterInfo, shortTitle, v3_param_info, short_title);
    EXPECT_SAME_OFFSET(ParameterInfo, units, v3_param_info, units);
    EXPECT_SAME_OFFSET(ParameterInfo, stepCount, v3_param_info, step_count);
    // The other definition spells this field default_normalised_value; the offsets must still
    // agree.
    EXPECT_SAME_OFFSET(ParameterInfo, defaultNormalizedValue, v3_param_info, default_normalised_value);
    EXPECT_SAME_OFFSET(ParameterInfo, unitId, v3_param_info, unit_id);
    EXPECT_SAME_OFFSET(ParameterInfo, flags, v3_param_info, flags);

    EXPECT_SAME_SIZE(UnitInfo, v3_unit_info);
    EXPECT_SAME_OFFSET(UnitInfo, name, v3_unit_info, name);
    EXPECT_SAME_OFFSET(UnitInfo, programListId, v3_unit_info, program_list_id);
    EXPECT_SAME_SIZE(ProgramListInfo, v3_program_list_info);
    // Both definitions use the same member name here.
    EXPECT_SAME_OFFSET(ProgramListInfo, programCount, v3_program_list_info, programCount);

    EXPECT_SAME_SIZE(ViewRect, v3_view_rect);
    // Size plus the offset of the third of four fields; together these rule out any shift before
    // the last field.
    EXPECT_SAME_OFFSET(ViewRect, bottom, v3_view_rect, bottom);
}

// The independent definition's function tables for the interfaces it gives no C++ variant.
struct BStreamTable : v3_funknown
{
    // Deriving from v3_funknown puts the three query, addref and release slots first and the
    // stream slots right after them, the layout a table pointer is expected to point at.
    v3_bstream stream;
};
struct ComponentHandlerTable : v3_funknown
{
    // Same layout as above: the three unknown slots, then the component handler's slots.
    v3_component_handler handler;
};
struct ComponentHandler2Table : v3_funknown
{
    // The three unknown slots, then the second component handler's slots.
    v3_component_handler2 handler2;
};
// The independent definition has no unit handler: its table as that definition would write it.
struct UnitHandlerTable : v3_funknown
{
    // The two unit handler slots in declaration order, each taking the object pointer first, as
    // every slot of that definition does.
    v3_result(V3_API* notify_unit_selection)(void* self, int32_t unit_id);
    v3_result(V3_API* notify_program_list_change)(void* self, int32_t list_id, int32_t program_idx);
};

// Reads the object's first pointer-sized word as the address of its function table. obj must
// therefore be an interface pointer obtained by static_cast to that interface, not the address of
// the whole object, which under multiple inheritance can differ.
template <class Table> Table* table(void* obj)
{
    return *static_cast<Table**>(obj);
}

TEST(VstAbi, StreamCallsThroughTheIndependentTableReachOurStream)
{
    // The final unref is expected to return 0, so the object is created holding exactly one
    // reference, and no other count is left behind by the calls in between.
    auto* stream = new MemoryStream;
    // The cast to IBStream* first makes obj the IBStream sub-object, whose first word is the table
    // this definition expects.
    void* obj = static_cast<IBStream*>(stream);
    auto* t = table<BStreamTable>(obj);

    char text[] = "state";
    int32_t written = 0;
    EXPECT_EQ(t->stream.write(obj, text, 5, &written), V3_OK);
    EXPECT_EQ(written, 5);
    int64_t pos = -1;
    // Absolute seek to byte 1 of the five written; pos receives the new position.
    EXPECT_EQ(t->stream.seek(obj, 1, V3_SEEK_SET, &pos), V3_OK);
    EXPECT_EQ(pos, 1);
    char back[8] = {};
    int32_t read = 0;
    // Eight bytes are requested, but from position 1 of a five-byte stream only 5 - 1 = 4 remain,
    // so read reports 4 and back holds "tate", ended by its zero-filled remainder.
    EXPECT_EQ(t->stream.read(obj, back, 8, &read), V3_OK);
    EXPECT_EQ(read, 4);
    EXPECT_STREQ(back, "tate");
    // Position 1 plus the 4 bytes read gives 5, the end of the data.
    EXPECT_EQ(t->stream.tell(obj, &pos), V3_OK);
    EXPECT_EQ(pos, 5);
    // Returning 0 shows no other call above took a reference that was not given back.
    EXPECT_EQ(t->unref(obj), 0u);
}

TEST(VstAbi, HostMessageCallsThroughTheIndependentTableReachOurObjects)
{
    // The name given here is what get_name reports below; only its first character is checked.
    auto* host = new HostApplication(u"Test host");
    void* hostObj = static_cast<IHostApplication*>(host);
    auto* hostTable = table<v3_host_application_cpp>(hostObj);

    // A 128-unit UTF-16 buffer, the size of the interface's 128-character string type, zeroed so a
    // short name stays terminated.
    int16_t name[128] = {};
    EXPECT_EQ(hostTable->app.get_name(hostObj, name), V3_OK);
    EXPECT_EQ(name[0], 'T');

    // V3_ID_COPY makes a local, writable copy of the id, which is passed both as the class id and
    // as the interface id to create_instance.
    v3_tuid cid = V3_ID_COPY(v3_message_iid);
    void* msgObj = nullptr;
    // ASSERT rather than EXPECT because every later step dereferences msgObj.
    ASSERT_EQ(hostTable->app.create_instance(hostObj, cid, cid, &msgObj), V3_OK);
    auto* msgTable = table<v3_message_cpp>(msgObj);
    msgTable->msg.set_message_id(msgObj, "BinaryMessage");
    EXPECT_STREQ(msgTable->msg.get_message_id(msgObj), "BinaryMessage");

    // The attribute list pointer is itself an interface pointer, so its first word is the list's
    // table and table() can read it directly.
    v3_attribute_list** attrs = msgTable->msg.get_attributes(msgObj);
    void* attrObj = attrs;
    auto* attrTable = table<v3_attribute_list_cpp>(attrObj);
    const unsigned char bytes[] = {1, 2, 3};
    EXPECT_EQ(attrTable->attrlist.set_binary(attrObj, "MyData", bytes, 3), V3_OK);
    const void* data = nullptr;
    uint32_t size = 0;
    // get_binary hands back a pointer and a size; the test reads the third byte through that
    // pointer.
    EXPECT_EQ(attrTable->attrlist.get_binary(attrObj, "MyData", &data, &size), V3_OK);
    ASSERT_EQ(size, 3u);
    EXPECT_EQ(static_cast<const unsigned char*>(data)[2], 3);
    EXPECT_EQ(attrTable->attrlist.set_int(attrObj, "n", -7), V3_OK);
    int64_t n = 0;
    EXPECT_EQ(attrTable->attrlist.get_int(attrObj, "n", &n), V3_OK);
    EXPECT_EQ(n, -7);

    // The same message seen through our own interface.
    auto* msg = static_cast<IMessage*>(msgObj);
    const void* ourData = nullptr;
    uint32 ourSize = 0;
    // A value stored through the C table must be visible through our C++ interface; the two are
    // the same object.
    EXPECT_EQ(msg->getAttributes()->getBinary("MyData", ourData, ourSize), kResultOk);
    EXPECT_EQ(ourSize, 3u);

    // Both reach 0, so create_instance handed the caller the message's only reference, and
    // creating it left the host's count unchanged.
    EXPECT_EQ(msgTable->unref(msgObj), 0u);
    EXPECT_EQ(hostTable->unref(hostObj), 0u);
}

TEST(VstAbi, ParameterAndEventCallsThroughTheIndependentTableReachOurLists)
{
    auto* changes = new ParameterChanges(4, 4);
    void* obj = static_cast<IParameterChanges*>(changes);
    auto* t = table<v3_param_changes_cpp>(obj);
    v3_param_id id = 7;
    int32_t index = -1;
    // The id is passed by pointer, as this definition declares it; index receives the queue's
    // position, 0 for the first parameter added.
    v3_param_value_queue** queue = t->changes.add_param_data(obj, &id, &index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    void* qObj = queue;
    auto* qt = table<v3_param_value_queue_cpp>(qObj);
    int32_t pointIndex = -1;
    // The points are added out of order, offset 20 before offset 10.
    EXPECT_EQ(qt->queue.add_point(qObj, 20, 0.5, &pointIndex), V3_OK);
    EXPECT_EQ(qt->queue.add_point(qObj, 10, 0.25, &pointIndex), V3_OK);
    // The later point at offset 10 gets index 0, so the queue keeps its points sorted by sample
    // offset; index 1 then holds offset 20 with value 0.5.
    EXPECT_EQ(pointIndex, 0);
    EXPECT_EQ(qt->queue.get_param_id(qObj), 7u);
    EXPECT_EQ(qt->queue.get_point_count(qObj), 2);
    int32_t offset = 0;
    double value = 0;
    EXPECT_EQ(qt->queue.get_point(qObj, 1, &offset, &value), V3_OK);
    EXPECT_EQ(offset, 20);
    EXPECT_EQ(value, 0.5);
    // One parameter id was added, so the count is 1 no matter how many points its queue holds.
    EXPECT_EQ(t->changes.get_param_count(obj), 1);
    EXPECT_EQ(t->unref(obj), 0u);

    auto* events = new EventList(2);
    void* eObj = static_cast<IEventList*>(events);
    auto* et = table<v3_event_list_cpp>(eObj);
    // Value-initialised so every field not set below is zero; the fields are then filled in
    // through the other definition's names.
    v3_event e{};
    e.type = V3_EVENT_NOTE_ON;
    e.sample_offset = 3;
    e.note_on.pitch = 60;
    e.note_on.velocity = 1.0f;
    EXPECT_EQ(et->list.add_event(eObj, &e), V3_OK);
    Event ours{};
    // The event is read back through our own interface, which checks that the C layout and our
    // union agree field by field for a note-on.
    EXPECT_EQ(events->getEvent(0, ours), kResultOk);
    EXPECT_EQ(ours.sampleOffset, 3);
    EXPECT_EQ(ours.noteOn.pitch, 60);
    EXPECT_EQ(ours.noteOn.velocity, 1.0f);
    EXPECT_EQ(et->list.get_event_count(eObj), 1u);
    EXPECT_EQ(et->unref(eObj), 0u);
}

// An effect with a stereo audio input, a mono audio output and one event input. Its process writes
// the sum of the two input channels into the single output channel.
class TwoBusEffect : public AudioEffect
{
public:
    tresult initialize(FUnknown* context) override
    {
        // The base initialize runs before the buses are added, and its result is what the method
        // returns.
        const tresult r = AudioEffect::initialize(context);
        addAudioInput(u"In", SpeakerArr::kStereo);
        addAudioOutput(u"Out", SpeakerArr::kMono);
        addEventInput(u"Events", 1);
        return r;
    }
    tresult process(ProcessData& data) override
    {
        lastSamples = data.numSamples;
        // The loop relies on the bus layout set up in initialize and does not check channel counts
        // or buffer pointers.
        for (int32 i = 0; i < data.numSamples; ++i)
        {
            data.outputs[0].channelBuffers32[0][i] =
                data.inputs[0].channelBuffers32[0][i] + data.inputs[0].channelBuffers32[1][i];
        }
        return kResultOk;
    }
    // -1 until process runs, so a call that never arrived is told apart from a block of zero
    // samples.
    int32 lastSamples = -1;
};

TEST(VstAbi, ComponentCallsThroughTheIndependentTablesReachOurAudioEffect)
{
    auto* effect = new TwoBusEffect;
    void* unknown = static_cast<IComponent*>(effect);

    void* compObj = nullptr;
    // The first query goes through the unknown slots shared by every table, starting from the
    // IComponent pointer.
    ASSERT_EQ(table<v3_funknown>(unknown)->query_interface(unknown, v3_component_iid, &compObj), V3_OK);
    auto* ct = table<v3_component_cpp>(compObj);
    EXPECT_EQ(ct->base.initialize(compObj, nullptr), V3_OK);
    // One audio input and one event input were added in initialize; both must be counted through
    // the C table.
    EXPECT_EQ(ct->comp.get_bus_count(compObj, V3_AUDIO, V3_INPUT), 1);
    EXPECT_EQ(ct->comp.get_bus_count(compObj, V3_EVENT, V3_INPUT), 1);
    v3_bus_info info{};
    EXPECT_EQ(ct->comp.get_bus_info(compObj, V3_AUDIO, V3_INPUT, 0, &info), V3_OK);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_EQ(info.bus_name[0], 'I');
    // The flags carry only the default-active bit for an audio bus added this way.
    EXPECT_EQ(info.flags, static_cast<uint32_t>(V3_DEFAULT_ACTIVE));
    // Index 1 is past the only audio input, so the call is rejected with an invalid argument.
    EXPECT_EQ(ct->comp.get_bus_info(compObj, V3_AUDIO, V3_INPUT, 1, &info), V3_INVALID_ARG);
    EXPECT_EQ(ct->comp.activate_bus(compObj, V3_AUDIO, V3_OUTPUT, 0, true), V3_OK);
    EXPECT_EQ(ct->comp.set_active(compObj, true), V3_OK);

    void* procObj = nullptr;
    ASSERT_EQ(ct->query_interface(compObj, v3_audio_processor_iid, &procObj), V3_OK);
    auto* pt = table<v3_audio_processor_cpp>(procObj);
    // Aggregate order follows v3_process_setup: offline mode, 32-bit samples, a maximum block of
    // 64 frames, 48 kHz.
    v3_process_setup setup{V3_OFFLINE, V3_SAMPLE_32, 64, 48000.0};
    EXPECT_EQ(pt->proc.setup_processing(procObj, &setup), V3_OK);
    EXPECT_EQ(effect->processSetup().sampleRate, 48000.0);
    // Only 32-bit samples are supported, so asking about 64-bit gives false rather than an error.
    EXPECT_EQ(pt->proc.can_process_sample_size(procObj, V3_SAMPLE_64), V3_FALSE);
    v3_speaker_arrangement arr = 0;
    EXPECT_EQ(pt->proc.get_bus_arrangement(procObj, V3_OUTPUT, 0, &arr), V3_OK);
    // The mono output added in initialize is reported as the single mono speaker bit.
    EXPECT_EQ(arr, static_cast<uint64_t>(V3_SPEAKER_M));

    // Two frames per channel; the expected outputs are left plus right, 1 + 10 = 11 and 2 + 20 =
    // 22.
    float left[2] = {1, 2}, right[2] = {10, 20}, out[2] = {};
    float* ins[2] = {left, right};
    float* outs[1] = {out};
    v3_audio_bus_buffers inBus{};
    inBus.num_channels = 2;
    inBus.channel_buffers_32 = ins;
    v3_audio_bus_buffers outBus{};
    outBus.num_channels = 1;
    outBus.channel_buffers_32 = outs;
    v3_process_data data{};
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = 2;
    data.num_input_buses = 1;
    data.num_output_buses = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    // process receives the frame count and the two buses as set in data; the context, events and
    // parameter changes are left null.
    EXPECT_EQ(pt->proc.process(procObj, &data), V3_OK);
    EXPECT_EQ(effect->lastSamples, 2);
    EXPECT_EQ(out[0], 11.0f);
    EXPECT_EQ(out[1], 22.0f);

    void* cpObj = nullptr;
    ASSERT_EQ(pt->query_interface(procObj, v3_connection_point_iid, &cpObj), V3_OK);
    // notify rejects a null message with an invalid argument.
    EXPECT_EQ(table<v3_connection_point_cpp>(cpObj)->point.notify(cpObj, nullptr), V3_INVALID_ARG);

    EXPECT_EQ(ct->base.terminate(compObj), V3_OK);
    // After terminate the input bus count is 0, so terminate drops the buses added in initialize.
    EXPECT_EQ(ct->comp.get_bus_count(compObj, V3_AUDIO, V3_INPUT), 0);
    // Each query_interface added a reference, so each interface pointer is released before the
    // final unref is expected to reach 0.
    table<v3_funknown>(cpObj)->unref(cpObj);
    pt->unref(procObj);
    ct->unref(compObj);
    EXPECT_EQ(table<v3_funknown>(unknown)->unref(unknown), 0u);
}

// A controller with one parameter, id 3, running from -60 to 12 with default 0 and unit text "dB".
class OneParameterController : public EditController
{
public:
    tresult initialize(FUnknown* context) override
    {
        const tresult r = EditController::initialize(context);
        // The base initialize runs first, then the parameter is added; the base result is
        // returned.
        addParameter(3, u"Gain", -60.0, 12.0, 0.0, u"dB");
        return r;
    }
};

TEST(VstAbi, ControllerCallsThroughTheIndependentTableReachOurEditController)
{
    auto* controller = new OneParameterController;
    void* unknown = static_cast<IEditController*>(controller);
    void* obj = nullptr;
    ASSERT_EQ(table<v3_funknown>(unknown)->query_interface(unknown, v3_edit_controller_iid, &obj), V3_OK);
    auto* t = table<v3_edit_controller_cpp>(obj);
    EXPECT_EQ(t->base.initialize(obj, nullptr), V3_OK);
    EXPECT_EQ(t->ctrl.get_parameter_count(obj), 1);
    v3_param_info info{};
    EXPECT_EQ(t->ctrl.get_parameter_info(obj, 0, &info), V3_OK);
    EXPECT_EQ(info.param_id, 3u);
    EXPECT_EQ(info.units[0], 'd');
    // The default normalises linearly over the range: (0 - (-60)) / (12 - (-60)) = 60/72.
    EXPECT_DOUBLE_EQ(info.default_normalised_value, 60.0 / 72.0);
    EXPECT_EQ(t->ctrl.set_parameter_normalised(obj, 3, 1.0), V3_OK);
    EXPECT_EQ(t->ctrl.get_parameter_normalised(obj, 3), 1.0);
    // Linear in the other direction: -60 + 0.5 * 72 = -24.
    EXPECT_DOUBLE_EQ(t->ctrl.normalised_parameter_to_plain(obj, 3, 0.5), -24.0);
    int16_t text[128] = {};
    EXPECT_EQ(t->ctrl.get_parameter_string_for_value(obj, 3, 1.0, text), V3_OK);
    // The int16_t buffer is read as char16_t, the same 16-bit units, so it can be compared with a
    // UTF-16 literal.
    std::u16string shown(reinterpret_cast<const char16_t*>(text));
    // The plain value of 1.0 is 12, shown with two decimals.
    EXPECT_EQ(shown, u"12.00");
    EXPECT_EQ(t->base.terminate(obj), V3_OK);
    t->unref(obj);
    EXPECT_EQ(table<v3_funknown>(unknown)->unref(unknown), 0u);
}

// Interfaces our layer only declares: each slot of a recording implementation notes its number,
// and every slot of the independent tables must reach the operation of the same name.
struct Recorder : RefCounted
{
    int last = -1;
    tresult note(int slot)
    {
        last = slot;
        return kResultOk;
    }
};

// The unknown part shared by the stubs. queryInterface answers only for the one interface named I,
// and the reference counts come from RefCounted.
#define RECORDER_UNKNOWN(I)                                                                                  \
    tresult queryInterface(const TUID iid, void** obj) override                                              \
    {                                                                                                        \
        return findInterface<I>(this, iid, obj) ? kResultOk : kNoInterface;                                  \
    }                                                                                                        \
    uint32 addRef() override                                                                                 \
    {                                                                                                        \
        return addRefCount();                                                                                \
    }                                                                                                        \
    uint32 release() override                                                                                \
    {                                                                                                        \
        return releaseCount();                                                                               \
    }

struct HandlerRecorder : Recorder, IComponentHandler
{
    RECORDER_UNKNOWN(IComponentHandler)
    tresult beginEdit(ParamID) override { return note(0); }
    // Slot numbers follow the order of declaration, so a call reaching the wrong operation shows
    // up as the wrong value in last.
    tresult performEdit(ParamID, ParamValue) override { return note(1); }
    tresult endEdit(ParamID) override { return note(2); }
    tresult restartComponent(int32) override { return note(3); }
};

struct Handler2Recorder : Recorder, IComponentHandler2
{
    RECORDER_UNKNOWN(IComponentHandler2)
    tresult setDirty(TBool) override { return note(0); }
    tresult requestOpenEditor(FIDString) override { return note(1); }
    tresult startGroupEdit() override { return note(2); }
    tresult finishGroupEdit() override { return note(3); }
};

struct MidiMappingRecorder : Recorder, IMidiMapping
{
    RECORDER_UNKNOWN(IMidiMapping)
    tresult getMidiControllerAssignment(int32 bus, int16 channel, CtrlNumber number, ParamID& id) override
    {
        // The bus, channel and controller number are packed into the id so the test can see they
        // arrived in the right parameters: bus 1, channel 2, number 129 gives 10000 + 2000 + 129 =
        // 12129.
        id = static_cast<ParamID>(bus * 10000 + channel * 1000 + number);
        return note(0);
    }
};

struct UnitInfoRecorder : Recorder, IUnitInfo
{
    RECORDER_UNKNOWN(IUnitInfo)
    int32 getUnitCount() override { return note(0), 100; }
    tresult getUnitInfo(int32, UnitInfo&) override { return note(1); }
    int32 getProgramListCount() override { return note(2), 102; }
    tresult getProgramListInfo(int32, ProgramListInfo&) override { return note(3); }
    tresult getProgramName(ProgramListID, int32, String128) override { return note(4); }
    tresult getProgramInfo(ProgramListID, int32, CString, String128) override { return note(5); }
    tresult hasProgramPitchNames(ProgramListID, int32) override { return note(6); }
    tresult getProgramPitchName(ProgramListID, int32, int16, String128) override { return note(7); }
    // 108 is the value checked in the slot test, which shows the call reached this method.
    UnitID getSelectedUnit() override { return note(8), 108; }
    tresult selectUnit(UnitID) override { return note(9); }
    tresult getUnitByBus(MediaType, BusDirection, int32, int32, UnitID&) override { return note(10); }
    tresult setUnitProgramData(int32, int32, IBStream*) override { return note(11); }
};

struct UnitHandlerRecorder : Recorder, IUnitHandler
{
    RECORDER_UNKNOWN(IUnitHandler)
    tresult notifyUnitSelection(UnitID) override { return note(0); }
    tresult notifyProgramListChange(ProgramListID, int32) override { return note(1); }
};

struct ViewRecorder : Recorder, IPlugView
{
    RECORDER_UNKNOWN(IPlugView)
    tresult isPlatformTypeSupported(FIDString) override { return note(0); }
    tresult attached(void*, FIDString) override { return note(1); }
    tresult removed() override { return note(2); }
    tresult onWheel(float) override { return note(3); }
    tresult onKeyDown(char16, int16, int16) override { return note(4); }
    tresult onKeyUp(char16, int16, int16) override { return note(5); }
    tresult getSize(ViewRect*) override { return note(6); }
    tresult onSize(ViewRect*) override { return note(7); }
    tresult onFocus(TBool) override { return note(8); }
    tresult setFrame(IPlugFrame*) override { return note(9); }
    tresult canResize() override { return note(10); }
    tresult checkSizeConstraint(ViewRect*) override { return note(11); }
};

struct FrameRecorder : Recorder, IPlugFrame
{
    RECORDER_UNKNOWN(IPlugFrame)
    tresult resizeView(IPlugView*, ViewRect*) override { return note(0); }
};

struct RunLoopRecorder : Recorder, IRunLoop
{
    RECORDER_UNKNOWN(IRunLoop)
    tresult registerEventHandler(IEventHandler*, FileDescriptor) override { return note(0); }
    tresult unregisterEventHandler(IEventHandler*) override { return note(1); }
    tresult registerTimer(ITimerHandler*, TimerInterval) override { return note(2); }
    tresult unregisterTimer(ITimerHandler*) override { return note(3); }
};

struct EventHandlerRecorder : Recorder, IEventHandler
{
    RECORDER_UNKNOWN(IEventHandler)
    void onFDIsSet(FileDescriptor) override { note(0); }
};

struct TimerRecorder : Recorder, ITimerHandler
{
    RECORDER_UNKNOWN(ITimerHandler)
    void onTimer() override { note(0); }
};

TEST(VstAbi, EverySlotOfTheDeclaredInterfacesReachesTheOperationOfTheSameName)
{
    {
        HandlerRecorder r;
        void* o = static_cast<IComponentHandler*>(&r);
        // This interface has no ready-made C++ table in the other definition, so the local mirror
        // declared above is used.
        auto* t = table<ComponentHandlerTable>(o);
        t->handler.begin_edit(o, 1);
        EXPECT_EQ(r.last, 0);
        t->handler.perform_edit(o, 1, 0.5);
        EXPECT_EQ(r.last, 1);
        t->handler.end_edit(o, 1);
        EXPECT_EQ(r.last, 2);
        t->handler.restart_component(o, V3_RESTART_LATENCY_CHANGED);
        EXPECT_EQ(r.last, 3);
    }
    {
        Handler2Recorder r;
        void* o = static_cast<IComponentHandler2*>(&r);
        auto* t = table<ComponentHandler2Table>(o);
        t->handler2.set_dirty(o, 1);
        EXPECT_EQ(r.last, 0);
        t->handler2.request_open_editor(o, "editor");
        EXPECT_EQ(r.last, 1);
        t->handler2.start_group_edit(o);
        EXPECT_EQ(r.last, 2);
        t->handler2.finish_group_edit(o);
        EXPECT_EQ(r.last, 3);
    }
    {
        MidiMappingRecorder r;
        void* o = static_cast<IMidiMapping*>(&r);
        v3_param_id id = 0;
        EXPECT_EQ(table<v3_midi_mapping_cpp>(o)->map.get_midi_controller_assignment(o, 1, 2, 129, &id),
                  V3_OK);
        // 12129 confirms that bus 1, channel 2 and controller 129 each arrived in their own
        // parameter.
        EXPECT_EQ(id, 12129u);
    }
    {
        UnitInfoRecorder r;
        void* o = static_cast<IUnitInfo*>(&r);
        auto& u = table<v3_unit_information_cpp>(o)->unit;
        v3_unit_info unit{};
        v3_program_list_info list{};
        int16_t name[128];
        int32_t unitId = 0;
        // Slots 0, 2 and 8 are confirmed through their return values (100, 102, 108); the others
        // through last.
        EXPECT_EQ(u.get_unit_count(o), 100);
        u.get_unit_info(o, 0, &unit);
        EXPECT_EQ(r.last, 1);
        EXPECT_EQ(u.get_program_list_count(o), 102);
        u.get_program_list_info(o, 0, &list);
        EXPECT_EQ(r.last, 3);
        u.get_program_name(o, 0, 0, name);
        EXPECT_EQ(r.last, 4);
        u.get_program_info(o, 0, 0, "a", name);
        EXPECT_EQ(r.last, 5);
        u.has_program_pitch_names(o, 0, 0);
        EXPECT_EQ(r.last, 6);
        u.get_program_pitch_name(o, 0, 0, 60, name);
        EXPECT_EQ(r.last, 7);
        EXPECT_EQ(u.get_selected_unit(o), 108);
        u.select_unit(o, 0);
        EXPECT_EQ(r.last, 9);
        u.get_unit_by_bus(o, V3_AUDIO, V3_INPUT, 0, 0, &unitId);
        EXPECT_EQ(r.last, 10);
        u.set_unit_program_data(o, 0, 0, nullptr);
        EXPECT_EQ(r.last, 11);
    }
    {
        UnitHandlerRecorder r;
        void* o = static_cast<IUnitHandler*>(&r);
        // UnitHandlerTable is the table written out in this file, since the other definition has
        // none for this interface.
        auto* t = table<UnitHandlerTable>(o);
        t->notify_unit_selection(o, 0);
        EXPECT_EQ(r.last, 0);
        t->notify_program_list_change(o, 0, -1);
        EXPECT_EQ(r.last, 1);
    }
    {
        ViewRecorder r;
        void* o = static_cast<IPlugView*>(&r);
        auto& v = table<v3_plugin_view_cpp>(o)->view;
        v3_view_rect rect{};
        v.is_platform_type_supported(o, V3_VIEW_PLATFORM_TYPE_X11);
        EXPECT_EQ(r.last, 0);
        v.attached(o, nullptr, V3_VIEW_PLATFORM_TYPE_X11);
        EXPECT_EQ(r.last, 1);
        v.removed(o);
        EXPECT_EQ(r.last, 2);
        v.on_wheel(o, 1.0f);
        EXPECT_EQ(r.last, 3);
        v.on_key_down(o, 'a', 0, 0);
        EXPECT_EQ(r.last, 4);
        v.on_key_up(o, 'a', 0, 0);
        EXPECT_EQ(r.last, 5);
        v.get_size(o, &rect);
        EXPECT_EQ(r.last, 6);
        v.on_size(o, &rect);
        EXPECT_EQ(r.last, 7);
        v.on_focus(o, 1);
        EXPECT_EQ(r.last, 8);
        v.set_frame(o, nullptr);
        EXPECT_EQ(r.last, 9);
        v.can_resize(o);
        EXPECT_EQ(r.last, 10);
        v.check_size_constraint(o, &rect);
        EXPECT_EQ(r.last, 11);
    }
    {
        FrameRecorder r;
        void* o = static_cast<IPlugFrame*>(&r);
        table<v3_plugin_frame_cpp>(o)->frame.resize_view(o, nullptr, nullptr);
        EXPECT_EQ(r.last, 0);
    }
    {
        RunLoopRecorder r;
        void* o = static_cast<IRunLoop*>(&r);
        auto& l = table<v3_run_loop_cpp>(o)->loop;
        // Null handlers are enough here because the stub ignores its arguments and only records
        // the slot.
        l.register_event_handler(o, nullptr, 3);
        EXPECT_EQ(r.last, 0);
        l.unregister_event_handler(o, nullptr);
        EXPECT_EQ(r.last, 1);
        l.register_timer(o, nullptr, 35);
        EXPECT_EQ(r.last, 2);
        l.unregister_timer(o, nullptr);
        EXPECT_EQ(r.last, 3);
    }
    {
        EventHandlerRecorder e;
        void* o = static_cast<IEventHandler*>(&e);
        // The event handler and the timer return void, so only last shows that each call arrived.
        table<v3_event_handler_cpp>(o)->handler.on_fd_is_set(o, 3);
        EXPECT_EQ(e.last, 0);
        TimerRecorder t;
        void* to = static_cast<ITimerHandler*>(&t);
        table<v3_timer_handler_cpp>(to)->timer.on_timer(to);
        EXPECT_EQ(t.last, 0);
    }
}

} // namespace
