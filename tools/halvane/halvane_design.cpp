#include "tools/halvane/halvane_design.h"

#include <string>
#include <string_view>
#include <vector>

namespace halvane
{
namespace
{
// Plug indices of the modules the patch uses (their pin order).
constexpr int kMathIn1 = 0; // "Multiply", "Divide", "Subtract", "Level Adj"
constexpr int kMathIn2 = 1;
constexpr int kMathOut = 2;
constexpr int kControlOut = 6; // "Slider" "Signal Out", "List Entry" "Choice", "Text Entry" "Text Out"
constexpr int kOscPitch = 0;
constexpr int kOscWaveform = 2;
constexpr int kOscOut = 3;
constexpr int kOscFreqScale = 6;
constexpr int kClipIn = 0;
constexpr int kClipHi = 1;
constexpr int kClipLo = 2;
constexpr int kClipOut = 3;
constexpr int kSwitchChoice = 0;
constexpr int kSwitchOut = 1;
constexpr int kSwitchSpareInput = 2; // auto-duplicated: each routed input is a copy of it
constexpr int kLowPassIn = 0;        // "1 Pole LP"
constexpr int kLowPassPitch = 1;
constexpr int kLowPassOut = 2;
constexpr int kLowPassFreqScale = 3;
constexpr int kListIn = 0; // "Voltage To List"
constexpr int kListOut = 1;
constexpr int kXMixA = 0; // "X-Mix"
constexpr int kXMixB = 1;
constexpr int kXMixMix = 2;
constexpr int kXMixOut = 3;
constexpr int kXMixFadeLaw = 4;
constexpr int kHoldAudio = 0; // "Sample and Hold"
constexpr int kHoldClock = 1;
constexpr int kHoldOut = 2;
constexpr int kSplitChoice = 0; // "Switch (1->Many)"
constexpr int kSplitIn = 1;
constexpr int kSplitSpareOutput = 2; // auto-duplicated: each routed output is a copy of it
constexpr int kToVoltsIn = 1;        // "FloatToVolts"
constexpr int kToVoltsOut = 2;
constexpr int kToFloatIn = 0; // "VoltsToFloat2"
constexpr int kToFloatUpdateRate = 2;
constexpr int kToFloatOut = 3;
constexpr int kFixedOut = 0;    // "Fixed Values": its first value
constexpr int kShaperShape = 0; // "KV_Waveshaper"
constexpr int kShaperIn = 1;
constexpr int kShaperInterpolation = 3;
constexpr int kShaperOut = 4;
constexpr int kContainerFirstPlug = 3; // a container's own plugs come after its description's three

constexpr int kDirIn = 0;
constexpr int kDirOut = 1;
constexpr int kEnum = 0;
constexpr int kText = 1;
constexpr int kVolts = 5;
constexpr int kFloat = 6;

constexpr const char* kOscillatorWaveforms = "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise";
constexpr const char* kSineWaveform = "0";      // volts: the first entry of kOscillatorWaveforms
constexpr const char* kEqualIntensityLaw = "0"; // "X-Mix": the share follows the mix in a straight line
// Values reach the channels sixty times a second ("VoltsToFloat2" "Update Rate").
constexpr const char* kValueUpdatesPerSecond = "60";

static_assert(std::string_view(kCurves[kPlainCurve].shape) == "(-5,5)(5,-5)",
              "the plain curve passes the modulation on unbent");

constexpr int kTopContainer = 1;
constexpr int kMainContainer = 2;
constexpr int kMainIo = 3;
constexpr int kFirstParameterHandle = 100;
constexpr int kFirstModuleId = 1000;

// Bank container plugs, in document order: the eight LFOs' modulation amounts, the two curves'
// texts, the interpolation, then one output per (curve, LFO).
constexpr int kBankLfoIn = 0;
constexpr int kBankShapeIn = kLfos;
constexpr int kBankInterpolationIn = kBankShapeIn + kCurvesPerBankContainer;
constexpr int kBankFirstOut = kBankInterpolationIn + 1;
constexpr int kBankPlugCount = kBankFirstOut + kCurvesPerBankContainer * kLfos;

constexpr int bankOutput(int curveInBank, int lfo)
{
    return kBankFirstOut + curveInBank * kLfos + lfo;
}

// Channel container plugs, in document order: the channel's audio, its LFO bent through each curve,
// its bank's curve choice, its level and its bank's share of plain modulation as values, and the
// channel's audio out.
constexpr int kChannelAudioIn = 0;
constexpr int kChannelCurveIn = 1;
constexpr int kChannelShapeIn = kChannelCurveIn + static_cast<int>(kCurves.size());
constexpr int kChannelLevelIn = kChannelShapeIn + 1;
constexpr int kChannelPlainShareIn = kChannelLevelIn + 1;
constexpr int kChannelAudioOut = kChannelPlainShareIn + 1;
constexpr int kChannelPlugCount = kChannelAudioOut + 1;

int channelPlugDatatype(int plug)
{
    if (plug == kChannelShapeIn)
        return kEnum;
    if (plug == kChannelLevelIn || plug == kChannelPlainShareIn)
        return kFloat;
    return kVolts;
}

std::string oneBased(const char* prefix, int i, const char* suffix = "")
{
    return prefix + std::to_string(i + 1) + suffix;
}

// An "IO Mod" whose plugs are the other side of every plug of `container` (`datatypes` and
// `directions` per document plug).
std::vector<PlugElement> ioModPlugs(int container, const std::vector<int>& directions,
                                    const std::vector<int>& datatypes)
{
    std::vector<PlugElement> plugs;
    for (size_t i = 0; i < directions.size(); ++i)
        plugs.push_back(
            tiedPlug(1 - directions[i], datatypes[i], container, kContainerFirstPlug + static_cast<int>(i)));
    return plugs;
}

class Builder
{
public:
    Patch Build()
    {
        patch_.inputCount = kChannels;
        patch_.outputCount = kChannels;
        Module& top = patch_.top;
        top.id = kTopContainer;
        top.type = "Container";
        top.title = "Halvane 64X";
        top.isContainer = true;
        top.ownsPatchManager = true;

        std::vector<int> directions, datatypes;
        for (int c = 0; c < kChannels; ++c)
        {
            directions.push_back(kDirIn);
            datatypes.push_back(kVolts);
        }
        for (int c = 0; c < kChannels; ++c)
        {
            directions.push_back(kDirOut);
            datatypes.push_back(kVolts);
        }
        Module& main = top.modules.emplace_back();
        main.id = kMainContainer;
        main.type = "Container";
        main.title = "channels";
        main.isContainer = true;
        main.expandInline = false;
        main.ownsPatchManager = true;
        for (size_t i = 0; i < directions.size(); ++i)
            main.plugs.push_back(containerPlug(directions[i], datatypes[i]));
        patch_.parameterContainer = kMainContainer;

        int nextId = kMainIo;
        ContainerBuilder b(main, nextId);
        b.add("IO Mod", "host audio", ioModPlugs(kMainContainer, directions, datatypes));
        nextId = kFirstModuleId;

        AddControls(b);
        AddLfos(b);
        AddBanks(b);
        AddCurveAmounts(b);
        AddChannels(b);
        AddCustomShape(b);
        return std::move(patch_);
    }

private:
    int AddParameter(ContainerBuilder& b, Parameter p)
    {
        p.handle = kFirstParameterHandle + static_cast<int>(patch_.parameters.size());
        p.hostIndex = p.kind == ParameterKind::Text ? -1 : hostParameters_++;
        const char* control = p.kind == ParameterKind::Slider ? "Slider"
                              : p.kind == ParameterKind::List ? "List Entry"
                                                              : "Text Entry";
        p.module = b.add(control, p.name);
        patch_.parameters.push_back(p);
        return p.module;
    }

    int AddSlider(ContainerBuilder& b, std::string name, std::string group, double minimum, double maximum,
                  double defaultValue, std::string unit = {})
    {
        Parameter p;
        p.name = std::move(name);
        p.unit = std::move(unit);
        p.group = std::move(group);
        p.minimum = minimum;
        p.maximum = maximum;
        p.defaultValue = defaultValue;
        return AddParameter(b, p);
    }

    // The panel controls, in host parameter order.
    void AddControls(ContainerBuilder& b)
    {
        for (int c = 0; c < kChannels; ++c)
            levels_[c] = AddSlider(b, oneBased("Level ", c), "Levels", 0.0, 10.0, 10.0);
        for (int k = 0; k < kLfos; ++k)
            rates_[k] = AddSlider(b, oneBased("LFO ", k, " Rate"), "LFOs", kMinimumRateHz, kMaximumRateHz,
                                  kDefaultRatesHz[k], "Hz");
        for (int k = 0; k < kLfos; ++k)
            depths_[k] = AddSlider(b, oneBased("LFO ", k, " Depth"), "LFOs", 0.0, kMaximumDepthPercent,
                                   kDefaultDepthPercent, "%");
        Parameter shape;
        shape.kind = ParameterKind::List;
        shape.group = "Shapes";
        shape.maximum = static_cast<double>(kCurves.size() - 1);
        for (const Curve& curve : kCurves)
        {
            if (!shape.enumList.empty())
                shape.enumList += ',';
            shape.enumList += curve.name;
        }
        for (int bank = 0; bank < kBanks; ++bank)
        {
            shape.name = oneBased("Bank ", bank, " Shape");
            bankShapes_[bank] = AddParameter(b, shape);
        }
        interpolation_ = AddSlider(b, "Shape Interpolation", "Shapes", 0.0, 10.0, 0.0);
        for (int bank = 0; bank < kBanks; ++bank)
            curveAmounts_[bank] = AddSlider(b, oneBased("Bank ", bank, " Curve Amount"), "Shapes", 0.0, 100.0,
                                            kDefaultCurveAmountPercent, "%");
        curveAmountSync_ = AddSlider(b, "Curve Amount Sync", "Shapes", 0.0, 10.0, 0.0);
    }

    // Each LFO, from its rate and depth controls to its centred modulation amount.
    void AddLfos(ContainerBuilder& b)
    {
        for (int k = 0; k < kLfos; ++k)
        {
            const std::string lfo = oneBased("LFO ", k);
            // 1 V per kHz: "Multiply" gives the rate in volts (Hz) times 0.001 V in volts.
            const int pitch = b.add("Multiply", lfo + " pitch", {plugDefault(kMathIn2, "0.001")});
            b.connect(rates_[k], kControlOut, pitch, kMathIn1);
            lfos_[k] =
                b.add("Oscillator", lfo, {plugDefault(kOscWaveform, "0"), plugDefault(kOscFreqScale, "1")});
            const int osc = lfos_[k];
            b.connect(pitch, kMathOut, osc, kOscPitch);
            // The waveform is a constant of the design, kept where a patch editor shows and changes it.
            const int wave = b.add("Fixed Values", lfo + " waveform", {fixedValue(kSineWaveform)});
            const int waveList = b.add("Voltage To List", lfo + " waveform entry",
                                       {enumListOf(kListOut, kOscillatorWaveforms)});
            b.connect(wave, kFixedOut, waveList, kListIn);
            b.connect(waveList, kListOut, osc, kOscWaveform);
            const int raised = b.add("Subtract", lfo + " raised to 0..10 V", {plugDefault(kMathIn2, "-5")});
            b.connect(osc, kOscOut, raised, kMathIn1);
            const int fraction = b.add("Divide", lfo + " depth fraction", {plugDefault(kMathIn2, "100")});
            b.connect(depths_[k], kControlOut, fraction, kMathIn1);
            amounts_[k] = b.add("Multiply", lfo + " modulation amount");
            b.connect(raised, kMathOut, amounts_[k], kMathIn1);
            b.connect(fraction, kMathOut, amounts_[k], kMathIn2);
        }
        interpolationList_ =
            b.add("Voltage To List", "shape interpolation", {enumListOf(kListOut, kInterpolations)});
        b.connect(interpolation_, kControlOut, interpolationList_, kListIn);
    }

    // Four containers of sixteen waveshapers: bank container n bends every LFO through curves 2n
    // and 2n + 1, each shaper behind its own "Clipper" (0..10 V) and centring "Subtract".
    void AddBanks(ContainerBuilder& b)
    {
        for (int n = 0; n < kBanks; ++n)
        {
            std::vector<int> directions, datatypes;
            std::vector<PlugElement> plugs;
            for (int i = 0; i < kBankPlugCount; ++i)
            {
                const bool shape = i >= kBankShapeIn && i < kBankInterpolationIn;
                directions.push_back(i < kBankFirstOut ? kDirIn : kDirOut);
                datatypes.push_back(shape ? kText : i == kBankInterpolationIn ? kEnum : kVolts);
                plugs.push_back(containerPlug(directions.back(), datatypes.back()));
                if (shape)
                    plugs.back().attributes.emplace_back(
                        "Default",
                        kCurves[static_cast<size_t>(n * kCurvesPerBankContainer + i - kBankShapeIn)].shape);
            }
            const int bank = b.addContainer(oneBased("shaper bank ", n), plugs);
            banks_[n] = bank;
            {
                ContainerBuilder inside = b.into(bank);
                const int io = inside.add("IO Mod", "bank plugs", ioModPlugs(bank, directions, datatypes));
                for (int l = 0; l < kCurvesPerBankContainer; ++l)
                {
                    const Curve& curve = kCurves[static_cast<size_t>(n * kCurvesPerBankContainer + l)];
                    for (int k = 0; k < kLfos; ++k)
                    {
                        const std::string name = oneBased("LFO ", k, " ") + curve.name;
                        // Each shaper has its own limit, so a shaper's input never leaves the curve's
                        // range whatever the depth.
                        const int clip = inside.add("Clipper", name + " amount limit",
                                                    {plugDefault(kClipHi, "10"), plugDefault(kClipLo, "0")});
                        inside.connect(io, kBankLfoIn + k, clip, kClipIn);
                        const int centred =
                            inside.add("Subtract", name + " centred", {plugDefault(kMathIn2, "5")});
                        inside.connect(clip, kClipOut, centred, kMathIn1);
                        const int shaper = inside.add("KV_Waveshaper", name);
                        inside.connect(centred, kMathOut, shaper, kShaperIn);
                        inside.connect(io, kBankShapeIn + l, shaper, kShaperShape);
                        inside.connect(io, kBankInterpolationIn, shaper, kShaperInterpolation);
                        inside.connect(shaper, kShaperOut, io, bankOutput(l, k));
                    }
                }
            }
            for (int k = 0; k < kLfos; ++k)
                b.connect(amounts_[k], kMathOut, bank, kContainerFirstPlug + kBankLfoIn + k);
            b.connect(interpolationList_, kListOut, bank, kContainerFirstPlug + kBankInterpolationIn);
        }
    }

    // Per bank, the share of plain modulation its channels take ("Bank b Curve Amount"), free or
    // held from one start of LFO 1's cycle to the next, sent to the channels as a value.
    void AddCurveAmounts(ContainerBuilder& b)
    {
        const int syncList =
            b.add("Voltage To List", "curve amount sync", {enumListOf(kListOut, kCurveAmountSyncs)});
        b.connect(curveAmountSync_, kControlOut, syncList, kListIn);
        // LFO 1 reaches the holds only while they are in use, so they sleep otherwise.
        std::vector<PlugElement> routed(2, extraCopyOf(kSplitSpareOutput));
        const int clock = b.add("Switch (1->Many)", "curve amount sync clock", routed);
        b.connect(syncList, kListOut, clock, kSplitChoice);
        b.connect(lfos_[kSyncLfo], kOscOut, clock, kSplitIn);
        const int syncedClock = kSplitSpareOutput + 1;
        // The share is a ratio in volts (1 V: all plain), as "Multiply" takes its inputs.
        const int allPlain = b.add("Fixed Values", "all plain modulation", {fixedValue("1")});
        for (int bank = 0; bank < kBanks; ++bank)
        {
            const std::string name = oneBased("bank ", bank);
            const int tenth = b.add("Divide", name + " curve amount over 10", {plugDefault(kMathIn2, "10")});
            b.connect(curveAmounts_[bank], kControlOut, tenth, kMathIn1);
            const int mix = b.add("Subtract", name + " curve amount centred", {plugDefault(kMathIn2, "5")});
            b.connect(tenth, kMathOut, mix, kMathIn1);
            // +5 V (full curve) gives Input A, none; -5 V Input B, all.
            const int share =
                b.add("X-Mix", name + " plain share",
                      {plugDefault(kXMixA, "0"), plugDefault(kXMixFadeLaw, kEqualIntensityLaw)});
            b.connect(allPlain, kFixedOut, share, kXMixB);
            b.connect(mix, kMathOut, share, kXMixMix);
            const int held = b.add("Sample and Hold", name + " plain share held");
            b.connect(share, kXMixOut, held, kHoldAudio);
            b.connect(clock, syncedClock, held, kHoldClock);
            std::vector<PlugElement> inputs(2, extraCopyOf(kSwitchSpareInput));
            const int chosen = b.add("Switch (Many->1)", name + " plain share free or held", inputs);
            b.connect(syncList, kListOut, chosen, kSwitchChoice);
            b.connect(share, kXMixOut, chosen, kSwitchSpareInput);
            b.connect(held, kHoldOut, chosen, kSwitchSpareInput + 1);
            plainShares_[bank] = b.add("VoltsToFloat2", name + " plain share value",
                                       {plugDefault(kToFloatUpdateRate, kValueUpdatesPerSecond)});
            b.connect(chosen, kSwitchOut, plainShares_[bank], kToFloatIn);
        }
    }

    // The text of the "Custom" curve, which the panel's shape editor draws, to the shape input of
    // the bank container that bends the LFOs through that curve.
    void AddCustomShape(ContainerBuilder& b)
    {
        Parameter custom;
        custom.kind = ParameterKind::Text;
        custom.name = "Custom Shape";
        custom.group = "Shapes";
        custom.defaultText = kCurves[kCustomCurve].shape;
        const int text = AddParameter(b, custom);
        const int n = static_cast<int>(kCustomCurve) / kCurvesPerBankContainer;
        const int curveInBank = static_cast<int>(kCustomCurve) % kCurvesPerBankContainer;
        b.connect(text, kControlOut, banks_[n], kContainerFirstPlug + kBankShapeIn + curveInBank);
    }

    // Each channel in its own container: its selector among its LFO's curves, the blend with the
    // plain modulation, its de-click filter, the modulated level and the channel level.
    void AddChannels(ContainerBuilder& b)
    {
        std::vector<int> directions, datatypes;
        std::vector<PlugElement> plugs;
        for (int i = 0; i < kChannelPlugCount; ++i)
        {
            directions.push_back(i == kChannelAudioOut ? kDirOut : kDirIn);
            datatypes.push_back(channelPlugDatatype(i));
            plugs.push_back(containerPlug(directions.back(), datatypes.back()));
        }
        for (int c = 0; c < kChannels; ++c)
        {
            const std::string channel = oneBased("channel ", c);
            const int k = lfoOfChannel(c);
            const int bank = bankOfChannel(c);
            const int level = b.add("VoltsToFloat2", channel + " level value",
                                    {plugDefault(kToFloatUpdateRate, kValueUpdatesPerSecond)});
            b.connect(levels_[c], kControlOut, level, kToFloatIn);

            const int strip = b.addContainer(channel, plugs);
            AddChannelStrip(b.into(strip), channel, ioModPlugs(strip, directions, datatypes));

            const auto plug = [](int i) { return kContainerFirstPlug + i; };
            b.connect(kMainIo, c, strip, plug(kChannelAudioIn));
            for (int j = 0; j < static_cast<int>(kCurves.size()); ++j)
                b.connect(banks_[j / kCurvesPerBankContainer],
                          kContainerFirstPlug + bankOutput(j % kCurvesPerBankContainer, k), strip,
                          plug(kChannelCurveIn + j));
            b.connect(bankShapes_[bank], kControlOut, strip, plug(kChannelShapeIn));
            b.connect(level, kToFloatOut, strip, plug(kChannelLevelIn));
            b.connect(plainShares_[bank], kToFloatOut, strip, plug(kChannelPlainShareIn));
            b.connect(strip, plug(kChannelAudioOut), kMainIo, kChannels + c);
        }
    }

    static void AddChannelStrip(ContainerBuilder inside, const std::string& channel,
                                std::vector<PlugElement> ioPlugs)
    {
        const int io = inside.add("IO Mod", channel + " plugs", std::move(ioPlugs));
        std::vector<PlugElement> routed(kCurves.size(), extraCopyOf(kSwitchSpareInput));
        const int selector = inside.add("Switch (Many->1)", channel + " curve selector", routed);
        inside.connect(io, kChannelShapeIn, selector, kSwitchChoice);
        for (int j = 0; j < static_cast<int>(kCurves.size()); ++j)
            inside.connect(io, kChannelCurveIn + j, selector, kSwitchSpareInput + j);

        // The level follows bent - share x (bent - plain): the bent modulation at share 0, the
        // plain one at share 1. The selector jumps when a bank changes curve, and "Gate" and "Pulse"
        // switch within a sample: a 500 Hz low pass (1 V per kHz) rounds those steps off into
        // clickless edges. It filters the two terms apart (a linear filter gives the same sum), so at
        // share 0, the default, the share's term is a static 0 whose modules all sleep.
        const int cutoff = inside.add("Fixed Values", channel + " de-click cutoff", {fixedValue("0.5")});
        const auto deClick = [&](int from, int fromPin, const std::string& what)
        {
            const int filter = inside.add("1 Pole LP", channel + " " + what + " de-click",
                                          {plugDefault(kLowPassFreqScale, "1")});
            inside.connect(from, fromPin, filter, kLowPassIn);
            inside.connect(cutoff, kFixedOut, filter, kLowPassPitch);
            return filter;
        };
        const int share = inside.add("FloatToVolts", channel + " plain share");
        inside.connect(io, kChannelPlainShareIn, share, kToVoltsIn);
        const int bentShare = inside.add("Multiply", channel + " share of the bent modulation");
        inside.connect(selector, kSwitchOut, bentShare, kMathIn1);
        inside.connect(share, kToVoltsOut, bentShare, kMathIn2);
        const int plainShare = inside.add("Multiply", channel + " share of the plain modulation");
        inside.connect(io, kChannelCurveIn + kPlainCurve, plainShare, kMathIn1);
        inside.connect(share, kToVoltsOut, plainShare, kMathIn2);
        const int taken = inside.add("Subtract", channel + " share of bent minus plain");
        inside.connect(bentShare, kMathOut, taken, kMathIn1);
        inside.connect(plainShare, kMathOut, taken, kMathIn2);
        const int rest =
            inside.add("Subtract", channel + " share term less 5 V", {plugDefault(kMathIn2, "5")});
        inside.connect(deClick(taken, kMathOut, "share term"), kLowPassOut, rest, kMathIn1);
        // (bent - share term) + 5 V: 0..10 V, 10 V passing the channel unchanged.
        const int raised = inside.add("Subtract", channel + " modulation raised to 0..10 V");
        inside.connect(deClick(selector, kSwitchOut, "modulation"), kLowPassOut, raised, kMathIn1);
        inside.connect(rest, kMathOut, raised, kMathIn2);
        const int modulated = inside.add("Level Adj", channel + " modulated level");
        inside.connect(io, kChannelAudioIn, modulated, kMathIn1);
        inside.connect(raised, kMathOut, modulated, kMathIn2);
        const int gain = inside.add("FloatToVolts", channel + " level glide");
        inside.connect(io, kChannelLevelIn, gain, kToVoltsIn);
        const int level = inside.add("Level Adj", channel + " level");
        inside.connect(modulated, kMathOut, level, kMathIn1);
        inside.connect(gain, kToVoltsOut, level, kMathIn2);
        inside.connect(level, kMathOut, io, kChannelAudioOut);
    }

    Patch patch_;
    std::array<int, kChannels> levels_{};
    std::array<int, kLfos> rates_{};
    std::array<int, kLfos> depths_{};
    std::array<int, kBanks> bankShapes_{};
    int interpolation_ = 0;
    int hostParameters_ = 0;
    std::array<int, kLfos> amounts_{};
    int interpolationList_ = 0;
    std::array<int, kBanks> banks_{};
    std::array<int, kLfos> lfos_{};
    std::array<int, kBanks> curveAmounts_{};
    int curveAmountSync_ = 0;
    std::array<int, kBanks> plainShares_{};
};
} // namespace

Patch buildHalvanePatch()
{
    return Builder().Build();
}

} // namespace halvane
