#include "tools/halvane/halvane_design.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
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
constexpr int kCompareA = 0; // "Comparator"
constexpr int kCompareB = 1;
constexpr int kCompareOut = 2;
constexpr int kCompareHigh = 3;
constexpr int kCompareLow = 4;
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
constexpr int kSliderAppearance = 9;
constexpr int kFixedOut = 0;    // "Fixed Values": its first value
constexpr int kShaperShape = 0; // "KV_Waveshaper"
constexpr int kShaperIn = 1;
constexpr int kShaperInterpolation = 3;
constexpr int kShaperOut = 4;
constexpr int kContainerFirstPlug = 3; // a container's own plugs come after its description's three

constexpr int kDirIn = 0;
constexpr int kDirOut = 1;
constexpr int kVolts = 5;

constexpr const char* kOscillatorWaveforms = "Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise";
constexpr const char* kSineWaveform = "0";      // volts: the first entry of kOscillatorWaveforms
constexpr const char* kEqualIntensityLaw = "0"; // "X-Mix": the share follows the mix in a straight line
// A "Slider" whose DSP side has a button's appearance moves its signal in 4 samples instead of about
// 30 ms; the panel draws its own controls from the layout document.
constexpr const char* kFourSampleMove = "4";

static_assert(std::string_view(kCurves[kPlainCurve].shape) == "(-5,5)(5,-5)",
              "the plain curve passes the modulation on unbent");

constexpr int kTopContainer = 1;
constexpr int kMainContainer = 2;
constexpr int kMainIo = 3;
// Saved states, presets and projects keep each value under its parameter's handle, so a handle once
// given is the parameter's for good. The effect's first 91 parameters took handles in the order they
// were added, from kFirstParameterHandle; the two lists that later replaced sliders moved to the two
// handles after those (MoveReplacedSliderHandles), and every parameter added since takes a handle past
// theirs, in the order it is added (AddParameter).
constexpr int kFirstParameterHandle = 100;
constexpr int kFirstFormParameters = 91;
constexpr int kMovedListHandles = kFirstParameterHandle + kFirstFormParameters; // and the one after
constexpr int kReplacedSliders = 2;
constexpr int kFirstLaterParameterHandle = kMovedListHandles + kReplacedSliders;
constexpr int kFirstModuleId = 1000;

// Channel pair container plugs, in document order: the two channels' audio, their LFO bent through
// their bank's curve and plain, their bank's blend of the two, each channel's level, and the two
// channels' audio out. Channels c and c + 8 of a bank share LFO and curve, so one modulation serves
// both.
constexpr int kPairAudioIn = 0;
constexpr int kPairBentIn = 2;
constexpr int kPairPlainIn = 3;
constexpr int kPairBlendIn = 4;
constexpr int kPairLevelIn = 5;
constexpr int kPairAudioOut = 7;
constexpr int kPairPlugCount = 9;
constexpr int kChannelsPerPair = 2;
constexpr int kLfosPerShaper = 2; // a waveshaper bends two signals through its curve

std::string oneBased(const char* prefix, int i, const char* suffix = "")
{
    return prefix + std::to_string(i + 1) + suffix;
}

// The plugs of a container being declared, and the "IO Mod" inside that is their other side.
struct ContainerPlugs
{
    void add(int direction, int datatype, PlugElement plug)
    {
        directions.push_back(direction);
        datatypes.push_back(datatype);
        plugs.push_back(std::move(plug));
    }
    void add(int direction, int datatype) { add(direction, datatype, containerPlug(direction, datatype)); }

    std::vector<PlugElement> ioMod(int container) const
    {
        std::vector<PlugElement> io;
        for (size_t i = 0; i < directions.size(); ++i)
            io.push_back(tiedPlug(1 - directions[i], datatypes[i], container,
                                  kContainerFirstPlug + static_cast<int>(i)));
        return io;
    }

    std::vector<int> directions;
    std::vector<int> datatypes;
    std::vector<PlugElement> plugs;
};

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

        ContainerPlugs audio;
        for (int c = 0; c < kChannels; ++c)
            audio.add(kDirIn, kVolts);
        for (int c = 0; c < kChannels; ++c)
            audio.add(kDirOut, kVolts);
        Module& main = top.modules.emplace_back();
        main.id = kMainContainer;
        main.type = "Container";
        main.title = "channels";
        main.isContainer = true;
        main.expandInline = false;
        main.ownsPatchManager = true;
        main.plugs = audio.plugs;
        patch_.parameterContainer = kMainContainer;

        int nextId = kMainIo;
        ContainerBuilder b(main, nextId);
        b.add("IO Mod", "host audio", audio.ioMod(kMainContainer));
        nextId = kFirstModuleId;

        AddControls(b);
        AddLfos(b);
        AddCustomShape(b);
        AddCurves(b);
        AddCurveAmounts(b);
        AddChannels(b);
        MoveReplacedSliderHandles();
        return std::move(patch_);
    }

private:
    // Adds a parameter after every other one: its handle is the next free one (see
    // kFirstParameterHandle), its host index the next one when the host sees it.
    int AddParameter(ContainerBuilder& b, Parameter p)
    {
        const int added = static_cast<int>(patch_.parameters.size());
        p.handle = added < kFirstFormParameters ? kFirstParameterHandle + added
                                                : kFirstLaterParameterHandle + (added - kFirstFormParameters);
        p.hostIndex = p.kind == ParameterKind::Text ? -1 : hostParameters_++;
        const char* control = p.kind == ParameterKind::Slider ? "Slider"
                              : p.kind == ParameterKind::List ? "List Entry"
                                                              : "Text Entry";
        // Parameters reach the audio within a few samples; where a step would click, the de-click
        // filters round it off.
        std::vector<PlugElement> plugs;
        if (p.kind == ParameterKind::Slider)
            plugs.push_back(plugDefault(kSliderAppearance, kFourSampleMove));
        p.module = b.add(control, p.name, std::move(plugs));
        patch_.parameters.push_back(p);
        return p.module;
    }

    // A list with the entries of `entries`, the first chosen. `replacesSlider`: the list took the
    // place of a "Slider" whose volts chose its entry through a "Voltage To List"; saved values of
    // that slider still choose the same entry (MoveReplacedSliderHandles).
    int AddList(ContainerBuilder& b, std::string name, std::string entries, bool replacesSlider = false)
    {
        Parameter p;
        p.kind = ParameterKind::List;
        p.name = std::move(name);
        p.group = "Shapes";
        p.enumList = std::move(entries);
        p.maximum = static_cast<double>(std::count(p.enumList.begin(), p.enumList.end(), ','));
        const int module = AddParameter(b, p);
        if (replacesSlider)
            patch_.parameters.back().formerHandle = patch_.parameters.back().handle;
        return module;
    }

    // A list that replaced a slider takes a handle after those of the effect's first parameters, so
    // that a saved value under its former handle is known for the slider's volts, one under its own
    // for an entry.
    void MoveReplacedSliderHandles()
    {
        int next = kMovedListHandles;
        for (Parameter& p : patch_.parameters)
        {
            if (p.formerHandle != -1)
                p.handle = next++;
        }
        if (next != kFirstLaterParameterHandle)
            throw std::logic_error("the lists that replaced sliders are not the two whose handles moved");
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
        std::string curves;
        for (const Curve& curve : kCurves)
        {
            if (!curves.empty())
                curves += ',';
            curves += curve.name;
        }
        for (int bank = 0; bank < kBanks; ++bank)
            bankShapes_[bank] = AddList(b, oneBased("Bank ", bank, " Shape"), curves);
        interpolation_ = AddList(b, "Shape Interpolation", kInterpolations, true);
        for (int bank = 0; bank < kBanks; ++bank)
            curveAmounts_[bank] = AddSlider(b, oneBased("Bank ", bank, " Curve Amount"), "Shapes", 0.0,
                                            kMaximumCurveAmountPercent, kDefaultCurveAmountPercent, "%");
        curveAmountSync_ = AddList(b, "Curve Amount Sync", kCurveAmountSyncs, true);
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
            const int fraction = b.add("Divide", lfo + " depth fraction", {plugDefault(kMathIn2, "100")});
            b.connect(depths_[k], kControlOut, fraction, kMathIn1);
            centred_[k] = AddCentredAmount(b, lfo, osc, fraction);
        }
    }

    // The centred modulation amount of an LFO from its sine and its depth fraction (1 V at 100 %):
    // (LFO + 5 V) x depth - 5 V, that is sine x share - 5 V x (1 - share), the share being ten times
    // the fraction. Up to 100 % an "X-Mix" works it out in one pass (the sine's weight the share, the
    // rest -5 V); above, where its weight would pass 1, a "Level Adj" scales the sine by the share
    // and a "Subtract" takes off 5 V x (1 - share), which gives the same samples. A "Comparator" on
    // the depth opens one way and closes the other (its sine held at a static 0, so that its modules
    // sleep), and a last "X-Mix" passes the open way on. Depths above 100 % take the amount past
    // +5 V for part of each cycle: the shapers hold their curves' end value beyond +-5 V, so no limit
    // runs in front of them. Returns the module whose "Signal Out" carries the amount.
    int AddCentredAmount(ContainerBuilder& b, const std::string& lfo, int osc, int fraction)
    {
        const auto above100 = [&](const char* what, const char* high, const char* low)
        {
            const int compare = b.add("Comparator", lfo + " depth above 100 % " + what,
                                      {plugDefault(kCompareB, "1"), plugDefault(kCompareHigh, high),
                                       plugDefault(kCompareLow, low)});
            b.connect(fraction, kMathOut, compare, kCompareA);
            return compare;
        };
        const int share = b.add("Multiply", lfo + " depth as a share", {plugDefault(kMathIn2, "10")});
        b.connect(fraction, kMathOut, share, kMathIn1);

        // Up to 100 %.
        const int sineIn = b.add("Level Adj", lfo + " to the amount up to 100 %");
        b.connect(osc, kOscOut, sineIn, kMathIn1);
        b.connect(above100("closes the way up to 100 %", "0", "10"), kCompareOut, sineIn, kMathIn2);
        const int shareMix = b.add("Subtract", lfo + " depth as a mix", {plugDefault(kMathIn1, "5")});
        b.connect(share, kMathOut, shareMix, kMathIn2);
        const int upTo100 = b.add("X-Mix", lfo + " amount up to 100 %",
                                  {plugDefault(kXMixA, "-5"), plugDefault(kXMixFadeLaw, kEqualIntensityLaw)});
        b.connect(sineIn, kMathOut, upTo100, kXMixB);
        b.connect(shareMix, kMathOut, upTo100, kXMixMix);

        // Above 100 %.
        const int shareAbove = b.add("Level Adj", lfo + " share above 100 %");
        b.connect(share, kMathOut, shareAbove, kMathIn1);
        b.connect(above100("opens the way above 100 %", "10", "0"), kCompareOut, shareAbove, kMathIn2);
        const int scaled = b.add("Level Adj", lfo + " scaled by its share");
        b.connect(osc, kOscOut, scaled, kMathIn1);
        b.connect(shareAbove, kMathOut, scaled, kMathIn2);
        const int halfShare = b.add("Level Adj", lfo + " share x 5 V", {plugDefault(kMathIn2, "5")});
        b.connect(share, kMathOut, halfShare, kMathIn1);
        const int rest =
            b.add("Subtract", lfo + " 5 V x the rest of the share", {plugDefault(kMathIn1, "5")});
        b.connect(halfShare, kMathOut, rest, kMathIn2);
        const int beyond100 = b.add("Subtract", lfo + " amount above 100 %");
        b.connect(scaled, kMathOut, beyond100, kMathIn1);
        b.connect(rest, kMathOut, beyond100, kMathIn2);

        // +5 V passes the way up to 100 % on, -5 V the other.
        const int centred =
            b.add("X-Mix", lfo + " amount centred", {plugDefault(kXMixFadeLaw, kEqualIntensityLaw)});
        b.connect(upTo100, kXMixOut, centred, kXMixA);
        b.connect(beyond100, kMathOut, centred, kXMixB);
        b.connect(above100("chooses the way", "-5", "5"), kCompareOut, centred, kXMixMix);
        return centred;
    }

    // Every curve bends every LFO in one set of shapers, two LFOs each, which the banks share, and a
    // "Subtract" raises each bent LFO to 0..10 V: per bank and LFO a "Switch (Many->1)" takes the
    // output of the curve the bank's shape names. A
    // curve's shapers take the LFOs only while some bank uses the curve (the plain one, "Linear",
    // also while some bank blends it in): per curve a "Comparator" opens the curve's gates, "Level
    // Adj" modules that pass an LFO on unchanged at 10 V and hold a static 0 at 0 V, so the shapers of
    // the curves no bank uses hold a constant input and sleep.
    void AddCurves(ContainerBuilder& b)
    {
        // Per bank, 10 V on the output of the bank's curve and 0 V on the others.
        const int inUse = b.add("Fixed Values", "curve in use", {fixedValue("10")});
        std::array<int, kBanks> chosen{};
        for (int n = 0; n < kBanks; ++n)
        {
            std::vector<PlugElement> outputs(kCurves.size(), extraCopyOf(kSplitSpareOutput));
            chosen[n] = b.add("Switch (1->Many)", oneBased("bank ", n, " curve in use"), outputs);
            b.connect(bankShapes_[n], kControlOut, chosen[n], kSplitChoice);
            b.connect(inUse, kFixedOut, chosen[n], kSplitIn);
        }
        std::array<std::array<std::pair<int, int>, kLfos>, kCurves.size()> bent{};
        for (size_t j = 0; j < kCurves.size(); ++j)
        {
            const std::string curve = kCurves[j].name;
            // The banks' flags (and the shares of plain modulation, AddCurveAmounts) add up on its
            // input: any above 0 V opens the gates.
            gates_[j] = b.add("Comparator", curve + " curve in use",
                              {plugDefault(kCompareB, "0"), plugDefault(kCompareHigh, "10"),
                               plugDefault(kCompareLow, "0")});
            for (int n = 0; n < kBanks; ++n)
                b.connect(chosen[n], kSplitSpareOutput + static_cast<int>(j), gates_[j], kCompareA);
            for (int k = 0; k < kLfos; k += kLfosPerShaper)
            {
                std::vector<PlugElement> shape;
                if (j != kCustomCurve)
                    shape.push_back(plugDefault(kShaperShape, kCurves[j].shape));
                const int shaper =
                    b.add("KV_Waveshaper", oneBased("LFO ", k, " and ") + oneBased("", k + 1, " ") + curve,
                          std::move(shape));
                if (j == kCustomCurve)
                    b.connect(customShape_, kControlOut, shaper, kShaperShape);
                b.connect(interpolation_, kControlOut, shaper, kShaperInterpolation);
                for (int i = 0; i < kLfosPerShaper; ++i)
                {
                    const int gate =
                        b.add("Level Adj", oneBased("LFO ", k + i, " to the ") + curve + " curve");
                    b.connect(centred_[k + i], kXMixOut, gate, kMathIn1);
                    b.connect(gates_[j], kCompareOut, gate, kMathIn2);
                    b.connect(gate, kMathOut, shaper, kShaperIn + i);
                    // Raised once here rather than per channel pair: the pairs' blend then takes a
                    // static 0 at share 0 and passes the modulation on.
                    const int raised =
                        b.add("Subtract", oneBased("LFO ", k + i, " ") + curve + " curve raised to 0..10 V",
                              {plugDefault(kMathIn2, "-5")});
                    b.connect(shaper, kShaperOut + i, raised, kMathIn1);
                    bent[j][k + i] = {raised, kMathOut};
                }
            }
        }
        for (int k = 0; k < kLfos; ++k)
            plain_[k] = bent[kPlainCurve][k];
        for (int n = 0; n < kBanks; ++n)
        {
            for (int k = 0; k < kLfos; ++k)
            {
                std::vector<PlugElement> inputs(kCurves.size(), extraCopyOf(kSwitchSpareInput));
                bent_[n][k] =
                    b.add("Switch (Many->1)",
                          oneBased("bank ", n, " ") + oneBased("LFO ", k, " bent through the chosen curve"),
                          std::move(inputs));
                b.connect(bankShapes_[n], kControlOut, bent_[n][k], kSwitchChoice);
                for (size_t j = 0; j < kCurves.size(); ++j)
                    b.connect(bent[j][k].first, bent[j][k].second, bent_[n][k],
                              kSwitchSpareInput + static_cast<int>(j));
            }
        }
    }

    // Per bank, the share of plain modulation its channels take ("Bank b Curve Amount"), free or
    // held from one start of LFO 1's cycle to the next.
    void AddCurveAmounts(ContainerBuilder& b)
    {
        // LFO 1 reaches the holds only while they are in use, so they sleep otherwise.
        std::vector<PlugElement> routed(2, extraCopyOf(kSplitSpareOutput));
        const int clock = b.add("Switch (1->Many)", "curve amount sync clock", routed);
        b.connect(curveAmountSync_, kControlOut, clock, kSplitChoice);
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
            b.connect(curveAmountSync_, kControlOut, chosen, kSwitchChoice);
            b.connect(share, kXMixOut, chosen, kSwitchSpareInput);
            b.connect(held, kHoldOut, chosen, kSwitchSpareInput + 1);
            // The plain curve's shapers run while the share is above 0 (shares are never below).
            b.connect(chosen, kSwitchOut, gates_[kPlainCurve], kCompareA);
            AddBlend(b, bank, chosen);
        }
    }

    // A bank's pairs blend their bent and plain modulation in an "X-Mix" each, whose "Mix" the bank
    // works out once from its share (on the modules' scale, where the share's 1 V, all plain, is 0.1):
    // 5 V - share x 10 x 10 V, so that the plain modulation's weight is share x 10 and the bent one's
    // what is left of 1; it sleeps while the share holds still. At share 0 the "Mix" is +5 V, where
    // each pair's "X-Mix" passes the bent modulation on.
    void AddBlend(ContainerBuilder& b, int bank, int share)
    {
        const std::string name = oneBased("bank ", bank);
        const int tenfold = b.add("Multiply", name + " plain share x 10", {plugDefault(kMathIn2, "10")});
        b.connect(share, kSwitchOut, tenfold, kMathIn1);
        blends_[bank] = b.add("Subtract", name + " blend of curve and plain", {plugDefault(kMathIn1, "5")});
        b.connect(tenfold, kMathOut, blends_[bank], kMathIn2);
    }

    // The text of the "Custom" curve, which the panel's shape editor draws.
    void AddCustomShape(ContainerBuilder& b)
    {
        Parameter custom;
        custom.kind = ParameterKind::Text;
        custom.name = "Custom Shape";
        custom.group = "Shapes";
        custom.defaultText = kCurves[kCustomCurve].shape;
        customShape_ = AddParameter(b, custom);
    }

    // Channels c and c + 8 of a bank in a container of their own: the blend of their modulation with
    // the plain one, its de-click filters, and per channel the modulated level and the channel level.
    void AddChannels(ContainerBuilder& b)
    {
        ContainerPlugs plugs;
        for (int i = 0; i < kPairPlugCount; ++i)
            plugs.add(i >= kPairAudioOut ? kDirOut : kDirIn, kVolts);
        const auto plug = [](int i) { return kContainerFirstPlug + i; };
        for (int bank = 0; bank < kBanks; ++bank)
        {
            for (int k = 0; k < kLfos; ++k)
            {
                const std::array<int, kChannelsPerPair> channels = {bank * kChannelsPerBank + k,
                                                                    bank * kChannelsPerBank + k + kLfos};
                const int pair = b.addContainer(
                    oneBased("channels ", channels[0], " and ") + oneBased("", channels[1]), plugs.plugs);
                AddChannelPair(b.into(pair), channels, plugs.ioMod(pair));
                b.connect(bent_[bank][k], kSwitchOut, pair, plug(kPairBentIn));
                b.connect(plain_[k].first, plain_[k].second, pair, plug(kPairPlainIn));
                b.connect(blends_[bank], kMathOut, pair, plug(kPairBlendIn));
                for (int i = 0; i < kChannelsPerPair; ++i)
                {
                    const int c = channels[i];
                    b.connect(kMainIo, c, pair, plug(kPairAudioIn + i));
                    b.connect(levels_[c], kControlOut, pair, plug(kPairLevelIn + i));
                    b.connect(pair, plug(kPairAudioOut + i), kMainIo, kChannels + c);
                }
            }
        }
    }

    static void AddChannelPair(ContainerBuilder inside, const std::array<int, kChannelsPerPair>& channels,
                               std::vector<PlugElement> ioPlugs)
    {
        const std::string pair = oneBased("channels ", channels[0], " and ") + oneBased("", channels[1]);
        const int io = inside.add("IO Mod", pair + " plugs", std::move(ioPlugs));

        // The level follows bent x (1 - 10 x share) + plain x 10 x share, both raised to 0..10 V:
        // the bent modulation at share 0, the plain one at share 1 V. The bent modulation jumps when
        // a bank changes curve, and "Gate" and "Pulse" switch within a sample: a 500 Hz low pass (1 V
        // per kHz) rounds those steps off into clickless edges. One filter takes the whole level, so
        // blending costs no second filter; at share 0, the default, the "X-Mix" passes the bent
        // modulation on.
        const int cutoff = inside.add("Fixed Values", pair + " de-click cutoff", {fixedValue("0.5")});
        const auto deClick = [&](int from, int fromPin, const std::string& what)
        {
            const int filter = inside.add("1 Pole LP", pair + " " + what + " de-click",
                                          {plugDefault(kLowPassFreqScale, "1")});
            inside.connect(from, fromPin, filter, kLowPassIn);
            inside.connect(cutoff, kFixedOut, filter, kLowPassPitch);
            return filter;
        };
        // 0..10 V, 10 V passing a channel unchanged.
        const int blended = inside.add("X-Mix", pair + " modulation blended",
                                       {plugDefault(kXMixFadeLaw, kEqualIntensityLaw)});
        inside.connect(io, kPairBentIn, blended, kXMixA);
        inside.connect(io, kPairPlainIn, blended, kXMixB);
        inside.connect(io, kPairBlendIn, blended, kXMixMix);
        const int smoothed = deClick(blended, kXMixOut, "modulation");
        for (int i = 0; i < kChannelsPerPair; ++i)
        {
            const std::string channel = oneBased("channel ", channels[i]);
            const int modulated = inside.add("Level Adj", channel + " modulated level");
            inside.connect(io, kPairAudioIn + i, modulated, kMathIn1);
            inside.connect(smoothed, kLowPassOut, modulated, kMathIn2);
            // A level step would click: the de-click filter makes it a glide of a few milliseconds.
            const int level = inside.add("Level Adj", channel + " level");
            inside.connect(modulated, kMathOut, level, kMathIn1);
            inside.connect(deClick(io, kPairLevelIn + i, "level"), kLowPassOut, level, kMathIn2);
            inside.connect(level, kMathOut, io, kPairAudioOut + i);
        }
    }

    Patch patch_;
    std::array<int, kChannels> levels_{};
    std::array<int, kLfos> rates_{};
    std::array<int, kLfos> depths_{};
    std::array<int, kBanks> bankShapes_{};
    int interpolation_ = 0;
    int hostParameters_ = 0;
    std::array<int, kLfos> centred_{};
    std::array<std::pair<int, int>, kLfos> plain_{}; // (module, output plug) of each LFO's plain modulation
    int customShape_ = 0;
    std::array<std::array<int, kLfos>, kBanks> bent_{}; // each bank's LFOs through its curve
    std::array<int, kCurves.size()> gates_{};           // the "Comparator" that opens each curve
    std::array<int, kLfos> lfos_{};
    std::array<int, kBanks> curveAmounts_{};
    int curveAmountSync_ = 0;
    std::array<int, kBanks> blends_{}; // per bank, the "Mix" of its pairs' blend: 5 V - 10 x 10 x share
};
} // namespace

Patch buildHalvanePatch()
{
    return Builder().Build();
}

} // namespace halvane
