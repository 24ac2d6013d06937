/*
 * Implements the controller-side parameter classes. MpParameter keeps each voice's raw bytes and
 * serves its numbered fields, grab state and preset-text conversion. MpParameter_private adds the
 * value, range and normalised fields and converts between raw, plain, normalised and text forms.
 * The native and host-control subclasses differ mainly in where a change is published. A value
 * write stores the bytes and calls NotifyValueChanged only on a real change. A normalised write
 * becomes raw bytes and goes through that same value write. DSP "ppc" records are stored directly
 * and start a timed grab, which OnTimer later releases.
 */
#include "plugin/controller/controller_parameter.h"

#include "engine/queue/message_streams.h"
#include "engine/queue/que_message.h"
#include "engine/util/datatypes.h"
#include "engine/util/enum_list.h"
#include "engine/util/float_to_int.h"
#include "engine/util/host_controls.h"
#include "engine/util/utf8.h"
#include "engine/util/value_text.h"
#include "plugin/controller/controller_core.h"
#include "plugin/controller/entered_text.h"
#include "plugin/controller/parameter_document.h"
#include "plugin/controller/parameter_fields.h"
#include "plugin/protocol/host_parameter_ids.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Returned as the value field of a voice with no usable value; 8 bytes covers the largest fixed
// size (double, int64).
const uint8_t kZeros[8] = {};
// Every parameter's menu selection field reads as this 0.
const int32_t kNoMenuChoice = 0;
const std::u16string_view kMidiLearnMenu = u"Learn=1, UnLearn";
// BeginTimedGrab sets the countdown to this, and OnTimer counts it down past zero.
constexpr int32_t kGrabTicks = 4;
// Longest text NormalizedToText returns; a longer number rendering is cut to this many characters.
constexpr std::size_t kMaxTextLength = 127;

// Byte view of a UTF-16 string: the size counts bytes, two per code unit, with no terminator, and
// the pointer is into the string itself.
FieldBytes wideField(const std::u16string& text)
{
    return {text.data(), static_cast<int32_t>(text.size() * sizeof(char16_t))};
}

// Writes into one of the 8-byte range scratch buffers, so T must be at most 8 bytes; reports the
// size written.
template <class T> void storeScratch(uint8_t* scratch, T value, int32_t& size)
{
    std::memcpy(scratch, &value, sizeof value);
    size = static_cast<int32_t>(sizeof value);
}

// Packs the value's bytes, in machine order, into a new RawBytes of exactly sizeof(T) bytes.
template <class T> RawBytes rawOf(T value)
{
    RawBytes raw(sizeof value);
    std::memcpy(raw.data(), &value, sizeof value);
    return raw;
}

// floor(x + 0.5) limited to T's range (NaN gives 0).
template <class T> T roundClamped(double x)
{
    // Halves round up: 2.5 gives 3 and -2.5 gives -2; 3e10 for int32_t gives its maximum.
    const double r = std::floor(x + 0.5);
    // The self-comparison is false only for NaN.
    if (!(r == r))
    {
        return 0;
    }
    // Bounds are compared in double before the cast, because casting an out-of-range double to an
    // integer is undefined.
    if (r <= static_cast<double>(std::numeric_limits<T>::min()))
    {
        return std::numeric_limits<T>::min();
    }
    if (r >= static_cast<double>(std::numeric_limits<T>::max()))
    {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(r);
}

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}

// DT_ENUM is not counted, so UsesEnumList is never true for it.
bool isIntegral(int32_t datatype)
{
    return datatype == DT_INT || datatype == DT_INT64;
}
} // namespace

// A 0 marks a variable-size type, whose value field passes bytes of any length.
int32_t dataTypeSize(int32_t datatype)
{
    switch (datatype)
    {
    case DT_ENUM:
    case DT_FLOAT:
    case DT_INT:
        return 4;
    case DT_DOUBLE:
    case DT_INT64:
        return 8;
    case DT_BOOL:
        return 1;
    default:
        return 0;
    }
}

// MpParameter

void MpParameter::SetModule(int32_t moduleHandle, int32_t moduleParameterId)
{
    moduleHandle_ = moduleHandle;
    moduleParameterId_ = moduleParameterId;
}

void MpParameter::SetRange(double minimum, double maximum)
{
    rangeMinimum_ = minimum;
    rangeMaximum_ = maximum;
}

void MpParameter::InitVoiceValue(int32_t voice, RawBytes value)
{
    // A voice out of bounds gets a null slot and its value is dropped; a valid one grows the list
    // to hold it.
    if (RawBytes* slot = VoiceSlot(voice))
    {
        *slot = std::move(value);
    }
}

std::optional<RawBytes> MpParameter::RawFromPresetText(std::string_view text) const
{
    // The DSP side holds the same text by the same rule (engine/util/value_text.h). A parameter whose
    // patch gave no range keeps any finite number, as there.
    const ValueRange range{rangeMinimum_, rangeMaximum_};
    // Without held values no range is passed, so the default 0-to-1 range never limits a preset
    // number.
    const ValueRange* given = rangeHoldsValues_ ? &range : nullptr;
    const auto rawOfOptional = [](const auto& value) -> std::optional<RawBytes>
    {
        if (!value)
        {
            return std::nullopt;
        }
        return rawOf(*value);
    };
    switch (datatype_)
    {
    case DT_FLOAT:
        return rawOfOptional(floatOfValueText(text, given));
    case DT_DOUBLE:
        return rawOfOptional(doubleOfValueText(text, given));
    case DT_ENUM:
    case DT_INT:
        // Enum and int are both 4-byte ints: with a list the text is held to the list's items,
        // otherwise read as an integer.
        return rawOfOptional(!enumList_.empty() ? listValueOfValueText(text, enumList_)
                                                : integerOfValueText(text, given));
    case DT_INT64:
    {
        // An int64 is read as a double and then rounded half up, so "7.5" gives 8; with a list it
        // is held to the items as an int32 and widened.
        const std::optional<double> number = doubleOfValueText(text, given);
        if (!number)
        {
            return std::nullopt;
        }
        const int64_t whole = roundClamped<int64_t>(*number);
        return rawOf(!enumList_.empty()
                         ? int64_t{enumValueHeldToItems(enumList_, roundClamped<int32_t>(*number))}
                         : whole);
    }
    case DT_BOOL:
    {
        const std::optional<bool> on = switchOfValueText(text);
        if (!on)
        {
            return std::nullopt;
        }
        return rawOf(static_cast<uint8_t>(*on ? 1 : 0));
    }
    default:
        // Other datatypes, such as text and blob, go to controllerRawFromText with the datatype.
        return controllerRawFromText(datatype_, text);
    }
}

// Reads without growing the list, unlike VoiceSlot; a voice never written returns null.
const RawBytes* MpParameter::VoiceValue(int32_t voice) const
{
    if (voice < 0 || voice >= static_cast<int32_t>(values_.size()))
    {
        return nullptr;
    }
    return &values_[static_cast<std::size_t>(voice)];
}

// Voice 10 on an empty list creates eleven empty entries; kMaxVoices caps that growth.
RawBytes* MpParameter::VoiceSlot(int32_t voice)
{
    if (voice < 0 || voice >= kMaxVoices)
    {
        return nullptr;
    }
    if (static_cast<std::size_t>(voice) >= values_.size())
    {
        values_.resize(static_cast<std::size_t>(voice) + 1);
    }
    return &values_[static_cast<std::size_t>(voice)];
}

// True only for a numeric datatype whose stored bytes have exactly its size; a 3-byte value on a
// float parameter fails, and readers fall back to 0.
bool MpParameter::HasFixedSizeValue(int32_t voice) const
{
    const RawBytes* value = VoiceValue(voice);
    const int32_t size = dataTypeSize(datatype_);
    return value && size > 0 && static_cast<int32_t>(value->size()) == size;
}

bool MpParameter::UsesEnumList() const
{
    return isIntegral(datatype_) && !enumList_.empty();
}

FieldBytes MpParameter::GetField(int32_t field, int32_t voice)
{
    switch (field)
    {
    case FT_SHORT_NAME:
    case FT_LONG_NAME:
        return wideField(name_);
    case FT_MENU_ITEMS:
        // Text and blob parameters offer no MIDI-learn menu; every other datatype gets the Learn
        // and UnLearn items.
        if (datatype_ == DT_TEXT || datatype_ == DT_BLOB)
        {
            return {};
        }
        return {kMidiLearnMenu.data(), static_cast<int32_t>(kMidiLearnMenu.size() * sizeof(char16_t))};
    case FT_MENU_SELECTION:
        return {&kNoMenuChoice, sizeof kNoMenuChoice};
    case FT_ENUM_LIST:
    // The metadata field returns the same enum list text.
    case FT_METADATA:
        return wideField(enumList_);
    case FT_AUTOMATION:
        // Reads the learned MIDI controller id, -1 until one is set.
        return {&midiController_, sizeof midiController_};
    case FT_AUTOMATION_SYSEX:
        return wideField(midiSysex_);
    case FT_GRAB:
        static_assert(sizeof grabbed_ == 1);
        return {&grabbed_, 1};
    case FT_NORMALIZED:
        // The value is computed into a member so the returned pointer outlives this call; the next
        // read overwrites it.
        normalizedScratch_ = GetNormalized();
        return {&normalizedScratch_, sizeof normalizedScratch_};
    default:
        return {};
    }
}

bool MpParameter::SetField(int32_t field, int32_t size, const void* bytes, int32_t voice)
{
    // Only the grab field is writable at this level; the first byte decides, and any non-zero byte
    // means grabbed.
    if (field != FT_GRAB || size < 1 || !bytes)
    {
        return false;
    }
    const bool grabbed = *static_cast<const uint8_t*>(bytes) != 0;
    const bool changed = grabbed != grabbed_;
    grabbed_ = grabbed;
    // Observers hear only of a real change, but the countdown is cleared either way.
    if (changed)
    {
        Controller().NotifyObservers(this, FT_GRAB, voice);
    }
    grabCountdown_ = 0; // a user grab ends an emulated one
    return changed;
}

void MpParameter::BeginTimedGrab()
{
    // A fresh emulated grab starts only when nothing holds the parameter. A running one (countdown
    // above 0) is renewed. With the countdown at 0 or below, as after a user grab, nothing
    // changes.
    if (!grabbed_)
    {
        grabbed_ = true;
        grabCountdown_ = kGrabTicks;
        StartTimer(kGrabTimerMs);
        Controller().NotifyObservers(this, FT_GRAB, 0);
    }
    else if (grabCountdown_ > 0)
    {
        grabCountdown_ = kGrabTicks;
    }
}

// From 4, the first four ticks see 4, 3, 2 and 1 and return true. The fifth sees 0, releases a
// still-held grab and returns false.
bool MpParameter::OnTimer()
{
    const int32_t old = grabCountdown_;
    grabCountdown_ = old - 1;
    if (old < 1 && grabbed_)
    {
        grabbed_ = false;
        Controller().NotifyObservers(this, FT_GRAB, 0);
    }
    return old > 0;
}

// MpParameter_private

FieldBytes MpParameter_private::GetField(int32_t field, int32_t voice)
{
    const int32_t type = Datatype();
    switch (field)
    {
    case FT_VALUE:
    {
        const RawBytes* value = VoiceValue(voice);
        const int32_t fixedSize = dataTypeSize(type);
        // Variable-size types return whatever is stored. Fixed-size types return only a value of
        // exactly their size, else that many zero bytes; a variable type with no voice gets an
        // empty field.
        if (value && (fixedSize == 0 || static_cast<int32_t>(value->size()) == fixedSize))
        {
            return {value->data(), static_cast<int32_t>(value->size())};
        }
        return {kZeros, fixedSize};
    }
    case FT_RANGE_LO:
    case FT_RANGE_HI:
    {
        const bool high = field == FT_RANGE_HI;
        // Each bound has its own buffer, so both bounds can be read at once.
        uint8_t* scratch = rangeScratch_[high ? 1 : 0];
        const double bound = high ? RangeMaximum() : RangeMinimum();
        int32_t size = 0;
        if (type == DT_DOUBLE)
        {
            storeScratch(scratch, bound, size);
        }
        else if (type == DT_BOOL)
        {
            // Bools report 0 and 1 whatever range is stored.
            storeScratch(scratch, static_cast<uint8_t>(high ? 1 : 0), size);
        }
        else if (type == DT_FLOAT)
        {
            storeScratch(scratch, static_cast<float>(bound), size);
        }
        else
        {
            // Every other datatype, the integers included, reports 0 and 1 as floats instead of
            // its range.
            storeScratch(scratch, high ? 1.0f : 0.0f, size);
        }
        return {scratch, size};
    }
    default:
        return MpParameter::GetField(field, voice);
    }
}

bool MpParameter_private::SetField(int32_t field, int32_t size, const void* bytes, int32_t voice)
{
    if (field == FT_VALUE)
    {
        // A zero size with null bytes is allowed and stores an empty value.
        if (size < 0 || (size > 0 && !bytes))
        {
            return false;
        }
        // The voice list grows even when the write turns out to change nothing.
        RawBytes* slot = VoiceSlot(voice);
        if (!slot)
        {
            return false;
        }
        const auto* begin = static_cast<const uint8_t*>(bytes);
        // Size and bytes are compared before the assign, so observers are told only of a real
        // change; the bytes are stored either way.
        const bool changed = static_cast<int32_t>(slot->size()) != size ||
                             (size > 0 && std::memcmp(slot->data(), begin, size) != 0);
        slot->assign(begin, begin + size);
        if (changed)
        {
            Controller().NotifyValueChanged(this, voice);
        }
        return changed;
    }
    if (field == FT_NORMALIZED)
    {
        if (size != static_cast<int32_t>(sizeof(float)) || !bytes)
        {
            return false;
        }
        float y = 0.0f;
        std::memcpy(&y, bytes, sizeof y);
        if (!std::isfinite(y))
        {
            return false; // no position: the value stays
        }
        // A finite position outside 0 to 1 is clamped, so 1.3 becomes 1.
        y = std::clamp(y, 0.0f, 1.0f);
        // With an enum list the position picks a list value; otherwise it maps linearly, so range
        // 20 to 20000 at 0.5 gives 10010.
        const double plain = !EnumList().empty() ? enumValueFromNormalized(EnumList(), y)
                                                 : RangeMinimum() + (RangeMaximum() - RangeMinimum()) * y;
        RawBytes raw;
        switch (Datatype())
        {
        case DT_DOUBLE:
            raw = rawOf(plain);
            break;
        case DT_BOOL:
            // A bool uses the position, not the mapped value: above 0.5 is on, and exactly 0.5 is
            // off.
            raw = rawOf(static_cast<uint8_t>(y > 0.5f ? 1 : 0));
            break;
        case DT_FLOAT:
            raw = rawOf(static_cast<float>(plain));
            break;
        case DT_INT:
            // Ints round half up and clamp, so 2.5 becomes 3.
            raw = rawOf(roundClamped<int32_t>(plain));
            break;
        case DT_INT64:
            raw = rawOf(roundClamped<int64_t>(plain));
            break;
        default:
            return false; // no numeric form: a normalised value must not wipe a text or blob
        }
        // Routed through the value write, so the change test and the notification happen in one
        // place.
        return SetField(FT_VALUE, static_cast<int32_t>(raw.size()), raw.data(), voice);
    }
    return MpParameter::SetField(field, size, bytes, voice);
}

void MpParameter_private::OnDspMessage(int32_t id, my_input_stream& stream)
{
    if (id == que_msg_id::lern)
    {
        // MIDI learn: the stream's int32 controller id replaces the assignment, and observers of
        // the automation field are told for voice 0.
        int32_t controllerId = -1;
        stream >> controllerId;
        SetMidiController(controllerId);
        Controller().NotifyObservers(this, FT_AUTOMATION, 0);
        return;
    }
    if (id != que_msg_id::ppc)
    {
        return;
    }
    // A ppc payload is one flag byte, then records of voice, patch and value, ended by a voice of
    // -1.
    uint8_t flag = 0;
    stream >> flag;
    const int32_t fixedSize = dataTypeSize(Datatype());
    // A payload that ends without its -1 terminator, or with counts that do not fit, ends here.
    while (stream.BytesLeft() >= 4)
    {
        int32_t voice = -1;
        stream >> voice;
        if (voice == -1 || stream.BytesLeft() < 4)
        {
            return;
        }
        int32_t patch = 0;
        stream >> patch;
        // Fixed-size types carry no length. Variable-size ones send a count before the bytes, so a
        // 5-byte text record is voice, patch, 5, then the 5 bytes.
        int32_t count = fixedSize;
        if (fixedSize == 0)
        {
            count = -1;
            if (stream.BytesLeft() >= 4)
            {
                stream >> count;
            }
        }
        RawBytes* slot = VoiceSlot(voice);
        // A negative or overlong count, or a voice beyond kMaxVoices, stops the whole payload;
        // records already stored stay.
        if (count < 0 || count > stream.BytesLeft() || !slot)
        {
            return;
        }
        slot->resize(static_cast<std::size_t>(count));
        stream.Read(slot->data(), count);
        Controller().NotifyValueChanged(this, voice);
        // Each stored record renews the emulated grab.
        BeginTimedGrab();
    }
}

int32_t MpParameter_private::GetHostTag()
{
    return GetHostControl() == HC_PROGRAM ? host_parameter_ids::kProgram : -1;
}

bool MpParameter_private::IsPolyphonic()
{
    return PolyphonicFlag();
}

int32_t MpParameter_private::GetHostControl()
{
    return HostControlSetting();
}

double MpParameter_private::GetValueAsDouble()
{
    // Reads voice 0 only; an absent or wrongly sized value reads as 0.
    if (!HasFixedSizeValue(0))
    {
        return 0.0;
    }
    const uint8_t* bytes = VoiceValue(0)->data();
    switch (Datatype())
    {
    case DT_DOUBLE:
    {
        double v = 0.0;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    case DT_BOOL:
        return bytes[0] != 0 ? 1.0 : 0.0;
    case DT_FLOAT:
    {
        float v = 0.0f;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    case DT_INT:
    {
        int32_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        if (EnumList().empty())
        {
            return v;
        }
        // An int with an enum list returns the position of the item holding its value; a value not
        // in the list gives 0.
        EnumListIterator it(EnumList());
        return it.FindValue(v) ? it.CurrentIndex() : 0.0;
    }
    case DT_INT64:
    {
        int64_t v = 0;
        std::memcpy(&v, bytes, sizeof v);
        return static_cast<double>(v);
    }
    default:
        return 0.0;
    }
}

double MpParameter_private::ValueToNormalized(double value)
{
    const int32_t type = Datatype();
    if (type == DT_BOOL)
    {
        return value >= 0.5 ? 1.0 : 0.0;
    }
    if (UsesEnumList())
    {
        // The value is an item position: index 2 of 5 items gives 2/4 = 0.5. Lists of fewer than
        // two items give 0.
        const int32_t n = EnumListIterator(EnumList()).Count();
        return n >= 2 ? clamp01(std::floor(value + 0.5) / (n - 1)) : 0.0;
    }
    if (isIntegral(type) || type == DT_DOUBLE || type == DT_FLOAT)
    {
        const double span = RangeMaximum() - RangeMinimum();
        // Range 20 to 20000: 10010 gives 0.5, values outside clamp to 0 or 1, and a zero-width
        // range gives 0.
        return span == 0.0 ? 0.0 : clamp01((value - RangeMinimum()) / span);
    }
    return 0.0;
}

float MpParameter_private::GetNormalized()
{
    return static_cast<float>(ValueToNormalized(GetValueAsDouble()));
}

double MpParameter_private::NormalizedToValue(double normalized)
{
    const int32_t type = Datatype();
    if (type == DT_DOUBLE || type == DT_FLOAT)
    {
        return RangeMinimum() + (RangeMaximum() - RangeMinimum()) * normalized;
    }
    if (type == DT_BOOL)
    {
        return std::floor(normalized + 0.5);
    }
    if (UsesEnumList())
    {
        const int32_t n = EnumListIterator(EnumList()).Count();
        // Rounds to the nearest position and caps it at the last: 5 items at 0.6 give trunc(2.9) =
        // 2.
        return std::min<double>(n - 1, std::trunc((n - 1) * normalized + 0.5));
    }
    if (isIntegral(type))
    {
        // Integers round half up over the range: range 0 to 10 at 0.25 gives floor(3.0) = 3.
        return std::floor(RangeMinimum() + (RangeMaximum() - RangeMinimum()) * normalized + 0.5);
    }
    return 0.0;
}

std::u16string MpParameter_private::NormalizedToText(double normalized)
{
    if (UsesEnumList())
    {
        EnumListIterator it(EnumList());
        // Picks the item at the rounded position; a position the list lacks falls through to the
        // number text.
        const double index =
            std::min<double>(it.Count() - 1, std::floor((it.Count() - 1) * normalized + 0.5));
        if (index >= 0 && index <= std::numeric_limits<int32_t>::max() &&
            it.FindIndex(static_cast<int32_t>(index)))
        {
            return std::u16string(it.CurrentText());
        }
    }
    // "%f" without the process locale.
    char text[400];
    // Fixed form with 6 decimals, so 0.5 gives "0.500000"; if the conversion fails the text is
    // empty.
    const auto result =
        std::to_chars(text, text + sizeof text, NormalizedToValue(normalized), std::chars_format::fixed, 6);
    const std::size_t length =
        std::min<std::size_t>(result.ec == std::errc() ? result.ptr - text : 0, kMaxTextLength);
    return std::u16string(text, text + length);
}

std::optional<double> MpParameter_private::TextToNormalized(std::u16string_view text)
{
    const int32_t type = Datatype();
    if (UsesEnumList())
    {
        EnumListIterator it(EnumList());
        // A range list is matched by number: only a whole number within int32 that is one of the
        // list's values is taken.
        if (it.IsRange())
        {
            // The items are the numbers themselves, as many as the range holds.
            const std::optional<double> number = numberOfValueText(encodeUtf8(text));
            if (!number || *number != std::floor(*number) || std::abs(*number) > 2147483647.0 ||
                !it.FindValue(static_cast<int32_t>(*number)))
            {
                return std::nullopt;
            }
            return ValueToNormalized(it.CurrentIndex());
        }
        std::vector<std::optional<std::u16string>> names;
        for (it.First(); !it.IsDone(); it.Next())
        {
            // names is indexed by item position. Marker items stay empty, so enteredItem cannot
            // match them while later positions still line up.
            names.resize(static_cast<std::size_t>(it.CurrentIndex()) + 1);
            if (it.MarkerKind() == 0)
            {
                names.back() = std::u16string(it.CurrentText());
            }
        }
        const std::optional<int32_t> item = enteredItem(text, names);
        return item ? std::optional<double>(ValueToNormalized(*item)) : std::nullopt;
    }
    if (!isIntegral(type) && type != DT_FLOAT && type != DT_DOUBLE && type != DT_BOOL)
    {
        return std::nullopt; // a text or a blob has no number to type
    }
    const std::optional<double> number = numberOfEnteredText(encodeUtf8(text));
    if (!number)
    {
        return std::nullopt;
    }
    // A number the parameter cannot show (past either end of its range) is refused, not held: the
    // user meant something else, and a host's cleared or mistyped field must not jump to an end.
    // The text shown at an end, rounded to the six decimals shown, is that end.
    const bool continuous = type == DT_FLOAT || type == DT_DOUBLE;
    // For integer and list types the ends are the values at positions 0 and 1, that is, the
    // rounded range ends.
    const double a = continuous ? RangeMinimum() : NormalizedToValue(0.0);
    const double b = continuous ? RangeMaximum() : NormalizedToValue(1.0);
    constexpr double kHalfShownDigit = 0.5e-6;
    // min and max allow a reversed range. With range 0 to 1, "1.0000004" is taken and "1.000001"
    // is refused.
    if (*number < std::min(a, b) - kHalfShownDigit || *number > std::max(a, b) + kHalfShownDigit)
    {
        return std::nullopt;
    }
    // A bool's ends are 0 and 1, and ValueToNormalized turns anything from 0.5 up into on.
    return ValueToNormalized(*number);
}

void MpParameter_private::PublishChange(int32_t, int32_t voice)
{
    Controller().SendParameterToDsp(this, voice);
}

// MpParameter_native

void MpParameter_native::PublishChange(int32_t field, int32_t)
{
    if (field == FT_VALUE || field == FT_NORMALIZED)
    {
        Controller().ReportValueToHost(this);
    }
    else if (field == FT_GRAB)
    {
        Controller().ReportGrabToHost(this);
    }
}

void MpParameter_native::SnapshotValue()
{
    snapshot_ = GetValueAsDouble();
}

// TsParameter_vst3_hostControl

TsParameter_vst3_hostControl::TsParameter_vst3_hostControl(MpController* controller, int32_t hostControl)
    : MpParameter_private(controller)
{
    // Host-control parameters belong to no module, are not persistent and map 0 to 1 directly.
    SetHostControl(hostControl);
    SetName(std::u16string(hostControlName(hostControl)));
    SetDatatype(hostControlDatatype(hostControl));
    SetModule(-1, -1);
    SetPersistent(false);
    SetRange(0.0, 1.0);
    SetPolyphonic(false);
}

bool TsParameter_vst3_hostControl::SetField(int32_t field, int32_t size, const void* bytes, int32_t voice)
{
    // The command gets the same field, bytes and voice the caller wrote, and runs only when the
    // stored value changed.
    const bool changed = MpParameter_private::SetField(field, size, bytes, voice);
    if (changed)
    {
        Controller().OnHostControlCommand(GetHostControl(), field, size, bytes, voice);
    }
    return changed;
}

void TsParameter_vst3_hostControl::PublishChange(int32_t field, int32_t)
{
    if (GetHostControl() == HC_PROGRAM && (field == FT_VALUE || field == FT_NORMALIZED))
    {
        // The value, passed through truncToInt32 with -1 as its second argument, is reported as
        // the host's program.
        Controller().ReportProgramToHost(truncToInt32(GetValueAsDouble(), -1));
    }
}
