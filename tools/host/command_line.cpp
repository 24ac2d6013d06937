#include "tools/host/command_line.h"

#include "engine/util/utf8.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "plugin/preset_files/fxp_file.h"
#include "tools/host/editor_window.h"
#include "tools/host/level_summary.h"
#include "tools/host/numbers.h"
#include "tools/host/preset_file.h"
#include "tools/host/render_pipeline.h"
#include "tools/host/state_file.h"
#include "tools/host/test_signal.h"
#include "tools/host/wave_file.h"
#include "vst/host/plugin_instance.h"
#include "vst/host/render.h"
#include "vst/host/vst2_plugin.h"
#include "vst/host/vst3_module.h"
#include "vst/midi_mapping.h"
#include "vst/text.h"
#include "vst/uid_text.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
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

struct RenderOptions
{
    std::string plugin;
    std::string inPath;
    std::string signal;
    std::string outPath;
    double rate = 48000.0;
    double length = 1.0;
    std::optional<int64_t> frames;
    std::optional<int> channels;
    RenderSettings settings;
    bool quiet = false;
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
    const auto equals = text.find('=');
    const auto at = text.find('@');
    if (equals == std::string::npos || at == std::string::npos || at < equals)
    {
        throw UsageError(option + " wants ID=VALUE@SAMPLE: " + text);
    }
    const auto id = parseInt(std::string_view(text).substr(0, equals));
    const auto value = parseDouble(std::string_view(text).substr(equals + 1, at - equals - 1));
    const auto sample = parseInt(std::string_view(text).substr(at + 1));
    if (!id || *id < 0 || *id > maxId || !value || !(*value >= 0.0 && *value <= 1.0) || !sample ||
        *sample < 0)
    {
        throw UsageError(option + " wants an id from 0 to " + std::to_string(maxId) +
                         ", a value from 0 to 1 and a sample >= 0: " + text);
    }
    return {*sample, static_cast<ParamID>(*id), *value};
}

RenderOptions parseRenderOptions(const std::vector<std::string>& args)
{
    RenderOptions o;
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
        if (i + 1 >= args.size())
        {
            throw UsageError(name + " wants a value");
        }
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
            if (!rate || !(*rate >= 1000.0 && *rate <= 1536000.0))
            {
                throw UsageError("--rate wants a sample rate from 1000 to 1536000: " + value);
            }
            o.rate = *rate;
        }
        else if (name == "--length")
        {
            const auto length = parseDouble(value);
            if (!length || !(*length >= 0.0 && *length <= 3600.0))
            {
                throw UsageError("--length wants seconds from 0 to 3600: " + value);
            }
            o.length = *length;
        }
        else if (name == "--frames")
        {
            const auto frames = parseInt(value);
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
            o.settings.changes.push_back(parseTimedValue(name, value, 0xFFFFFFFFll));
        }
        else if (name == "--cc")
        {
            const ParameterChange c = parseTimedValue(name, value, kCountCtrlNumber - 1);
            o.settings.controllers.push_back({c.sample, static_cast<int16>(c.id), c.value});
        }
        else if (name == "--note")
        {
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
        else
        {
            throw UsageError("unknown option " + name);
        }
    }
    if (o.inPath.empty() == o.signal.empty())
    {
        throw UsageError("render wants either --in or --signal");
    }
    // The output is written over in place while the input is still being read ahead.
    std::error_code unknown;
    if (!o.inPath.empty() && !o.outPath.empty() &&
        std::filesystem::equivalent(platform::fileSystemPath(o.inPath), platform::fileSystemPath(o.outPath),
                                    unknown))
    {
        throw UsageError("--out names the input file: " + o.outPath);
    }
    return o;
}

std::string busFlags(const BusDescription& bus)
{
    std::string text = bus.busType == kMain ? "main" : "aux";
    if (bus.flags & BusInfo::kDefaultActive)
    {
        text += ", default-active";
    }
    return text;
}

void listBuses(std::ostream& out, const PluginInstance& instance)
{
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
            out << "  " << i << " \"" << buses[i].name << "\" " << buses[i].channelCount << " channel"
                << (buses[i].channelCount == 1 ? "" : "s") << " (" << busFlags(buses[i]) << ")\n";
        }
    }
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
        const ParamValue value = controller->getParamNormalized(info.id);
        String128 shown{};
        controller->getParamStringByValue(info.id, value, shown);
        out << "  id " << info.id << " \"" << utf8(info.title) << "\" = " << formatFixed(value, 6) << " ("
            << utf8(shown);
        if (info.units[0])
        {
            out << ' ' << utf8(info.units);
        }
        out << "), steps " << info.stepCount << ", default " << formatFixed(info.defaultNormalizedValue, 6)
            << ", flags 0x" << std::hex << info.flags << std::dec << '\n';
    }
}

int listCommand(const std::vector<std::string>& args, std::ostream& out)
{
    if (args.size() != 2)
    {
        throw UsageError("list wants one plug-in");
    }
    Vst3Module module(args[1]);
    IPluginFactory* factory = module.factory();
    out << "Plug-in: " << module.libraryPath() << '\n';
    PFactoryInfo info{};
    if (factory->getFactoryInfo(&info) == kResultOk)
    {
        out << "Factory: vendor \"" << info.vendor << "\", url \"" << info.url << "\", e-mail \""
            << info.email << "\", flags 0x" << std::hex << info.flags << std::dec << '\n';
    }
    const auto classes = describeClasses(factory);
    out << "Classes: " << classes.size() << '\n';
    for (std::size_t i = 0; i < classes.size(); ++i)
    {
        const ClassDescription& c = classes[i];
        out << "  " << i << " \"" << c.name << "\" (" << c.category << ") " << uidToRegistryString(c.cid)
            << ", vendor \"" << c.vendor << "\", version \"" << c.version << "\", sub-categories \""
            << c.subCategories << "\", " << c.sdkVersion << '\n';
    }
    auto context = Ptr<HostContext>::adopt(new HostContext);
    {
        PluginInstance instance(factory, *context.get());
        listBuses(out, instance);
        listParameters(out, instance.controller());
    }
    return 0;
}

std::vector<std::string> outputChannelNames(const PluginInstance& instance)
{
    std::vector<std::string> names;
    for (const BusDescription& bus : instance.buses(kAudio, kOutput))
    {
        for (int32 c = 0; c < bus.channelCount; ++c)
        {
            names.push_back(bus.channelCount == 1 ? bus.name : bus.name + " " + std::to_string(c + 1));
        }
    }
    return names;
}

// The rendered output into the WAVE file and through the level meter, each when there is one (a
// quiet render prints no levels, so it measures none), on the thread that writes behind the render.
class RenderOutput final : public AudioSink
{
public:
    RenderOutput(WaveWriter* file, LevelMeter* meter) : file_(file), meter_(meter) {}
    bool keepsAnything() const { return file_ || meter_; }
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
        return true;
    }

private:
    WaveWriter* file_;
    LevelMeter* meter_;
};

// A VST 2.4 plug-in: a shared library (.so, on Windows .dll) with the VST 2.4 entry and no VST3
// factory.
bool isVst2Library(const std::string& path)
{
#if defined(_WIN32)
    constexpr std::string_view kExtension = ".dll";
#else
    constexpr std::string_view kExtension = ".so";
#endif
    if (path.size() < kExtension.size() ||
        path.compare(path.size() - kExtension.size(), kExtension.size(), kExtension) != 0)
    {
        return false;
    }
    platform::Library library(path);
    return library.isOpen() && library.symbol("VSTPluginMain") && !library.symbol("GetPluginFactory");
}

// The plug-in id a VST 2.4 plug-in's state names (its chunk is the wrapper's, the processor's state
// first), as program files may carry it in place of the unique id.
std::optional<int32_t> pluginIdOfVst2State(Vst2Plugin& plugin)
{
    void* data = nullptr;
    const auto size = plugin.dispatch(vst2::effGetChunk, 0, 0, &data);
    if (size <= 0 || !data)
    {
        return std::nullopt;
    }
    const auto states = preset_files::splitWrapperChunk(
        std::string_view(static_cast<const char*>(data), static_cast<std::size_t>(size)));
    return states ? pluginIdOfState(states->component) : std::nullopt;
}

// The render through a VST 2.4 plug-in: --set takes parameter indices, --load-preset a program or
// bank file (its chunk set as a program's or a bank's) or a property-list preset; what only a VST3 host
// offers (MIDI controllers and notes, states, VST3 presets, the run loop) is refused.
int renderVst2(const RenderOptions& o, std::ostream& out)
{
    const std::string presetExtension = platform::lowerExtension(o.loadPreset);
    if (!o.settings.controllers.empty() || !o.settings.notes.empty() || !o.loadState.empty() ||
        !o.saveState.empty() || !o.savePreset.empty() || !o.runLoop ||
        (!o.loadPreset.empty() && presetExtension != "fxp" && presetExtension != "fxb" &&
         presetExtension != "aupreset"))
    {
        throw UsageError("a VST 2.4 plug-in takes --in, --signal, --out, --block, --set, --load-preset with "
                         "an .fxp, .fxb or .aupreset file and the signal options");
    }
    Vst2Plugin plugin(o.plugin);
    if (!o.loadPreset.empty())
    {
        PresetOwner owner;
        owner.ids.vst2UniqueId = plugin.effect().uniqueID;
        owner.ids.pluginId = pluginIdOfVst2State(plugin);
        const LoadedPreset preset = readPresetFile(o.loadPreset, owner);
        std::string chunk = preset_files::wrapperChunk(preset.state.processor, preset.state.controller);
        plugin.dispatch(vst2::effSetChunk, preset.bank ? 0 : 1, static_cast<vst2::VstIntPtr>(chunk.size()),
                        chunk.data());
    }
    const int outputChannels = plugin.effect().numOutputs;
    std::unique_ptr<AudioSource> input;
    if (!o.inPath.empty())
    {
        input = std::make_unique<WaveReader>(o.inPath);
    }
    else
    {
        const int64_t length = o.frames ? *o.frames : std::llround(o.length * o.rate);
        input = std::make_unique<SignalSource>(o.signal, o.channels ? *o.channels : plugin.effect().numInputs,
                                               length, o.rate);
    }
    std::vector<Vst2Plugin::ParameterChange> changes;
    for (const ParameterChange& change : o.settings.changes)
    {
        changes.push_back({change.sample, static_cast<int32_t>(change.id), static_cast<float>(change.value)});
    }
    std::unique_ptr<WaveWriter> file;
    if (!o.outPath.empty())
    {
        file = std::make_unique<WaveWriter>(o.outPath, outputChannels, input->sampleRate());
    }
    LevelMeter meter;
    RenderOutput output(file.get(), o.quiet ? nullptr : &meter);
    renderPipelined(*input, plugin.effect().numInputs, output.keepsAnything() ? &output : nullptr,
                    outputChannels, o.settings.blockSizes.front(),
                    [&](AudioSource& source, AudioSink& sink) {
                        plugin.renderStream(source, sink, o.settings.blockSizes.front(), std::move(changes));
                    });
    if (file)
    {
        file->close();
    }
    if (!o.quiet)
    {
        std::vector<std::string> names;
        for (int c = 0; c < outputChannels; ++c)
        {
            vst2::VstPinProperties pin{};
            plugin.dispatch(vst2::effGetOutputProperties, c, 0, &pin);
            names.emplace_back(pin.label);
        }
        out << "Rendered " << input->frames() << " frames at " << formatFixed(input->sampleRate(), 0)
            << " Hz, " << outputChannels << " channels (VST 2.4)"
            << (o.outPath.empty() ? std::string() : ", into " + o.outPath) << '\n';
        std::vector<ChannelLevel> levels = meter.levels();
        levels.resize(static_cast<std::size_t>(outputChannels));
        printLevels(out, levels, names);
    }
    return 0;
}

int renderCommand(const std::vector<std::string>& args, std::ostream& out)
{
    const RenderOptions o = parseRenderOptions(args);
    if (isVst2Library(o.plugin))
    {
        return renderVst2(o, out);
    }
    const int maxBlock = o.settings.blockSizes.empty()
                             ? 0
                             : *std::max_element(o.settings.blockSizes.begin(), o.settings.blockSizes.end());
    // A file is opened and read ahead (all its channels) before the plug-in loads, which takes a
    // while: the render then starts with its first chunks waiting.
    std::unique_ptr<WaveReader> file;
    std::unique_ptr<AudioSource> signal; // what is rendered when no file is
    std::unique_ptr<ReadAhead> readAhead;
    if (!o.inPath.empty())
    {
        file = std::make_unique<WaveReader>(o.inPath);
        readAhead = std::make_unique<ReadAhead>(
            *file, file->channelCount(), chunkShapeFor(file->channelCount(), file->frames(), maxBlock));
    }
    Vst3Module module(o.plugin);
    auto context = Ptr<HostContext>::adopt(new HostContext(o.runLoop));
    LevelMeter meter;
    std::vector<std::string> names;
    int64_t frames = 0;
    double sampleRate = 0.0;
    int outputChannels = 0;
    {
        AudioSource* input = file.get();
        // The processor learns the rate and the largest block before anything else, so it prepares
        // its engine once.
        ProcessSetup setup{o.settings.processMode, kSample32, maxBlock, input ? input->sampleRate() : o.rate};
        PluginInstance instance(module.factory(), *context.get(), maxBlock > 0 ? &setup : nullptr);
        if (!o.loadState.empty())
        {
            instance.restoreState(readStateFile(o.loadState));
        }
        PresetOwner owner = vst3PresetOwner(module.factory(), instance.classId());
        if (!o.loadPreset.empty())
        {
            // Program and bank files may carry the plug-in id, which only the plug-in's state names.
            const std::string extension = platform::lowerExtension(o.loadPreset);
            if (extension == "fxp" || extension == "fxb")
            {
                owner.ids.pluginId = pluginIdOfState(instance.saveState().processor);
            }
            instance.restoreState(readPresetFile(o.loadPreset, owner).state);
        }
        if (!input)
        {
            const int64_t length = o.frames ? *o.frames : std::llround(o.length * o.rate);
            const int channels = o.channels ? *o.channels : instance.channelCount(kInput);
            signal = std::make_unique<SignalSource>(o.signal, channels, length, o.rate);
            input = signal.get();
            readAhead = std::make_unique<ReadAhead>(
                *input, instance.channelCount(kInput),
                chunkShapeFor(instance.channelCount(kInput), input->frames(), maxBlock));
        }
        frames = input->frames();
        sampleRate = input->sampleRate();
        outputChannels = instance.channelCount(kOutput);
        // The file is written as the render goes, so memory does not grow with its length.
        std::unique_ptr<WaveWriter> outFile;
        if (!o.outPath.empty())
        {
            outFile = std::make_unique<WaveWriter>(o.outPath, outputChannels, sampleRate);
        }
        RenderOutput output(outFile.get(), o.quiet ? nullptr : &meter);
        renderPipelined(*readAhead, output.keepsAnything() ? &output : nullptr, outputChannels, maxBlock,
                        [&](AudioSource& source, AudioSink& sink)
                        { renderStream(instance, *context.get(), source, sink, o.settings); });
        if (outFile)
        {
            outFile->close();
        }
        names = outputChannelNames(instance);
        if (!o.saveState.empty())
        {
            writeStateFile(o.saveState, instance.saveState());
        }
        if (!o.savePreset.empty())
        {
            writePresetFile(o.savePreset, owner, instance.saveState());
        }
    }
    if (!o.quiet)
    {
        out << "Rendered " << frames << " frames at " << formatFixed(sampleRate, 0) << " Hz, "
            << outputChannels << " channels" << (o.outPath.empty() ? std::string() : ", into " + o.outPath)
            << '\n';
        std::vector<ChannelLevel> levels = meter.levels();
        levels.resize(static_cast<std::size_t>(outputChannels));
        printLevels(out, levels, names);
    }
    return 0;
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
        if (i + 1 >= args.size())
        {
            throw UsageError(name + " wants a value");
        }
        const std::string& value = args[++i];
        if (name == "--screenshot")
        {
            o.screenshot = value;
        }
        else if (name == "--seconds")
        {
            const auto seconds = parseDouble(value);
            if (!seconds || !(*seconds > 0.0 && *seconds <= 86400.0))
            {
                throw UsageError("--seconds wants a time from 0 to 86400: " + value);
            }
            o.seconds = *seconds;
        }
        else
        {
            throw UsageError("unknown option " + name);
        }
    }
    return o;
}
} // namespace

int runHost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    try
    {
        if (args.empty() || args[0] == "--help" || args[0] == "-h")
        {
            if (args.empty())
            {
                throw UsageError("no command");
            }
            out << "usage: ts_host list <plug-in>\n"
                   "       ts_host render <plug-in> (--in FILE | --signal SIGNAL) [--out FILE] [options]\n"
                   "       ts_host editor <plug-in> [--screenshot FILE] [--seconds N]\n";
            return 0;
        }
        if (args[0] == "list")
        {
            return listCommand(args, out);
        }
        if (args[0] == "render")
        {
            return renderCommand(args, out);
        }
        if (args[0] == "editor")
        {
            return runEditor(parseEditorOptions(args), out, err);
        }
        throw UsageError("unknown command " + args[0]);
    }
    catch (const UsageError& e)
    {
        err << "ts_host: " << e.what() << "\n(ts_host --help shows the commands)\n";
        return 2;
    }
    catch (const std::invalid_argument& e)
    {
        err << "ts_host: " << e.what() << '\n';
        return 2;
    }
    catch (const std::exception& e)
    {
        err << "ts_host: " << e.what() << '\n';
        return 1;
    }
}

} // namespace host
