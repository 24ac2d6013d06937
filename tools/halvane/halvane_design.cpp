#include "tools/halvane/halvane_design.h"

#include <string>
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
                  double defaultValue)
    {
        Parameter p;
        p.name = std::move(name);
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
                                  kDefaultRatesHz[k]);
        for (int k = 0; k < kLfos; ++k)
            depths_[k] = AddSlider(b, oneBased("LFO ", k, " Depth"), "LFOs", 0.0, kMaximumDepthPercent,
                                   kDefaultDepthPercent);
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
            const int osc =
                b.add("Oscillator", lfo, {plugDefault(kOscWaveform, "0"), plugDefault(kOscFreqScale, "1")});
            b.connect(pitch, kMathOut, osc, kOscPitch);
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

    // Each channel: its selector among its LFO's curves, its de-click filter, the modulated level,
    // the channel level.
    void AddChannels(ContainerBuilder& b)
    {
        for (int c = 0; c < kChannels; ++c)
        {
            const std::string channel = oneBased("channel ", c);
            const int k = lfoOfChannel(c);
            std::vector<PlugElement> routed(kCurves.size(), extraCopyOf(kSwitchSpareInput));
            const int selector = b.add("Switch (Many->1)", channel + " curve selector", routed);
            b.connect(bankShapes_[bankOfChannel(c)], kControlOut, selector, kSwitchChoice);
            for (int j = 0; j < static_cast<int>(kCurves.size()); ++j)
                b.connect(banks_[j / kCurvesPerBankContainer],
                          kContainerFirstPlug + bankOutput(j % kCurvesPerBankContainer, k), selector,
                          kSwitchSpareInput + j);
            // The selector jumps when a bank changes curve, and "Gate" and "Pulse" switch within a
            // sample: a 500 Hz low pass (1 V per kHz) rounds those steps off into clickless edges.
            const int smoothed =
                b.add("1 Pole LP", channel + " modulation de-click",
                      {plugDefault(kLowPassPitch, "0.5"), plugDefault(kLowPassFreqScale, "1")});
            b.connect(selector, kSwitchOut, smoothed, kLowPassIn);
            const int raised =
                b.add("Subtract", channel + " modulation raised to 0..10 V", {plugDefault(kMathIn2, "-5")});
            b.connect(smoothed, kLowPassOut, raised, kMathIn1);
            const int modulated = b.add("Level Adj", channel + " modulated level");
            b.connect(kMainIo, c, modulated, kMathIn1);
            b.connect(raised, kMathOut, modulated, kMathIn2);
            const int level = b.add("Level Adj", channel + " level");
            b.connect(modulated, kMathOut, level, kMathIn1);
            b.connect(levels_[c], kControlOut, level, kMathIn2);
            b.connect(level, kMathOut, kMainIo, kChannels + c);
        }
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
};
} // namespace

Patch buildHalvanePatch()
{
    return Builder().Build();
}

} // namespace halvane
