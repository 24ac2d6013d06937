#pragma once
// PluginInstance: one processor and its controller created through a plug-in's factory (which
// first gets the host context, as Linux hosts give it), initialised with the host context,
// connected to each other (messages between them pass directly) and synchronised as hosts do:
// the controller reads the processor's state and gets the host's component handler.

#include "vst/component.h"
#include "vst/edit_controller.h"
#include "vst/factory.h"
#include "vst/host/component_handler.h"
#include "vst/host/host_context.h"
#include "vst/message.h"
#include "vst/peer_connection.h"
#include "vst/processor.h"

#include <string>
#include <vector>

namespace host
{

// One class of a factory, as its Unicode class info (or the plain one) describes it.
struct ClassDescription
{
    vst3::Uid cid{};
    std::string category;
    std::string name; // UTF-8
    std::string vendor;
    std::string version;
    std::string subCategories;
    std::string sdkVersion;
    vst3::uint32 classFlags = 0;
};

std::vector<ClassDescription> describeClasses(vst3::IPluginFactory* factory);

struct BusDescription
{
    std::string name; // UTF-8
    vst3::int32 channelCount = 0;
    vst3::BusType busType = vst3::kMain;
    vst3::uint32 flags = 0;
};

// What a host keeps of one instance in a project: the processor's state and the controller's own.
struct PluginState
{
    std::string processor;
    std::string controller;
};

class PluginInstance
{
public:
    // Creates the first audio module class of the factory and its controller. Throws
    // std::runtime_error when either cannot be made or initialised. With `setup`, the processor has
    // it before it meets its controller: the controller's first read of the processor's state then
    // finds the processor set up as it will run, so that it is not prepared twice.
    PluginInstance(vst3::IPluginFactory* factory, HostContext& context,
                   const vst3::ProcessSetup* setup = nullptr);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    vst3::IComponent* component() const { return component_.get(); }
    vst3::IAudioProcessor* processor() const { return processor_.get(); }
    vst3::IEditController* controller() const { return controller_.get(); }
    ComponentHandler& handler() const { return *handler_.get(); }
    // The class id of the processor (the first audio module class of the factory).
    const vst3::Uid& classId() const { return classId_; }

    // Both sides' state, as a host saves a project: the processor's getState, the controller's
    // getState. Throws std::runtime_error when the processor gives none. [main thread, inactive]
    PluginState saveState() const;
    // Restores a saved state as a host loads a project: the processor's setState, the
    // controller's setComponentState with the same bytes, then the controller's setState. Throws
    // std::runtime_error naming the side that refused. [main thread, inactive]
    void restoreState(const PluginState& state);

    std::vector<BusDescription> buses(vst3::MediaType type, vst3::BusDirection dir) const;
    // Sum of the channel counts of the audio buses of one direction.
    vst3::int32 channelCount(vst3::BusDirection dir) const;

private:
    vst3::Uid classId_{};
    vst3::Ptr<vst3::IComponent> component_;
    vst3::Ptr<vst3::IAudioProcessor> processor_;
    vst3::Ptr<vst3::IEditController> controller_;
    vst3::PeerConnection peers_;
    vst3::Ptr<ComponentHandler> handler_;
    bool controllerIsComponent_ = false;
};

} // namespace host
