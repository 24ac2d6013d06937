/*
 * Unit tests for the VST helper layer: UID text conversion, the in-memory byte stream, message
 * passing between connected components, bus arrangement and controller class queries, the host
 * attribute list, and the parameter-change and event containers handed to process. Recorder is the
 * one shared fixture: it records binary and text payloads that reach it and can send bytes to its
 * peer. Messaging needs a set order of calls: initialize with a host context, connect a peer, and
 * only then send.
 */
#include "vst/audio_effect.h"
#include "vst/host_application_base.h"
#include "vst/host_message.h"
#include "vst/host_process_data.h"
#include "vst/memory_stream.h"
#include "vst/uid_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using namespace vst3;

TEST(UidText, RegistryFormPutsTheDigitsInMemoryOrder)
{
    // Lowercase hex digits are accepted on input, but the text produced back from the UID is
    // uppercase, as the second check expects.
    const auto uid = uidFromRegistryString("{0123ABCD-4567-89ef-0011-2233445566FF}");
    ASSERT_TRUE(uid);
    const Uid expected = makeUid(0x0123ABCD, 0x456789EF, 0x00112233, 0x445566FF);
    EXPECT_TRUE(uidEqual(*uid, expected));
    EXPECT_EQ(uidToRegistryString(*uid), "{0123ABCD-4567-89EF-0011-2233445566FF}");
}

TEST(UidText, MalformedRegistryFormsAreRefused)
{
    // Each entry breaks exactly one rule: empty text, one digit short or long, wrong braces, wrong
    // separator, or a non-hex digit.
    const char* bad[] = {
        "",
        "{0123ABCD-4567-89EF-0011-2233445566F}",   // 37 characters
        "{0123ABCD-4567-89EF-0011-2233445566FFF}", // 39 characters
        "(0123ABCD-4567-89EF-0011-2233445566FF)",
        "{0123ABCD+4567-89EF-0011-2233445566FF}",
        "{0123ABCG-4567-89EF-0011-2233445566FF}",
    };
    for (const char* text : bad)
    {
        EXPECT_FALSE(uidFromRegistryString(text)) << text;
    }
}

TEST(MemoryStream, ReadsWhatIsLeftAndGrowsOnWrite)
{
    // The stream starts holding three bytes with its position at zero, so reading past the end
    // returns kResultOk with a short count, not an error.
    MemoryStream s(std::string("abc", 3));
    char buf[8] = {};
    int32 n = -1;
    EXPECT_EQ(s.read(buf, 8, &n), kResultOk);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(s.read(buf, 8, &n), kResultOk);
    EXPECT_EQ(n, 0);

    int64 pos = 0;
    // Seeking to 5 with only 3 bytes stored is allowed, and the write then zero-fills offsets 3
    // and 4 before placing 'x' at offset 5.
    EXPECT_EQ(s.seek(5, IBStream::kIBSeekSet, &pos), kResultOk);
    char x = 'x';
    EXPECT_EQ(s.write(&x, 1, nullptr), kResultOk);
    EXPECT_EQ(s.bytes(), std::string("abc\0\0x", 6));
    EXPECT_EQ(s.seek(-1, IBStream::kIBSeekSet, &pos), kInvalidArgument);
}

// A component that records what reaches it through its connection.
class Recorder : public AudioEffect
{
public:
    tresult process(ProcessData&) override { return kResultOk; }
    // Only messages carrying a "MyData" binary attribute are captured here; anything else goes to
    // the base handler so text messages still reach receiveText.
    tresult notify(IMessage* message) override
    {
        const void* data = nullptr;
        uint32 size = 0;
        if (message && message->getAttributes()->getBinary("MyData", data, size) == kResultOk)
        {
            received.assign(static_cast<const char*>(data), size);
            return kResultOk;
        }
        return AudioEffect::notify(message);
    }
    tresult receiveText(std::u16string_view text) override
    {
        lastText = text;
        return kResultOk;
    }
    // Sends `bytes` to the peer as the host would carry them.
    tresult send(const std::string& bytes)
    {
        // Message allocation depends on the host context that initialize supplies, so before
        // initialize this returns null and send reports kResultFalse.
        Ptr<IMessage> m = allocateMessage();
        if (!m)
        {
            return kResultFalse;
        }
        m->setMessageID("BinaryMessage");
        m->getAttributes()->setBinary("MyData", bytes.data(), static_cast<uint32>(bytes.size()));
        return sendMessage(m.get());
    }
    std::string received;
    std::u16string lastText;
};

TEST(ComponentBase, MessagesComeFromTheHostContextAndReachTheConnectedPeer)
{
    auto host = Ptr<HostApplication>::adopt(new HostApplication(u"host"));
    auto a = Ptr<Recorder>::adopt(new Recorder);
    auto b = Ptr<Recorder>::adopt(new Recorder);

    EXPECT_EQ(a->send("x"), kResultFalse) << "no host context yet";
    ASSERT_EQ(a->initialize(static_cast<IHostApplication*>(host.get())), kResultOk);
    // A second initialize while a context is held is refused.
    EXPECT_EQ(a->initialize(static_cast<IHostApplication*>(host.get())), kResultFalse);
    EXPECT_EQ(a->send("x"), kResultFalse) << "no peer yet";

    ASSERT_EQ(a->connect(static_cast<IConnectionPoint*>(b.get())), kResultOk);
    EXPECT_EQ(a->connect(static_cast<IConnectionPoint*>(b.get())), kResultFalse);
    // The payload holds embedded zero bytes, so this shows the binary attribute keeps its full
    // size instead of stopping at the first zero.
    EXPECT_EQ(a->send(std::string("\0\1\2", 3)), kResultOk);
    EXPECT_EQ(b->received, std::string("\0\1\2", 3));

    // Disconnecting from anything but the connected peer, here the component itself, fails and
    // leaves b connected.
    EXPECT_EQ(a->disconnect(static_cast<IConnectionPoint*>(a.get())), kResultFalse);
    EXPECT_EQ(a->disconnect(static_cast<IConnectionPoint*>(b.get())), kResultOk);
    EXPECT_EQ(a->send("y"), kResultFalse);

    EXPECT_EQ(a->terminate(), kResultOk);
    // initialize succeeds again only because terminate dropped the held context.
    EXPECT_EQ(a->initialize(nullptr), kResultOk) << "terminate released the context";
}

TEST(ComponentBase, TextMessagesReachReceiveTextAndOthersAreRefused)
{
    auto r = Ptr<Recorder>::adopt(new Recorder);
    auto m = Ptr<HostMessage>::adopt(new HostMessage);
    m->setMessageID("TextMessage");
    m->getAttributes()->setString("Text", u"hello");
    EXPECT_EQ(r->notify(m.get()), kResultOk);
    EXPECT_EQ(r->lastText, u"hello");

    m->setMessageID("Other");
    // With no "MyData" binary and an ID other than "TextMessage", the base handler refuses the
    // message, and a null message gives kInvalidArgument instead.
    EXPECT_EQ(r->notify(m.get()), kResultFalse);
    EXPECT_EQ(r->notify(nullptr), kInvalidArgument);
}

TEST(AudioEffect, BusArrangementsBeyondTheBusesAreRefused)
{
    class Stereo : public AudioEffect
    {
    public:
        Stereo()
        {
            addAudioInput(u"in", SpeakerArr::kStereo);
            addAudioOutput(u"out", SpeakerArr::kStereo);
        }
        tresult process(ProcessData&) override { return kResultOk; }
    };
    auto s = Ptr<Stereo>::adopt(new Stereo);
    SpeakerArrangement mono[2] = {SpeakerArr::kMono, SpeakerArr::kMono};
    // Two input arrangements for a component with one input bus are refused, while counts that
    // match the buses are accepted and applied.
    EXPECT_EQ(s->setBusArrangements(mono, 2, mono, 1), kResultFalse);
    EXPECT_EQ(s->setBusArrangements(mono, 1, mono, 1), kResultOk);
    BusInfo info{};
    ASSERT_EQ(s->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(info.channelCount, 1);
    TUID cid;
    // No controller class is set yet, so the query fails until setControllerClass is called.
    EXPECT_EQ(s->getControllerClassId(cid), kResultFalse);
    s->setControllerClass(makeUid(1, 2, 3, 4));
    EXPECT_EQ(s->getControllerClassId(cid), kResultOk);
    EXPECT_TRUE(uidEqual(cid, makeUid(1, 2, 3, 4)));
}

TEST(HostAttributeList, StringsAreCutToTheBufferAndKindsDoNotMix)
{
    auto list = Ptr<HostAttributeList>::adopt(new HostAttributeList);
    list->setString("s", u"abcdef");
    // The size passed is in bytes: 4 two-byte units give room for 3 characters plus the
    // terminator, so "abcdef" comes back as "abc".
    TChar small[4];
    ASSERT_EQ(list->getString("s", small, sizeof(small)), kResultOk);
    EXPECT_EQ(std::u16string(small), u"abc");
    int64 n = 0;
    // A key stored as a string is not readable as an integer; a type mismatch and a missing key
    // both give kResultFalse.
    EXPECT_EQ(list->getInt("s", n), kResultFalse);
    EXPECT_EQ(list->getInt("missing", n), kResultFalse);
}

TEST(HostProcessData, QueuesKeepOffsetOrderAndStopAtTheirCapacity)
{
    // Room for one parameter queue holding at most two points.
    ParameterChanges changes(1, 2);
    int32 index = -1;
    IParamValueQueue* q = changes.addParameterData(5, index);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(changes.addParameterData(5, index), q) << "one queue per parameter";
    EXPECT_EQ(changes.addParameterData(6, index), nullptr) << "no room for a second parameter";

    EXPECT_EQ(q->addPoint(10, 0.1, index), kResultOk);
    EXPECT_EQ(q->addPoint(10, 0.2, index), kResultOk) << "same offset replaces";
    // Offset 0 sorts before offset 10, so it is inserted at index 0 and the queue becomes (0,
    // 0.3), (10, 0.2).
    EXPECT_EQ(q->addPoint(0, 0.3, index), kResultOk);
    EXPECT_EQ(index, 0);
    // Both slots are full, so a third distinct offset is refused.
    EXPECT_EQ(q->addPoint(20, 0.4, index), kResultFalse);
    int32 offset = -1;
    ParamValue v = 0;
    ASSERT_EQ(q->getPoint(1, offset, v), kResultOk);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(v, 0.2);
    EXPECT_EQ(q->getPoint(2, offset, v), kResultFalse);

    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    q = changes.addParameterData(6, index);
    ASSERT_NE(q, nullptr);
    // clear empties the parameter list, and a queue handed out again must not keep points left
    // from its earlier use.
    EXPECT_EQ(q->getPointCount(), 0) << "a reused queue starts empty";

    EventList events(1);
    Event e{};
    EXPECT_EQ(events.addEvent(e), kResultOk);
    EXPECT_EQ(events.addEvent(e), kResultFalse);
    // Index 1 is past the only event, and the event list reports kInvalidArgument where the point
    // queue gave kResultFalse.
    EXPECT_EQ(events.getEvent(1, e), kInvalidArgument);
}

TEST(HostProcessData, EveryQueueKeepsItsOwnPointsUpToItsCapacity)
{
    // The queues share one block of points: each must stay inside its own share.
    constexpr int32 kParameters = 3;
    constexpr int32 kPoints = 2;
    ParameterChanges changes(kParameters, kPoints);
    int32 index = -1;
    for (int32 p = 0; p < kParameters; ++p)
    {
        IParamValueQueue* q = changes.addParameterData(static_cast<ParamID>(100 + p), index);
        ASSERT_NE(q, nullptr) << p;
        // Filled from the top, so that every point moves within the queue.
        for (int32 i = kPoints; i >= 0; --i)
            q->addPoint(i, p * 10 + i, index);
        // The loop adds offsets 2, 1 and 0, each at the front; the third add exceeds the two-point
        // capacity and is refused, so for p = 1 the queue holds (1, 11) and (2, 12).
        EXPECT_EQ(q->getPointCount(), kPoints) << p;
    }
    for (int32 p = 0; p < kParameters; ++p)
    {
        IParamValueQueue* q = changes.getParameterData(p);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(q->getParameterId(), static_cast<ParamID>(100 + p));
        for (int32 i = 0; i < kPoints; ++i)
        {
            int32 offset = -1;
            ParamValue v = 0;
            ASSERT_EQ(q->getPoint(i, offset, v), kResultOk);
            EXPECT_EQ(offset, i + 1) << "parameter " << p;
            EXPECT_EQ(v, p * 10 + i + 1) << "parameter " << p;
        }
    }
}

} // namespace
