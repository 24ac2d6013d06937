/*
 * Implements the ts_host command line. runHost picks the command from the first argument and turns
 * every failure into a message and an exit status: 2 for a wrong command line or an invalid
 * argument, 1 for anything else. list loads a plug-in and prints its factory, classes, buses and
 * parameters. render parses and checks all its options before the plug-in loads. It then feeds a
 * WAVE file or a generated signal through a VST3 or VST 2.4 plug-in into a RenderOutput, which
 * writes the output file, meters levels and counts progress. States and presets are loaded before
 * the render and saved after it, and the level report with the exit status comes last.
 */
#include "tools/host/command_line.h"

#include "engine/util/sample_rate_range.h"
#include "engine/util/text_helpers.h"
#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/replace_file.h"
#include "plugin/preset_files/fxp_file.h"
#include "plugin/protocol/left_out_modules_query.h"
#include "tools/host/editor_window.h"
#include "tools/host/error_terminal.h"
#include "tools/host/help_text.h"
#include "tools/host/level_summary.h"
#include "tools/host/numbers.h"
#include "tools/host/preset_file.h"
#include "tools/host/render_pipeline.h"
#include "tools/host/render_progress.h"
#include "tools/host/state_file.h"
#include "tools/host/test_signal.h"
#include "tools/host/vst2_listing.h"
#include "tools/host/vst2_state.h"
#include "tools/host/wave_file.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/midi_mapping.h"
#include "vst/text.h"
#include "vst/uid_text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>

namespace host
{
using namespace vst3;

namespace
{
// A wrong command line; reported with the usage hint.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The render command's options as parsed. An empty path or an unset optional means the option was
// not given, and parseRenderOptions leaves exactly one of inPath and signal set.
struct RenderOptions
{
    std::string plugin;
    std::string inPath;
    std::string signal;
    std::string outPath;
    std::optional<double> rate;   // of a generated signal; a file's own otherwise
    std::optional<double> length; // of a generated signal
    // When set, this is used in place of length as the generated signal's frame count (see
    // signalFrames).
    std::optional<int64_t> frames;
    std::optional<int> channels;
    // Block sizes, timed parameter changes, controllers and notes gathered from --block, --set,
    // --cc and --note, handed whole to the render.
    RenderSettings settings;
    bool quiet = false;
    // Cleared by --no-run-loop. The VST3 render passes it to HostContext, and the VST 2.4 render
    // refuses it.
    bool runLoop = true;
    std::string loadState;
    std::string saveState;
    std::string loadPreset;
    std::string savePreset;
};

std::string utf8(const TChar* text)
{
    return encodeUtf8(textView(text));
}

// A fixed-size text field of the interface, which a library may leave unterminated.
template <std::size_t N> std::string_view fieldText(const char8 (&field)[N])
{
    return {field, strnlen(field, N)};
}

// Splits a comma list into block sizes, each from 1 to 1048576, so "64,256" gives {64, 256}. For
// the last piece, comma is npos and substr clamps the huge count to the text's end. Any piece that
// is not a whole number in range refuses the whole list.
std::vector<int> parseBlockSizes(const std::string& text)
{
    std::vector<int> sizes;
    std::size_t start = 0;
    for (;;)
    {
        const auto comma = text.find(',', start);
        const auto size = parseInt(std::string_view(text).substr(start, comma - start));
        if (!size || *size <= 0 || *size > (1 << 20))
        {
            throw UsageError("block sizes must be whole numbers from 1 to 1048576: " + text);
        }
        sizes.push_back(static_cast<int>(*size));
        if (comma == std::string::npos)
        {
            return sizes;
        }
        start = comma + 1;
    }
}

// ID=VALUE@SAMPLE with ID from 0 to `maxId`, VALUE from 0 to 1 and SAMPLE >= 0, for `option`.
ParameterChange parseTimedValue(const std::string& option, const std::string& text, int64_t maxId)
{
    // Only the first '=' and the first '@' count, and the '@' must follow the '='. "7=0.5@480"
    // gives id 7, value 0.5 and sample 480, while "5@1=0.2" is refused.
    const auto equals = text.find('=');
    const auto at = text.find('@');
    if (equals == std::string::npos || at == std::string::npos || at < equals)
    {
        throw UsageError(option + " wants ID=VALUE@SAMPLE: " + text);
    }
    const auto id = parseInt(std::string_view(text).substr(0, equals));
    const auto value = parseDouble(std::string_view(text).substr(equals + 1, at - equals - 1));
    const auto sample = parseInt(std::string_view(text).substr(at + 1));
    // The negated range test also refuses a NaN value, for which both comparisons are false.
    if (!id || *id < 0 || *id > maxId || !value || !(*value >= 0.0 && *value <= 1.0) || !sample ||
        *sample < 0)
    {
        throw UsageError(option + " wants an id from 0 to " + std::to_string(maxId) +
                         ", a value from 0 to 1 and a sample >= 0: " + text);
    }
    return {*sample, static_cast<ParamID>(*id), *value};
}

// An option a command does not take is refused as such wherever it stands; one it takes wants the
// argument after it.
void requireValue(const std::vector<std::string>& args, std::size_t i,
                  std::span<const std::string_view> valueOptions)
{
    // Reached only for arguments that are not flags, so another command's option or a typo is
    // refused here before any value is looked for.
    if (std::find(valueOptions.begin(), valueOptions.end(), args[i]) == valueOptions.end())
    {
        throw UsageError("unknown option " + printableAscii(args[i]));
    }
    // The value is args[i + 1], which the caller then steps over.
    if (i + 1 >= args.size())
    {
        throw UsageError(args[i] + " wants a value");
    }
}

// Every render option that takes a value; --quiet and --no-run-loop take none and are matched
// before requireValue is called.
constexpr std::array<std::string_view, 15> kRenderValueOptions = {
    "--in",  "--signal", "--out",  "--rate",       "--length",     "--frames",      "--channels",   "--block",
    "--set", "--cc",     "--note", "--load-state", "--save-state", "--load-preset", "--save-preset"};
// The editor has no flag options, so each of its arguments must be one of these two followed by
// its value.
constexpr std::array<std::string_view, 2> kEditorValueOptions = {"--screenshot", "--seconds"};

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    RenderOptions o;
    // args[0] is the command name and args[1] the plug-in, so options start at index 2.
    if (args.size() < 2)
    {
        throw UsageError("render wants a plug-in");
    }
    o.plugin = args[1];
    for (std::size_t i = 2; i < args.size(); ++i)
    {
        const std::string& name = args[i];
        if (name == "--quiet")
        {
            o.quiet = true;
            continue;
        }
        if (name == "--no-run-loop")
        {
            o.runLoop = false;
            continue;
        }
        requireValue(args, i, kRenderValueOptions);
        // The pre-increment steps over the value. A repeated option replaces the earlier one,
        // except --set, --cc and --note, which accumulate.
        const std::string& value = args[++i];
        if (name == "--in")
        {
            o.inPath = value;
        }
        else if (name == "--signal")
        {
            o.signal = value;
        }
        else if (name == "--out")
        {
            o.outPath = value;
        }
        else if (name == "--rate")
        {
            const auto rate = parseDouble(value);
            if (!rate || !isRunnableSampleRate(*rate))
            {
                throw UsageError("--rate wants a sample rate from " + std::to_string(kLowestSampleRate) +
                                 " to " + std::to_string(kHighestSampleRate) + ": " + value);
            }
            o.rate = rate;
        }
        else if (name == "--length")
        {
            const auto length = parseDouble(value);
            if (!length || !(*length >= 0.0 && *length <= 3600.0))
            {
                throw UsageError("--length wants seconds from 0 to 3600: " + value);
            }
            o.length = length;
        }
        else if (name == "--frames")
        {
            const auto frames = parseInt(value);
            // The upper bound is inclusive: exactly 2^32 frames is accepted.
            if (!frames || *frames < 0 || *frames > (int64_t{1} << 32))
            {
                throw UsageError("--frames wants a sample count from 0 to 2^32: " + value);
            }
            o.frames = *frames;
        }
        else if (name == "--channels")
        {
            const auto channels = parseInt(value);
            if (!channels || *channels < 0 || *channels > 1024)
            {
                throw UsageError("--channels wants a count from 0 to 1024: " + value);
            }
            o.channels = static_cast<int>(*channels);
        }
        else if (name == "--block")
        {
            o.settings.blockSizes = parseBlockSizes(value);
        }
        else if (name == "--set")
        {
            // Any 32-bit parameter id is taken here; whether the plug-in has it is checked only
            // once the plug-in is loaded.
            o.settings.changes.push_back(parseTimedValue(name, value, 0xFFFFFFFFll));
        }
        else if (name == "--cc")
        {
            // The controller number arrives in the parsed change's id field and is narrowed to
            // int16 for the controller list.
            const ParameterChange c = parseTimedValue(name, value, kCountCtrlNumber - 1);
            o.settings.controllers.push_back({c.sample, static_cast<int16>(c.id), c.value});
        }
        else if (name == "--note")
        {
            // The note's ID, at most 127, goes into the same int16 field, with the sample and
            // value kept as parsed.
            const ParameterChange c = parseTimedValue(name, value, 127);
            o.settings.notes.push_back({c.sample, static_cast<int16>(c.id), c.value});
        }
        else if (name == "--load-state")
        {
            o.loadState = value;
        }
        else if (name == "--save-state")
        {
            o.saveState = value;
        }
        else if (name == "--load-preset")
        {
            o.loadPreset = value;
        }
        else if (name == "--save-preset")
        {
            o.savePreset = value;
        }
    }
    const std::string saveExtension = platform::lowerExtension(o.savePreset);
    // Bank files and AU presets are refused before anything loads; the VST 2.4 render narrows
    // --save-preset further, to .fxp only.
    if (saveExtension == "fxb" || saveExtension == "aupreset")
    {
        throw UsageError("--save-preset writes a VST3 preset file or a program file (.fxp): " + o.savePreset);
    }
    // Equal emptiness means both inputs or neither were given; the message says which.
    if (o.inPath.empty() == o.signal.empty())
    {
        throw UsageError(o.inPath.empty() ? "render wants its input: --in FILE or --signal SIGNAL"
                                          : "render takes one input: --in FILE or --signal SIGNAL, not both");
    }
    // These four options only shape a generated signal, so giving any of them with --in is
    // refused.
    if (!o.inPath.empty() && (o.rate || o.length || o.frames || o.channels))
    {
        throw UsageError("--rate, --length, --frames and --channels shape a generated signal: an --in file "
                         "renders at its own rate, length and channels");
    }
    // The output is written over in place while the input is still being read ahead.
    std::error_code unknown;
    // The error_code overload returns false instead of throwing when the paths cannot be compared,
    // for example when the output does not exist yet. So only an existing file that is the input
    // itself is refused.
    if (!o.inPath.empty() && !o.outPath.empty() &&
        std::filesystem::equivalent(platform::fileSystemPath(o.inPath), platform::fileSystemPath(o.outPath),
                                    unknown))
    {
        throw UsageError("--out names the input file: " + o.outPath);
    }
    if (!o.signal.empty())
    {
        // The signal is checked during parsing, so a bad one fails before any plug-in is loaded.
        checkSignal(o.signal);
    }
    // What the render would write over is told before it starts.
    for (const std::string* path : {&o.outPath, &o.saveState, &o.savePreset})
    {
        // An empty path stands for an empty refusal, so options that were not given pass. A
        // refusal is thrown as a plain runtime_error, which gives exit status 1 and no usage hint.
        const platform::SaveTarget target =
            path->empty() ? platform::SaveTarget{} : platform::saveTargetOf(*path);
        if (!target.refusal.empty())
        {
            throw std::runtime_error("cannot write " + *path + ": " + target.refusal);
        }
    }
    return o;
}

std::string busFlags(const BusDescription& bus)
{
    // Gives "main" or "aux", plus ", default-active" when that flag is set, as in "main,
    // default-active".
    std::string text = bus.busType == kMain ? "main" : "aux";
    if (bus.flags & BusInfo::kDefaultActive)
    {
        text += ", default-active";
    }
    return text;
}

void listBuses(std::ostream& out, const PluginInstance& instance)
{
    // The four bus kinds, in the order they are listed.
    const struct
    {
        MediaType type;
        BusDirection dir;
        const char* title;
    } kinds[] = {{kAudio, kInput, "Audio inputs"},
                 {kAudio, kOutput, "Audio outputs"},
                 {kEvent, kInput, "Event inputs"},
                 {kEvent, kOutput, "Event outputs"}};
    for (const auto& kind : kinds)
    {
        const auto buses = instance.buses(kind.type, kind.dir);
        out << kind.title << ": " << buses.size() << '\n';
        for (std::size_t i = 0; i < buses.size(); ++i)
        {
            // Prints each bus as, for example, `  0 "Stereo Out" 2 channels (main,
            // default-active)`; a one-channel bus says "channel".
            out << "  " << i << " \"" << printableAscii(buses[i].name) << "\" " << buses[i].channelCount
                << " channel" << (buses[i].channelCount == 1 ? "" : "s") << " (" << busFlags(buses[i])
                << ")\n";
        }
    }
}

// Collects the ids the controller reports. An index whose info cannot be read is skipped, so its
// id counts as unknown to --set.
std::set<ParamID> parameterIds(IEditController* controller)
{
    std::set<ParamID> ids;
    const int32 count = controller->getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) == kResultOk)
        {
            ids.insert(info.id);
        }
    }
    return ids;
}

// The report of module types left out for a missing pack (plugin/protocol/left_out_modules_query.h)
// of a plug-in of our own; empty for any other.
std::string leftOutModulesOf(const PluginInstance& instance)
{
    const auto face = Ptr<ILeftOutModules>::adopt(queryFace<ILeftOutModules>(instance.component()));
    if (!face)
    {
        return {};
    }
    // The first call, without a buffer, answers the length, and one more byte is allocated for the
    // terminator. The second call's answer, with a negative answer taken as 0, sets the final
    // length.
    std::string report(static_cast<std::size_t>(std::max(face->getLeftOutModules(nullptr, 0), 0)) + 1, '\0');
    report.resize(static_cast<std::size_t>(
        std::max(face->getLeftOutModules(report.data(), static_cast<int32>(report.size())), 0)));
    return report;
}

std::string leftOutModulesOfVst2(Vst2Plugin& plugin)
{
    const auto size = plugin.dispatch(vst2::effVendorSpecific, kLeftOutModulesQuery, 0, nullptr);
    // Asks for the length first. Zero, an error, or a length too large for an int32 means there is
    // no report.
    if (size <= 0 || size >= INT32_MAX)
    {
        return {};
    }
    std::string report(static_cast<std::size_t>(size) + 1, '\0');
    plugin.dispatch(vst2::effVendorSpecific, kLeftOutModulesQuery,
                    static_cast<vst2::VstIntPtr>(report.size()), report.data());
    // The text is cut at its first NUL, since the filling call's return value is not used as the
    // length.
    report.resize(std::strlen(report.c_str()));
    return report;
}

// Module types the plug-in left out of its patch because their module pack is missing beside it,
// was refused or does not make them: the audio differs from what the patch makes, so the user is
// told which pack, why, and which types.
void reportLeftOutModules(std::ostream& err, const std::string& report)
{
    std::size_t start = 0;
    while (start < report.size())
    {
        // Each line ends at '\n' or at the end of the report and reads "pack\treason\ttypes"; a
        // line with fewer than two tabs is skipped. "A\tis missing\tOsc, Lfo" prints "the module
        // pack A is missing; the plug-in left out its module types Osc, Lfo".
        const auto end = std::min(report.find('\n', start), report.size());
        const std::string_view line = std::string_view(report).substr(start, end - start);
        const auto first = line.find('\t');
        const auto second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        if (second != std::string_view::npos)
        {
            err << "ts_host: the module pack " << printableAscii(line.substr(0, first)) << ' '
                << printableAscii(line.substr(first + 1, second - first - 1))
                << "; the plug-in left out its module types " << printableAscii(line.substr(second + 1))
                << '\n';
        }
        start = end + 1;
    }
}

// A VST 2.4 plug-in: a shared library (.so, on Windows .dll) with the VST 2.4 entry and no VST3
// factory.
bool isVst2Library(const std::string& path)
{
#if defined(_WIN32)
    constexpr std::string_view kExtension = ".dll";
#else
    constexpr std::string_view kExtension = ".so";
#endif
    // Only a name ending in the platform's library extension is opened at all.
    if (path.size() < kExtension.size() ||
        path.compare(path.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
    {
        return false;
    }
    platform::Library library(path);
    // Looking up both entry symbols tells a VST 2.4 library from a VST3 one that shares the
    // extension.
    return library.isOpen() && library.symbol("VSTPluginMain") && !library.symbol("GetPluginFactory");
}

// A normalised value as the controller shows it, with the parameter's units.
std::string shownValue(IEditController* controller, const ParameterInfo& info, ParamValue value)
{
    // The buffer starts zeroed, so if the controller writes nothing the shown text is empty; units
    // are added only when the parameter has them.
    String128 shown{};
    controller->getParamStringByValue(info.id, value, shown);
    std::string text = utf8(shown);
    if (info.units[0])
    {
        text += ' ' + utf8(info.units);
    }
    return printableAscii(text);
}

void listParameters(std::ostream& out, IEditController* controller)
{
    const int32 count = controller->getParameterCount();
    out << "Parameters: " << count << '\n';
    for (int32 i = 0; i < count; ++i)
    {
        ParameterInfo info{};
        if (controller->getParameterInfo(i, info) != kResultOk)
        {
            continue;
        }
        // Each parameter prints its current and default normalised values to six places, its shown
        // value, step count, flags in hex and the shown ends of its range. std::dec restores
        // decimal output for later numbers.
        const ParamValue value = controller->getParamNormalized(info.id);
        out << "  id " << info.id << " \"" << printableAscii(utf8(info.title))
            << "\" = " << formatFixed(value, 6) << " (" << shownValue(controller, info, value) << "), steps "
            << info.stepCount << ", default " << formatFixed(info.defaultNormalizedValue, 6) << ", flags 0x"
            << std::hex << info.flags << std::dec << ", range " << shownValue(controller, info, 0.0) << " to "
            << shownValue(controller, info, 1.0) << '\n';
    }
}

int listCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    // list takes exactly one argument after the command name.
    if (args.size() != 2)
    {
        throw UsageError("list wants one plug-in");
    }
    if (isVst2Library(args[1]))
    {
        Vst2Plugin plugin(args[1]);
        out << "Plug-in: " << args[1] << " (VST 2.4)\n";
        // The wrapper builds its patch when it opens; the report is there at once.
        reportLeftOutModules(err, leftOutModulesOfVst2(plugin));
        listVst2Plugin(out, plugin);
        return 0;
    }
    Vst3Module module(args[1]);
    IPluginFactory* factory = module.factory();
    out << "Plug-in: " << module.libraryPath() << '\n';
    PFactoryInfo info{};
    // Factory details are printed only when the factory gives them.
    if (factory->getFactoryInfo(&info) == kResultOk)
    {
        out << "Factory: vendor \"" << printableAscii(fieldText(info.vendor)) << "\", url \""
            << printableAscii(fieldText(info.url)) << "\", e-mail \"" << printableAscii(fieldText(info.email))
            << "\", flags 0x" << std::hex << info.flags << std::dec << '\n';
    }
    // Every class the factory describes is listed with its class id in registry form, before any
    // instance is made.
    const auto classes = describeClasses(factory);
    out << "Classes: " << classes.size() << '\n';
    for (std::size_t i = 0; i < classes.size(); ++i)
    {
        const ClassDescription& c = classes[i];
        out << "  " << i << " \"" << printableAscii(c.name) << "\" (" << printableAscii(c.category) << ") "
            << uidToRegistryString(c.cid) << ", vendor \"" << printableAscii(c.vendor) << "\", version \""
            << printableAscii(c.version) << "\", sub-categories \"" << printableAscii(c.subCategories)
            << "\", " << printableAscii(c.sdkVersion) << '\n';
    }
    // The braces end the instance before the context and module, both declared earlier, are
    // released.
    auto context = Ptr<HostContext>::adopt(new HostContext);
    {
        PluginInstance instance(factory, *context.get());
        // The processor builds its patch when it is first asked for its state (or activated).
        instance.saveState();
        reportLeftOutModules(err, leftOutModulesOf(instance));
        listBuses(out, instance);
        listParameters(out, instance.controller());
    }
    return 0;
}

// Builds one name per output channel, across all audio output buses in order. A mono bus "Out"
// gives "Out", and a stereo bus "Main" gives "Main 1" and "Main 2".
std::vector<std::string> outputChannelNames(const PluginInstance& instance)
{
    std::vector<std::string> names;
    for (const BusDescription& bus : instance.buses(kAudio, kOutput))
    {
        for (int32 c = 0; c < bus.channelCount; ++c)
        {
            const std::string name = printableAscii(bus.name);
            names.push_back(bus.channelCount == 1 ? name : name + " " + std::to_string(c + 1));
        }
    }
    return names;
}

// The rendered output into the WAVE file when there is one and through the level meter, on the
// thread that writes behind the render.
class RenderOutput final : public AudioSink
{
public:
    RenderOutput(WaveWriter* file, LevelMeter* meter, RenderProgress* progress)
        : file_(file), meter_(meter), progress_(progress)
    {
    }
    // Each block goes to the file, then to the meter, then adds n frames to the progress. Either
    // the file or the meter may be null; both callers pass a progress.
    void write(const float* const* channels, int count, int n) override
    {
        if (file_)
        {
            file_->write(channels, count, n);
        }
        if (meter_)
        {
            meter_->write(channels, count, n);
        }
        progress_->advance(n);
    }
    bool writeFrames(const float* frames, int count, int n) override
    {
        if (file_)
        {
            file_->writeFrames(frames, count, n);
        }
        if (meter_)
        {
            meter_->writeFrames(frames, count, n);
        }
        progress_->advance(n);
        return true;
    }

private:
    WaveWriter* file_;
    LevelMeter* meter_;
    RenderProgress* progress_;
};

// The plug-in id a VST 2.4 plug-in's state names (its chunk is the wrapper's, the processor's state
// first), as program files may carry it in place of the unique id.
std::optional<int32_t> pluginIdOfVst2State(Vst2Plugin& plugin)
{
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    // If there is no chunk, or the wrapper format cannot split it, the id is unknown.
    if (size <= 0 || !data)
    {
        return std::nullopt;
    }
    const auto states = preset_files::splitWrapperChunk(
        std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)));
    return states ? pluginIdOfState(states->component) : std::nullopt;
}

double signalRate(const RenderOptions& o)
{
    // A generated signal runs at 48000 Hz unless --rate says otherwise.
    return o.rate.value_or(48000.0);
}

int64_t signalFrames(const RenderOptions& o)
{
    // --frames is used when given. Otherwise the count is length times rate, rounded: by default 1
    // s at 48000 Hz gives 48000 frames, and --length 2.5 --rate 44100 gives 110250.
    return o.frames ? *o.frames : std::llround(o.length.value_or(1.0) * signalRate(o));
}

// A file is rendered at the rates --rate takes, or not at all.
void checkFileRate(const WaveReader& file, const std::string& path)
{
    if (!isRunnableSampleRate(file.sampleRate()))
    {
        throw std::runtime_error(path + " has a sample rate of " + formatFixed(file.sampleRate(), 0) +
                                 " Hz: ts_host renders at " + std::to_string(kLowestSampleRate) + " to " +
                                 std::to_string(kHighestSampleRate) + " Hz");
    }
}

// An input file is rendered as far as it goes; one cut short is said to be.
void warnIfCutShort(std::ostream& err, const WaveReader& file, const std::string& path)
{
    if (file.missingFrames() > 0)
    {
        err << "ts_host: " << path << " is cut short: its header claims " << file.missingFrames()
            << " frames more than the " << file.frames() << " it holds, which are rendered\n";
    }
}

// Every --set, --cc and --note lands on a sample of the render, or the render is refused.
void checkPointsWithinRender(const RenderSettings& settings, int64_t frames)
{
    const auto check = [frames](const char* option, int64_t sample)
    {
        // A point must fall on an existing frame: with 480 frames, sample 479 is the last one
        // allowed, and a render of 0 frames refuses every point.
        if (sample >= frames)
        {
            throw UsageError(std::string(option) + " at sample " + std::to_string(sample) +
                             " lies past the render's end (" + std::to_string(frames) + " frames)");
        }
    };
    for (const ParameterChange& c : settings.changes)
    {
        check("--set", c.sample);
    }
    for (const ControllerChange& c : settings.controllers)
    {
        check("--cc", c.sample);
    }
    for (const NoteChange& c : settings.notes)
    {
        check("--note", c.sample);
    }
}

void refuseUnknownParameter(ParamID id, const char* kind)
{
    // Always throws. kind is "index" for a VST 2.4 plug-in and "id" for a VST3 one, matching what
    // --set names for each.
    throw UsageError("--set: the plug-in has no parameter of " + std::string(kind) + " " +
                     std::to_string(id) + "; ts_host list shows its parameters");
}

// "input 3" or "inputs 3 to 5": `word`'s numbers `first` to `last`, from 1.
std::string numbered(const std::string& word, int first, int last)
{
    return first == last ? word + ' ' + std::to_string(first)
                         : word + "s " + std::to_string(first) + " to " + std::to_string(last);
}

// Says on `err` how the input's channels meet the plug-in's inputs, when their counts differ.
void describeChannelMapping(std::ostream& err, int given, int inputs)
{
    // With 1 channel given and 2 inputs, this prints "the input's 1 channel feeds the plug-in's
    // input 1; input 2 gets silence". With 4 given and 2 inputs, it prints "the plug-in takes 2
    // input channels: the input's channels 3 to 4 are left out". Equal counts print nothing.
    if (given < inputs)
    {
        const bool one = inputs - given == 1;
        if (given == 0)
        {
            err << "ts_host: the input has no channels; the plug-in's ";
        }
        else
        {
            err << "ts_host: the input's " << given << (given == 1 ? " channel feeds" : " channels feed")
                << " the plug-in's " << numbered("input", 1, given) << "; ";
        }
        err << numbered("input", given + 1, inputs) << (one ? " gets" : " get") << " silence\n";
    }
    else if (given > inputs)
    {
        const bool one = given - inputs == 1;
        err << "ts_host: the plug-in takes " << inputs << " input channel" << (inputs == 1 ? "" : "s")
            << ": the input's " << numbered("channel", inputs + 1, given) << (one ? " is" : " are")
            << " left out\n";
    }
}

// A render whose output holds a sample that is not a number or infinite fails (reportLevels): it
// writes none of its files.
bool holdsOnlyFiniteSamples(const LevelMeter& meter)
{
    const std::vector<ChannelLevel> levels = meter.levels();
    return std::all_of(levels.begin(), levels.end(),
                       [](const ChannelLevel& level) { return isFinite(level); });
}

// The level table when it is wanted, and the exit status: 1 when any output channel holds a sample
// that is not a number or infinite, said on `err`.
int reportLevels(std::ostream& out, std::ostream& err, bool quiet, const std::string& header,
                 const LevelMeter& meter, int outputChannels, const std::vector<std::string>& names)
{
    std::vector<ChannelLevel> levels = meter.levels();
    // The meter's list is cut or padded to the plug-in's output count, so the table and the
    // finiteness check cover exactly its channels.
    levels.resize(static_cast<std::size_t>(outputChannels));
    if (!quiet)
    {
        out << header;
        printLevels(out, levels, names);
    }
    std::string broken;
    for (std::size_t c = 0; c < levels.size(); ++c)
    {
        if (!isFinite(levels[c]))
        {
            // Channels are numbered from 1. A comma in the list, as in "1, 3", makes the message
            // say "channels"; a single number says "channel".
            broken += (broken.empty() ? "" : ", ") + std::to_string(c + 1);
        }
    }
    if (broken.empty())
    {
        return 0;
    }
    err << "ts_host: the output holds samples that are not finite (NaN or infinity) in channel"
        << (broken.find(',') == std::string::npos ? " " : "s ") << broken << '\n';
    return 1;
}

std::string renderedHeader(int64_t frames, double sampleRate, int outputChannels, const RenderOptions& o,
                           const char* kind)
{
    // For example: "Rendered 48000 frames at 48000 Hz, 2 channels (VST 2.4), into out.wav".
    return "Rendered " + std::to_string(frames) + " frames at " + formatFixed(sampleRate, 0) + " Hz, " +
           std::to_string(outputChannels) + " channels" + kind +
           (o.outPath.empty() ? std::string() : ", into " + o.outPath) + '\n';
}

// The render through a VST 2.4 plug-in: --set takes parameter indices, --load-preset every preset
// file the VST3 form takes (a bank file's chunk set as a bank's, every other as a program's), the
// states go through its chunks (vst2_state.h); what only a VST3 host offers (MIDI controllers and
// notes, the run loop) is refused.
int renderVst2(const RenderOptions& o, std::ostream& out, std::ostream& err, bool progressShown)
{
    // MIDI controllers, notes and --no-run-loop have no VST 2.4 form, so the render is refused
    // before the library loads.
    if (!o.settings.controllers.empty() || !o.settings.notes.empty() || !o.runLoop)
    {
        throw UsageError("a VST 2.4 plug-in takes --in, --signal, --out, --block, --set, the states, "
                         "--load-preset, --save-preset with an .fxp file and the signal options");
    }
    if (!o.savePreset.empty() && platform::lowerExtension(o.savePreset) != "fxp")
    {
        throw UsageError("a VST 2.4 plug-in's --save-preset writes a program file (.fxp): " + o.savePreset);
    }
    Vst2Plugin plugin(o.plugin);
    for (const ParameterChange& change : o.settings.changes)
    {
        // Here a --set id is a parameter index and must be below numParams; a negative parameter
        // count is taken as none, so every --set is then refused.
        if (change.id >= static_cast<ParamID>(std::max(plugin.effect().numParams, 0)))
        {
            refuseUnknownParameter(change.id, "index");
        }
    }
    if (!o.loadState.empty())
    {
        const PluginState state = readStateFile(o.loadState);
        // The state file's plug-in is compared with the id in the plug-in's current state before
        // anything is restored.
        refuseStateOfAnotherPlugin(o.loadState, state, pluginIdOfVst2State(plugin));
        restoreVst2State(plugin, state);
    }
    if (!o.loadPreset.empty())
    {
        const PresetOwner owner =
            vst2PresetOwner(plugin.effect().uniqueID, pluginIdOfVst2State(plugin), o.loadPreset);
        const LoadedPreset preset = readPresetFile(o.loadPreset, owner);
        std::string chunk = preset_files::wrapperChunk(preset.state.processor, preset.state.controller);
        // The second argument tells the plug-in how to take the chunk: 0 as a bank, 1 as a
        // program.
        plugin.dispatch(vst2::effSetChunk, preset.bank ? 0 : 1, static_cast<vst2::VstIntPtr>(chunk.size()),
                        chunk.data());
    }
    const int inputChannels = plugin.effect().numInputs;
    const int outputChannels = plugin.effect().numOutputs;
    std::unique_ptr<AudioSource> input;
    int givenChannels = 0;
    if (!o.inPath.empty())
    {
        auto file = std::make_unique<WaveReader>(o.inPath);
        checkFileRate(*file, o.inPath);
        givenChannels = file->channelCount();
        input = std::move(file);
    }
    else
    {
        // Without --channels, the signal has as many channels as the plug-in has inputs.
        givenChannels = o.channels ? *o.channels : inputChannels;
        input = std::make_unique<SignalSource>(o.signal, givenChannels, signalFrames(o), signalRate(o));
    }
    // The points are checked against the input's length only once the source exists, since a
    // file's length is known only when it is open.
    checkPointsWithinRender(o.settings, input->frames());
    if (auto* file = dynamic_cast<WaveReader*>(input.get()))
    {
        warnIfCutShort(err, *file, o.inPath);
    }
    describeChannelMapping(err, givenChannels, inputChannels);
    std::vector<Vst2Plugin::ParameterChange> changes;
    for (const ParameterChange& change : o.settings.changes)
    {
        // The VST 2.4 render takes int32 indices and float values, so each change is narrowed.
        changes.push_back({change.sample, static_cast<int32_t>(change.id), static_cast<float>(change.value)});
    }
    std::unique_ptr<WaveWriter> file;
    if (!o.outPath.empty())
    {
        file = std::make_unique<WaveWriter>(o.outPath, outputChannels, input->sampleRate());
    }
    LevelMeter meter;
    // Progress is drawn only when the caller allows it and --quiet was not given.
    RenderProgress progress(err, progressShown && !o.quiet, input->frames(), input->sampleRate(),
                            errorTerminalColumns);
    RenderOutput output(file.get(), &meter, &progress);
    // Both the pipeline and the plug-in use the first --block size only.
    renderPipelined(*input, inputChannels, &output, outputChannels, o.settings.blockSizes.front(),
                    [&](AudioSource& source, AudioSink& sink) {
                        plugin.renderStream(source, sink, o.settings.blockSizes.front(), std::move(changes));
                    });
    // The output file is closed only when every sample is finite.
    if (file && holdsOnlyFiniteSamples(meter))
    {
        progress.writing(o.outPath);
        file->close();
    }
    progress.finish();
    reportLeftOutModules(err, leftOutModulesOfVst2(plugin));
    if (!o.saveState.empty())
    {
        writeStateFile(o.saveState, vst2State(plugin));
    }
    if (!o.savePreset.empty())
    {
        writeVst2ProgramFile(o.savePreset, plugin, o.loadPreset);
    }
    std::vector<std::string> names;
    for (int c = 0; c < outputChannels; ++c)
    {
        vst2::VstPinProperties pin{};
        // Each output channel's name is the label of its output pin.
        plugin.dispatch(vst2::effGetOutputProperties, c, 0, &pin);
        names.push_back(printableAscii(fieldText(pin.label)));
    }
    return reportLevels(out, err, o.quiet,
                        renderedHeader(input->frames(), input->sampleRate(), outputChannels, o, " (VST 2.4)"),
                        meter, outputChannels, names);
}

int renderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool progressShown)
{
    const RenderOptions o = parseRenderOptions(args);
    if (isVst2Library(o.plugin))
    {
        return renderVst2(o, out, err, progressShown);
    }
    // The largest --block size is the block the processor is set up for. With no sizes it is 0,
    // and the instance is made without a setup.
    const int maxBlock = o.settings.blockSizes.empty()
                             ? 0
                             : *std::max_element(o.settings.blockSizes.begin(), o.settings.blockSizes.end());
    // A file is opened and read ahead (all its channels) before the plug-in loads, which takes a
    // while: the render then starts with its first chunks waiting.
    std::unique_ptr<WaveReader> file;
    // The owner of the generated source, made later; input points into it or into file.
    std::unique_ptr<AudioSource> signal; // what is rendered when no file is
    // Feeds the render: for a file it starts before the plug-in loads, and for a signal once the
    // plug-in's input count is known.
    std::unique_ptr<ReadAhead> readAhead;
    if (!o.inPath.empty())
    {
        file = std::make_unique<WaveReader>(o.inPath);
        checkFileRate(*file, o.inPath);
        // A file's rate, points and length are all checked before the plug-in loads, so a bad file
        // fails quickly.
        checkPointsWithinRender(o.settings, file->frames());
        warnIfCutShort(err, *file, o.inPath);
        readAhead = std::make_unique<ReadAhead>(
            *file, file->channelCount(), chunkShapeFor(file->channelCount(), file->frames(), maxBlock));
    }
    else
    {
        checkPointsWithinRender(o.settings, signalFrames(o));
    }
    Vst3Module module(o.plugin);
    // The run-loop choice goes to the host context, which outlives the instance made below.
    auto context = Ptr<HostContext>::adopt(new HostContext(o.runLoop));
    LevelMeter meter;
    std::vector<std::string> names;
    int64_t frames = 0;
    double sampleRate = 0.0;
    int outputChannels = 0;
    {
        // input is the file when there is one; otherwise it is set to the generated signal below.
        AudioSource* input = file.get();
        // The processor learns the rate and the largest block before anything else, so it prepares
        // its engine once.
        ProcessSetup setup{o.settings.processMode, kSample32, maxBlock,
                           input ? input->sampleRate() : signalRate(o)};
        PluginInstance instance(module.factory(), *context.get(), maxBlock > 0 ? &setup : nullptr);
        const std::set<ParamID> ids = parameterIds(instance.controller());
        // Every --set id must be one the controller reports, and this is checked before any state
        // or preset is loaded.
        for (const ParameterChange& change : o.settings.changes)
        {
            if (ids.count(change.id) == 0)
            {
                refuseUnknownParameter(change.id, "id");
            }
        }
        if (!o.loadState.empty())
        {
            const PluginState state = readStateFile(o.loadState);
            // The state file's plug-in is compared with the id in the instance's current processor
            // state before restoring it.
            refuseStateOfAnotherPlugin(o.loadState, state, pluginIdOfState(instance.saveState().processor));
            instance.restoreState(state);
        }
        // The owner is made even without --load-preset, because --save-preset writes with it after
        // the render.
        PresetOwner owner = vst3PresetOwner(module.factory(), instance.classId());
        if (!o.loadPreset.empty())
        {
            // Program and bank files may carry the plug-in id, and every preset text names it: only
            // the plug-in's state tells it.
            owner.ids.pluginId = pluginIdOfState(instance.saveState().processor);
            instance.restoreState(readPresetFile(o.loadPreset, owner).state);
        }
        const int inputChannels = instance.channelCount(kInput);
        if (!input)
        {
            const int channels = o.channels ? *o.channels : inputChannels;
            // The signal is made only now because its default channel count is the plug-in's input
            // count. ReadAhead then shapes it to exactly inputChannels.
            signal = std::make_unique<SignalSource>(o.signal, channels, signalFrames(o), signalRate(o));
            input = signal.get();
            readAhead = std::make_unique<ReadAhead>(*input, inputChannels,
                                                    chunkShapeFor(inputChannels, input->frames(), maxBlock));
            describeChannelMapping(err, channels, inputChannels);
        }
        else
        {
            describeChannelMapping(err, file->channelCount(), inputChannels);
        }
        // Copied out so that the level report after the braces can use them once the instance is
        // gone.
        frames = input->frames();
        sampleRate = input->sampleRate();
        outputChannels = instance.channelCount(kOutput);
        // The file is written as the render goes, so memory does not grow with its length.
        std::unique_ptr<WaveWriter> outFile;
        if (!o.outPath.empty())
        {
            // The writer takes the plug-in's output count and the input's rate, both known only
            // after loading.
            outFile = std::make_unique<WaveWriter>(o.outPath, outputChannels, sampleRate);
        }
        // Measured even when no table is printed: a render whose output is not finite fails.
        RenderProgress progress(err, progressShown && !o.quiet, frames, sampleRate, errorTerminalColumns);
        RenderOutput output(outFile.get(), &meter, &progress);
        renderPipelined(*readAhead, &output, outputChannels, maxBlock,
                        [&](AudioSource& source, AudioSink& sink)
                        { renderStream(instance, *context.get(), source, sink, o.settings); });
        // Finiteness decides whether the output file is kept and whether the state and preset are
        // saved.
        const bool finite = holdsOnlyFiniteSamples(meter);
        if (outFile && finite)
        {
            progress.writing(o.outPath);
            outFile->close();
        }
        progress.finish();
        reportLeftOutModules(err, leftOutModulesOf(instance));
        names = outputChannelNames(instance);
        if (finite && !o.saveState.empty())
        {
            // The state is taken after the render, so it holds what the plug-in ended with.
            writeStateFile(o.saveState, instance.saveState());
        }
        if (finite && !o.savePreset.empty())
        {
            writePresetFile(o.savePreset, owner, instance.saveState(), o.loadPreset);
        }
    }
    // The level report comes after the instance is released. Its status, 1 when any sample is not
    // finite, becomes the command's.
    return reportLevels(out, err, o.quiet, renderedHeader(frames, sampleRate, outputChannels, o, ""), meter,
                        outputChannels, names);
}
bool isHelpOption(const std::string& arg)
{
    return arg == "--help" || arg == "-h";
}

EditorOptions parseEditorOptions(const std::vector<std::string>& args)
{
    EditorOptions o;
    if (args.size() < 2)
    {
        throw UsageError("editor wants a plug-in");
    }
    o.plugin = args[1];
    for (std::size_t i = 2; i < args.size(); ++i)
    {
        const std::string& name = args[i];
        requireValue(args, i, kEditorValueOptions);
        // The pre-increment steps over the value; a repeated option replaces the earlier one.
        const std::string& value = args[++i];
        if (name == "--screenshot")
        {
            o.screenshot = value;
        }
        else if (name == "--seconds")
        {
            const auto seconds = parseDouble(value);
            // The time must be above 0 and at most a day; a NaN is refused by the negated test.
            if (!seconds || !(*seconds > 0.0 && *seconds <= 86400.0))
            {
                throw UsageError("--seconds wants a time above 0, up to 86400: " + value);
            }
            o.seconds = *seconds;
        }
    }
    return o;
}
} // namespace

int runHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressShown)
{
    try
    {
        if (args.empty())
        {
            throw UsageError("no command");
        }
        // A help option anywhere prints helpText for the first argument, so "render p --help"
        // prints help rather than rendering.
        if (args[0] == "help" || std::find_if(args.begin(), args.end(), isHelpOption) != args.end())
        {
            out << helpText(args[0]);
            return 0;
        }
        if (args[0] == "list")
        {
            return listCommand(args, out, err);
        }
        if (args[0] == "render")
        {
            return renderCommand(args, out, err, progressShown);
        }
        if (args[0] == "editor")
        {
            const EditorOptions options = parseEditorOptions(args);
            if (isVst2Library(options.plugin))
            {
                throw UsageError("editor opens VST3 plug-ins only: " + printableAscii(options.plugin) +
                                 " is a VST 2.4 plug-in");
            }
            return runEditor(options, out, err);
        }
        // Any first argument other than help, list, render or editor is refused with the usage
        // hint.
        throw UsageError("unknown command " + printableAscii(args[0]));
    }
    catch (const UsageError& e)
    {
        // UsageError is caught before std::exception, which it also is, so a wrong command line
        // gets the hint and status 2.
        err << "ts_host: " << e.what() << " (ts_host --help shows the options)\n";
        return 2;
    }
    catch (const std::invalid_argument& e)
    {
        // invalid_argument is a logic_error, not a runtime_error. It also exits with 2, but
        // without the hint.
        err << "ts_host: " << e.what() << '\n';
        return 2;
    }
    catch (const std::exception& e)
    {
        // Every other exception, including the refusals thrown as runtime_error above, exits with
        // 1.
        err << "ts_host: " << e.what() << '\n';
        return 1;
    }
}

} // namespace host
