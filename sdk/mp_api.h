#pragma once
// The module SDK's binary interface: what the runtime and module packs call of each other.
//
// Binary rules. The runtime and every module pack carry their own copy of the SDK and are built
// apart, so everything in this header (and in mp_gui_api.h and drawing_api.h) is a fixed contract:
// - Interfaces hold pure virtual operations only, in exactly the listed order (the three counting
//   operations of IMpUnknown first where an interface derives from it), with single inheritance,
//   no virtual destructor (a protected non-virtual one instead), no overloaded names, no data.
// - Arguments are fixed-width integers (int32_t, never long), float and bool only where listed,
//   char16_t for wide (UTF-16) text, char for UTF-8 text, pointers; records pass by pointer, except
//   the small point and size records of the drawing layer, which pass and return by value.
// - Interface ids are 16-byte {u32, u16, u16, u8[8]} records compared field by field.
// - Records have fixed sizes and offsets, checked by static assertions beside them.
// - Enumerated values are plain int32_t constants defined here, never C++ enum types in signatures.
// - No exception crosses an interface; each side frees only what it allocated (objects handed over
//   free themselves through release).
// - A pack exports only `extern "C" MP_GetFactory`; everything else is hidden, and packs are opened
//   with RTLD_LOCAL, so two copies of the SDK never bind to each other.

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vexa
{

// 128-bit interface id: in memory the 32-bit and 16-bit fields little-endian, then eight bytes.
struct MpGuid
{
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(MpGuid) == 16 && offsetof(MpGuid, data2) == 4 && offsetof(MpGuid, data3) == 6 &&
              offsetof(MpGuid, data4) == 8);

// Ids are equal when every field is equal.
constexpr bool operator==(const MpGuid& a, const MpGuid& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// Result codes of every operation.
inline constexpr int32_t MP_OK = 0;
inline constexpr int32_t MP_FAIL = -1;      // unrecognised pin, refused message, file not opened ...
inline constexpr int32_t MP_NOSUPPORT = -2; // no such interface, unknown (subtype, id), not an IString
inline constexpr int32_t MP_CANCEL = -3;    // a dialog, menu or text entry was cancelled

// Factory subtypes: the second key of a module type beside its wide module id.
inline constexpr int32_t MP_SUBTYPE_DSP = 0;
inline constexpr int32_t MP_SUBTYPE_LEGACY_GUI = 1;
inline constexpr int32_t MP_SUBTYPE_GUI = 2;
inline constexpr int32_t MP_SUBTYPE_CONTROLLER = 4;

// Pin datatype codes.
inline constexpr int32_t MP_DT_ENUM = 0;
inline constexpr int32_t MP_DT_TEXT = 1;
inline constexpr int32_t MP_DT_MIDI = 2;
inline constexpr int32_t MP_DT_DOUBLE = 3;
inline constexpr int32_t MP_DT_BOOL = 4;
inline constexpr int32_t MP_DT_AUDIO = 5;
inline constexpr int32_t MP_DT_FLOAT = 6;
inline constexpr int32_t MP_DT_INT = 8;
inline constexpr int32_t MP_DT_INT64 = 9;
inline constexpr int32_t MP_DT_BLOB = 10;

// Pin directions.
inline constexpr int32_t MP_IN = 0;
inline constexpr int32_t MP_OUT = 1;

// Event types of ModuleEvent; other values are engine events that modules ignore.
inline constexpr int32_t MP_EVENT_PIN_VALUE = 100;
inline constexpr int32_t MP_EVENT_STREAMING_START = 101;
inline constexpr int32_t MP_EVENT_STREAMING_STOP = 102;
inline constexpr int32_t MP_EVENT_MIDI = 103;
inline constexpr int32_t MP_EVENT_START = 104;

// One event of the time-ordered list that processBlock receives. Events are in ascending
// blockPosition; several may share a position. The list and the value bytes it points to, which are
// aligned for any value type, stay valid until processBlock returns.
struct ModuleEvent
{
    int32_t blockPosition; // sample offset within the block (0 ... sampleFrames - 1)
    int32_t eventType;     // MP_EVENT_*
    int32_t pinId;
    int32_t size;           // number of value bytes
    uint8_t inlineValue[8]; // the value when extraData is null (values up to 4 bytes, rest 0)
    void* extraData;        // the value bytes when they are not inline; null otherwise
    ModuleEvent* next;      // next event of the block, null after the last
};
static_assert(std::is_standard_layout_v<ModuleEvent> && sizeof(ModuleEvent) == 40);
static_assert(offsetof(ModuleEvent, blockPosition) == 0 && offsetof(ModuleEvent, eventType) == 4 &&
              offsetof(ModuleEvent, pinId) == 8 && offsetof(ModuleEvent, size) == 12 &&
              offsetof(ModuleEvent, inlineValue) == 16 && offsetof(ModuleEvent, extraData) == 24 &&
              offsetof(ModuleEvent, next) == 32);

// The value bytes of an event: at extraData when that is set, else inline.
inline const void* eventValue(const ModuleEvent& e)
{
    return e.extraData != nullptr ? e.extraData : static_cast<const void*>(e.inlineValue);
}

inline constexpr MpGuid IID_IMpUnknown{
    0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr MpGuid IID_IMpPlugin{
    0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
inline constexpr MpGuid IID_IMpPlugin2{
    0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
inline constexpr MpGuid IID_IMpLegacyInitialization{
    0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
inline constexpr MpGuid IID_IMpStartValues{
    0xD20E2F1A, 0xF8F5, 0x4CCE, {0x9E, 0x97, 0x48, 0x09, 0xBD, 0xFF, 0x6F, 0xBB}};
inline constexpr MpGuid IID_IMpHost{
    0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
inline constexpr MpGuid IID_IVexaHost{
    0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
inline constexpr MpGuid IID_IMpPinIterator{
    0x647969F3, 0x7C78, 0x49B9, {0xB7, 0x3F, 0x21, 0x43, 0x1F, 0xAD, 0x75, 0x1A}};
inline constexpr MpGuid IID_IMpCloneIterator{
    0xD880BA72, 0x8C7E, 0x4D9E, {0x92, 0xBA, 0x64, 0x42, 0x31, 0xE3, 0x73, 0xC1}};
inline constexpr MpGuid IID_IMpFactory{
    0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
inline constexpr MpGuid IID_IMpFactory2{
    0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
inline constexpr MpGuid IID_IString{
    0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
inline constexpr MpGuid IID_IProtectedFile2{
    0xCEA854B2, 0xE0B9, 0x4858, {0x92, 0x31, 0x77, 0xF2, 0x0E, 0xB0, 0x10, 0x20}};
inline constexpr MpGuid IID_IMpParameterObserver{
    0x38C033A3, 0xA64C, 0x42CA, {0xA3, 0x77, 0x14, 0xA5, 0x08, 0x16, 0xEE, 0x02}};
inline constexpr MpGuid IID_IMpControllerHost{
    0x8BB0B474, 0xD162, 0x4A21, {0x91, 0xA4, 0x0A, 0xD2, 0xC8, 0x60, 0x0E, 0xB2}};
inline constexpr MpGuid IID_IMpControllerIterator{
    0xFA03B47C, 0x1C42, 0x437E, {0xAA, 0x4D, 0x8F, 0x3A, 0xEE, 0xFC, 0x6B, 0xC3}};
inline constexpr MpGuid IID_IMpModuleController{
    0x2FE42141, 0x0F86, 0x4582, {0xAC, 0x4F, 0x04, 0x38, 0x6B, 0xD7, 0x92, 0xDE}};

// Base of every interface but IoldSchoolInitialisation and IProtectedFile.
// queryInterface: 0 with a counted reference in *out, or MP_NOSUPPORT with *out null; every object
// answers IID_IMpUnknown with itself. Objects made for another party count from 1 and delete
// themselves at 0; objects that live as long as their creator answer addRef/release with 1.
struct IMpUnknown
{
    virtual int32_t queryInterface(const MpGuid& iid, void** out) = 0;
    virtual int32_t addRef() = 0;  // the new count (1 when not counted)
    virtual int32_t release() = 0; // the new count; at 0 the object has deleted itself

protected:
    ~IMpUnknown() = default;
};

struct IProtectedFile;

// Older DSP part. [audio thread]
struct IMpPlugin : IMpUnknown
{
    virtual int32_t startProcessing() = 0; // once, after the host is attached, before the first block
    virtual int32_t bindPinBuffer(int32_t pinId, float* buffer) = 0; // -1 for an unknown pin
    virtual int32_t processBlock(int32_t sampleFrames, const ModuleEvent* events) = 0; // events may be null
    virtual int32_t handleGuiMessage(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin() = default;
};

// DSP part. [audio thread]
struct IMpPlugin2 : IMpUnknown
{
    virtual int32_t attachHost(IMpUnknown* host) = 0;
    virtual int32_t startProcessing() = 0;
    virtual int32_t bindPinBuffer(int32_t pinId, float* buffer) = 0;
    virtual int32_t processBlock(int32_t sampleFrames, const ModuleEvent* events) = 0;
    virtual int32_t handleGuiMessage(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin2() = default;
};

// Gives a new DSP part (or legacy GUI part) its host.
struct IMpLegacyInitialization : IMpUnknown
{
    virtual int32_t attachHost(IMpUnknown* host) = 0;

protected:
    ~IMpLegacyInitialization() = default;
};

// A DSP part's look ahead at its first block: the values its input pins receive at time 0, as far as
// they are known once the graph has started, each offered once before that block. The part may
// build what those values need (a table, say) so that its first block finds it built; it must not
// act on them otherwise, since each arrives again as an event in the first block. [building thread]
struct IMpStartValues : IMpUnknown
{
    virtual int32_t prepareStartValue(int32_t pinId, int32_t size, const void* data) = 0; // 0

protected:
    ~IMpStartValues() = default;
};

// The engine's services for a DSP part; results through out-parameters, 0 unless stated.
// [audio thread]
struct IMpHost : IMpUnknown
{
    virtual int32_t emitPinValue(int32_t blockPosition, int32_t pinId, int32_t size, const void* data) = 0;
    virtual int32_t emitPinStreaming(int32_t blockPosition, int32_t pinId, int32_t isStreaming) = 0;
    virtual int32_t requestSleep() = 0;
    virtual int32_t postMessageToGui(int32_t id, int32_t size, const void* data) = 0; // -1: queue full
    virtual int32_t queryBlockSize(int32_t* out) = 0;
    virtual int32_t querySampleRate(float* out) = 0;
    virtual int32_t queryHandle(int32_t* out) = 0;
    virtual int32_t queryHostName(int32_t maxChars, char16_t* dest) = 0;
    virtual int32_t queryHostVersion(int32_t* out) = 0;
    virtual int32_t queryShellText(int32_t maxChars, char16_t* dest) = 0;
    virtual int32_t openPinIterator(void** out) = 0; // a new IMpPinIterator
    virtual int32_t queryPolyphonic(int32_t* out) = 0;
    virtual int32_t openCloneIterator(void** out) = 0; // a new IMpCloneIterator
    virtual int32_t obtainSharedMemory(const char16_t* name, void** address, float sampleRate,
                                       int32_t sizeBytes, int32_t* mustInitialise) = 0; // -1: none
    virtual int32_t expandFilePath(const char16_t* name, int32_t maxChars, char16_t* out) = 0;
    virtual int32_t openDataFile(const char16_t* name, IProtectedFile** out) = 0; // -1: not opened

protected:
    ~IMpHost() = default;
};

// The newer host interface; results returned directly. [audio thread]
struct IVexaHost : IMpUnknown
{
    virtual int32_t emitPinValue(int32_t blockPosition, int32_t pinId, int32_t size, const void* data) = 0;
    virtual int32_t emitPinStreaming(int32_t blockPosition, int32_t pinId, bool isStreaming) = 0;
    virtual int32_t declareLatency(int32_t samples) = 0;
    virtual int32_t requestSleep() = 0;
    virtual int32_t blockSize() = 0;
    virtual float sampleRate() = 0;
    virtual int32_t handle() = 0;

protected:
    ~IVexaHost() = default;
};

struct IMpPinIterator : IMpUnknown
{
    virtual int32_t pinCount(int32_t* out) = 0;
    virtual int32_t toFirstPin() = 0; // -1 when there is no pin
    virtual int32_t toNextPin() = 0;  // -1 when it moved past the last pin
    virtual int32_t currentPinId(int32_t* out) = 0;
    virtual int32_t currentPinDirection(int32_t* out) = 0; // MP_IN or MP_OUT
    virtual int32_t currentPinDatatype(int32_t* out) = 0;  // MP_DT_*

protected:
    ~IMpPinIterator() = default;
};

struct IMpCloneIterator : IMpUnknown
{
    virtual int32_t toFirstClone() = 0;
    virtual int32_t nextClone(void** out) = 0; // the clone's DSP part, then advances; -1 and null at the end

protected:
    ~IMpCloneIterator() = default;
};

// A pack's module factory, from its exported MP_GetFactory.
struct IMpFactory : IMpUnknown
{
    // 0; -2 for an unknown (subtype, id); -1 when creation fails. *out null unless 0.
    virtual int32_t createModuleWithHost(const char16_t* id, int32_t subtype, IMpUnknown* host,
                                         void** out) = 0;
    virtual int32_t describeSdk(int32_t* version, int32_t maxChars, char16_t* text) = 0;

protected:
    ~IMpFactory() = default;
};

struct IMpFactory2 : IMpFactory
{
    virtual int32_t createModule(const char16_t* id, int32_t subtype, void** out) = 0;

protected:
    ~IMpFactory2() = default;
};

// UTF-8 text holder that hosts fill.
struct IString : IMpUnknown
{
    virtual int32_t assignBytes(const char* data, int32_t size) = 0; // size <= 0 empties it
    virtual int32_t byteCount() = 0;
    virtual const char* bytes() = 0; // zero-terminated

protected:
    ~IString() = default;
};

// Older read-only file face; not counted, no IMpUnknown.
struct IProtectedFile
{
    virtual int32_t closeFile() = 0;
    virtual int32_t fileSize(int32_t* out) = 0;
    virtual int32_t readBytes(void* buffer, int32_t count) = 0;

protected:
    ~IProtectedFile() = default;
};

// Counted read-only file.
struct IProtectedFile2 : IMpUnknown
{
    virtual int32_t readBytes(void* buffer, int64_t count, int64_t* bytesRead) = 0; // bytesRead may be null
    // origin 0 start, 1 current position, 2 end; other origins -1. newPosition may be null.
    virtual int32_t seekTo(int32_t offset, int32_t origin, int64_t* newPosition) = 0;
    virtual int32_t fileSize(int64_t* out) = 0; // the position does not change

protected:
    ~IProtectedFile2() = default;
};

struct IMpParameterObserver : IMpUnknown
{
    virtual int32_t parameterChanged(int32_t parameterHandle, int32_t fieldId, int32_t voice,
                                     const void* data, int32_t size) = 0;

protected:
    ~IMpParameterObserver() = default;
};

// The controller's services for a controller part (subtype 4). [UI thread]
struct IMpControllerHost : IMpUnknown
{
    virtual int32_t queryHandle(int32_t* out) = 0;
    virtual int32_t writeParameter(int32_t parameterHandle, int32_t fieldId, int32_t voice, int32_t size,
                                   const void* data) = 0;
    virtual int32_t requestParameterValue(int32_t parameterHandle, int32_t fieldId, int32_t voice) = 0;
    virtual int32_t parameterHandleOf(int32_t moduleHandle, int32_t moduleParameterId) = 0; // the handle
    virtual int32_t moduleParameterOf(int32_t parameterHandle, int32_t* moduleHandle,
                                      int32_t* moduleParameterId) = 0; // -1 for an unknown handle
    virtual int32_t reservedControllerHostOp1() = 0;                   // answers 0
    virtual int32_t openControllerIterator(void** out) = 0;
    virtual int32_t reservedControllerHostOp2() = 0; // answers -1

protected:
    ~IMpControllerHost() = default;
};

// Carries no behaviour in this system; its operations answer 0.
struct IMpControllerIterator : IMpUnknown
{
    virtual int32_t reservedIteratorOp1() = 0;
    virtual int32_t reservedIteratorOp2() = 0;
    virtual int32_t reservedIteratorOp3() = 0;
    virtual int32_t reservedIteratorOp4() = 0;

protected:
    ~IMpControllerIterator() = default;
};

// Controller part of a module type (subtype 4). Its first operation has the layout of
// IMpParameterObserver::parameterChanged. [UI thread]
struct IMpModuleController : IMpUnknown
{
    virtual int32_t parameterChanged(int32_t parameterHandle, int32_t fieldId, int32_t voice,
                                     const void* data, int32_t size) = 0;
    virtual int32_t attachHost(IMpControllerHost* host) = 0;
    virtual int32_t reservedControllerOp() = 0; // never called
    virtual int32_t open() = 0;
    virtual int32_t setPinDefault(int32_t pinDatatype, int32_t pinIndex, const char* defaultText) = 0;

protected:
    ~IMpModuleController() = default;
};

// The one export of a module pack, `extern "C" int32_t MP_GetFactory(void** factory)`: stores the
// pack's factory (not counted) as its IMpUnknown face and answers 0.
using MP_GetFactoryFunction = int32_t (*)(void** factory);

} // namespace vexa

// Marks a pack's MP_GetFactory as its export: the one symbol a pack library shows.
#ifdef _WIN32
#define MP_PACK_EXPORT __declspec(dllexport)
#else
#define MP_PACK_EXPORT __attribute__((visibility("default")))
#endif

// Gives an older GUI part its host; no id and no IMpUnknown, reached by a typed cast.
struct IoldSchoolInitialisation
{
    virtual int32_t attachHost(vexa::IMpUnknown* host) = 0;

protected:
    ~IoldSchoolInitialisation() = default;
};
