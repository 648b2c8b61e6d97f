#include "core/usb/midi_transport.h"
#include "core/usb/port_conversation.h"
#include "core/usb/sysex_codec.h"
#include "support/async.h"
#include "support/fake_midi_port_service.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <array>
#include <random>

using namespace quirrel;
using namespace quirrel::test;

namespace {

const Bytes identifyWire{0xF0, 0x00, 0x32, 0x45, 0x00, 0x00, 0x00, 0x40, 0x7F, 0xF7};

// The time-out of the request on its way on the port, which a test runs out (fire) rather than
// race it.
QTimer& requestTimeout(const MidiPortService& service, const QString& portId)
{
    const auto conversation = quirrel::detail::PortConversation::find(service, portId);
    if (!conversation)
        throw std::logic_error("the port has no conversation");
    return timerOf(*conversation, "requestTimeout");
}

QCoro::Task<void> requestInto(MidiTransport* transport, Bytes packet, std::optional<std::optional<Bytes>>* out)
{
    out->emplace(co_await transport->request(std::move(packet), Millis{generousWaitMs}));
}

class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        portId = service.addPort("DEV", [this](const Bytes& b) { received.push_back(b); });
        other = service.addPort("OTHER");
        transport.emplace(service);
        await(transport->connect({portId, "DEV"}));
    }

    std::vector<Bytes> packets()
    {
        return packetLog;
    }

    ShortTimings timings;
    FakeMidiPortService service;
    QString portId;
    QString other;
    std::vector<Bytes> received;
    std::vector<Bytes> packetLog;
    std::vector<Bytes> rawLog;
    std::optional<MidiTransport> transport;

    void listen()
    {
        QObject::connect(&*transport, &MidiTransport::packetReceived, [this](const Bytes& p) { packetLog.push_back(p); });
        QObject::connect(&*transport, &MidiTransport::rawMidiReceived, [this](const Bytes& p) { rawLog.push_back(p); });
    }
};

TEST_F(TransportTest, ReassemblesSysexAcrossPacketsAndRestartsOnNewStart)
{
    listen();
    service.deliver(portId, {0xF0, 0x00, 0x32, 0x45, 0xF0, 0x00, 0x32, 0x45, 0x00, 0x00, 0x00, 0x40, 0x7F, 0xF7});
    service.deliver(portId, {0x90, 0x3C, 0x64, 0xF0, 0x00, 0x32, 0x45});
    service.deliver(portId, {0x00, 0x00, 0x00, 0x40, 0x7F, 0xF7, 0x80, 0x3C, 0x00, 0xF7});
    ASSERT_TRUE(waitUntil([&] { return rawLog.size() == 3; }));
    EXPECT_EQ(packetLog, (std::vector<Bytes>{SysexCodec::queryPacket(), SysexCodec::queryPacket()}));
    EXPECT_EQ(rawLog[1], (Bytes{0x90, 0x3C, 0x64, 0xF0, 0x00, 0x32, 0x45}));
}

TEST_F(TransportTest, DropsOversizedMessagesAndRecovers)
{
    listen();
    Bytes huge(MidiTransport::maxSysexSize + 100, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    service.deliver(portId, huge);
    service.deliver(portId, identifyWire);
    ASSERT_TRUE(waitUntil([&] { return rawLog.size() == 2; }));
    EXPECT_EQ(packetLog, (std::vector<Bytes>{SysexCodec::queryPacket()}));
}

TEST_F(TransportTest, RequestsRunOneAfterAnother)
{
    auto first = transport->request(SysexCodec::save0Packet(4), Millis{generousWaitMs});
    auto second = transport->request(SysexCodec::save0Packet(5), Millis{generousWaitMs});
    drainEvents();
    ASSERT_EQ(received.size(), 1u) << "the second packet waits for the first reply";
    const Bytes reply = SysexCodec::packet(0x00, {0x00});
    service.deliver(portId, SysexCodec::toMidi(reply));
    EXPECT_EQ(await(std::move(first)), reply);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], SysexCodec::toMidi(SysexCodec::save0Packet(5)));
    service.deliver(portId, SysexCodec::toMidi(reply));
    EXPECT_EQ(await(std::move(second)), reply);
}

// One pass over the posted events stands for one turn of the loop: what a pass posts runs in the
// next.
TEST_F(TransportTest, AReplyResumesItsWaiterOnTheNextTurnAndTheNextRequestFollowsInIt)
{
    std::optional<std::optional<Bytes>> reply;
    std::size_t sentWhenResumed = 0;
    [](MidiTransport* t, const std::vector<Bytes>* sent, std::optional<std::optional<Bytes>>* out,
       std::size_t* sentThen) -> QCoro::Task<void> {
        auto answer = co_await t->request(SysexCodec::save0Packet(4), Millis{generousWaitMs});
        *sentThen = sent->size();
        out->emplace(std::move(answer));
    }(&*transport, &received, &reply, &sentWhenResumed);
    auto second = transport->request(SysexCodec::save0Packet(5), Millis{generousWaitMs});
    drainEvents();
    ASSERT_EQ(received.size(), 1u);

    const Bytes answer = SysexCodec::packet(0x00, {0x00});
    service.deliver(portId, SysexCodec::toMidi(answer));
    QCoreApplication::sendPostedEvents(); // the input reaches the transport
    EXPECT_FALSE(reply) << "never resumed inside the delivery of its reply";
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(reply) << "resumed on the turn after its reply";
    EXPECT_EQ(*reply, answer);
    EXPECT_EQ(sentWhenResumed, 1u) << "the next request waits for the waiter";
    EXPECT_EQ(received.size(), 2u) << "and goes out on the same turn";
    service.deliver(portId, SysexCodec::toMidi(answer));
    EXPECT_EQ(await(std::move(second)), answer);
}

TEST_F(TransportTest, TimeOutYieldsNullAndTheQueueMovesOn)
{
    auto first = transport->request(SysexCodec::queryPacket(), Millis{30});
    auto second = transport->request(SysexCodec::queryPacket(), Millis{30});
    EXPECT_FALSE(await(std::move(first)).has_value());
    EXPECT_FALSE(await(std::move(second)).has_value());
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(TransportTest, OnlyItsOwnPortReachesItAndOnlyProtocolRepliesCompleteARequest)
{
    listen();
    QString foreignPort = other;
    MidiTransport otherTransport(service);
    await(otherTransport.connect({foreignPort, "OTHER"}));

    auto pending = transport->request(SysexCodec::queryPacket(), Millis{generousWaitMs});
    const Bytes foreignSysex{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0xF7};
    service.deliver(portId, foreignSysex);                                         // not our protocol
    service.deliver(foreignPort, SysexCodec::toMidi(SysexCodec::packet(0x11, {1}))); // not our port
    service.deliver(foreignPort, {0x90, 0x40, 0x7F});
    const Bytes ours = SysexCodec::packet(0x11, {2});
    service.deliver(portId, SysexCodec::toMidi(ours));
    EXPECT_EQ(await(std::move(pending)), ours);
    EXPECT_EQ(packets(), (std::vector<Bytes>{SysexCodec::fromMidi(foreignSysex), ours}))
        << "its own port's messages reach the packet stream, another port's do not";
    EXPECT_EQ(rawLog, (std::vector<Bytes>{foreignSysex, SysexCodec::toMidi(ours)}));
}

TEST_F(TransportTest, DisconnectEndsRequestsAndStopsSending)
{
    auto waiting = transport->request(SysexCodec::queryPacket(), Millis{5000});
    auto queued = transport->request(SysexCodec::queryPacket(), Millis{5000});
    transport->disconnect();
    EXPECT_FALSE(await(std::move(waiting)).has_value());
    EXPECT_FALSE(await(std::move(queued)).has_value());
    EXPECT_EQ(service.connectCount(portId), 0);

    const auto before = received.size();
    EXPECT_FALSE(await(transport->request(SysexCodec::queryPacket(), Millis{5000})).has_value());
    transport->send(SysexCodec::queryPacket());
    transport->sendRaw({0x90, 0x40, 0x40});
    EXPECT_EQ(received.size(), before);
}

TEST_F(TransportTest, DestroyingTheTransportEndsItsRequests)
{
    auto waiting = transport->request(SysexCodec::queryPacket(), Millis{5000});
    transport.reset();
    EXPECT_FALSE(await(std::move(waiting)).has_value());
}

// A wait for the verb's result (of bytes that are whole messages); empty while it runs.
QCoro::Task<void> sendInto(MidiTransport* transport, Bytes bytes, std::optional<bool>* out)
{
    std::optional<CheckedMidiWire> wire = checkedMidiWire(std::move(bytes));
    EXPECT_TRUE(wire.has_value());
    if (!wire) {
        out->emplace(false);
        co_return;
    }
    out->emplace(co_await transport->sendRawConfirmed(std::move(*wire)));
}

Bytes sysex(std::size_t length)
{
    Bytes message(length, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

TEST_F(TransportTest, ARawSendCompletesOnlyOnceItsBytesHaveLeft)
{
    service.holdOutput(portId, true);
    std::optional<bool> sent;
    const Bytes bytes{0xF0, 0x41, 0x10, 0xF7, 0xC0, 0x05};
    sendInto(&*transport, bytes, &sent);
    drainEvents();
    EXPECT_FALSE(sent) << "held back: not out yet";
    EXPECT_TRUE(received.empty());
    service.holdOutput(portId, false);
    ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(*sent);
    EXPECT_EQ(received, std::vector<Bytes>{bytes});
}

TEST_F(TransportTest, ARawSendWithAMessageOverThePortsLimitSendsNothing)
{
    service.setMaxMessageSize(portId, 32);
    EXPECT_EQ(transport->maxMessageSize(), std::optional<std::size_t>(32));
    Bytes manySmall;
    for (int i = 0; i < 4; ++i) {
        const Bytes one = sysex(32);
        manySmall.insert(manySmall.end(), one.begin(), one.end());
    }
    Bytes oneTooLong = manySmall;
    oneTooLong.insert(oneTooLong.begin() + 40, 0x22); // the second message grows to 33 bytes
    std::optional<bool> refused, fits;
    sendInto(&*transport, oneTooLong, &refused);
    ASSERT_TRUE(waitUntil([&] { return refused.has_value(); }));
    EXPECT_FALSE(*refused);
    EXPECT_TRUE(received.empty()) << "none of the bytes go";
    sendInto(&*transport, manySmall, &fits);
    ASSERT_TRUE(waitUntil([&] { return fits.has_value(); }));
    EXPECT_TRUE(*fits);
    EXPECT_EQ(received, std::vector<Bytes>{manySmall});
}

TEST_F(TransportTest, ARawSendCutByADisconnectIsFalseAndNeverGoesOut)
{
    service.holdOutput(portId, true);
    MidiTransport alsoOnThePort(service); // the port stays open: only the withdrawal stops the bytes
    await(alsoOnThePort.connect({portId, "DEV"}));
    std::optional<bool> sent;
    sendInto(&*transport, sysex(100), &sent);
    drainEvents();
    transport->disconnect();
    ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
    EXPECT_FALSE(*sent);
    service.holdOutput(portId, false);
    drainEvents();
    EXPECT_TRUE(received.empty());

    std::optional<bool> afterwards;
    sendInto(&*transport, sysex(10), &afterwards);
    ASSERT_TRUE(waitUntil([&] { return afterwards.has_value(); }));
    EXPECT_FALSE(*afterwards) << "no port held";
}

TEST_F(TransportTest, ARequestThatTimedOutIsWithdrawnBeforeItsWaiterSeesNull)
{
    service.holdOutput(portId, true);
    std::optional<std::optional<Bytes>> reply;
    bool stillQueuedAtTheEnd = true;
    [](MidiTransport* t, FakeMidiPortService* s, QString id, std::optional<std::optional<Bytes>>* out,
       bool* queued) -> QCoro::Task<void> {
        auto answer = co_await t->request(SysexCodec::save0Packet(5), Millis{30});
        *queued = s->heldSends(id) > 0;
        out->emplace(std::move(answer));
    }(&*transport, &service, portId, &reply, &stillQueuedAtTheEnd);
    ASSERT_TRUE(waitUntil([&] { return reply.has_value(); }));
    EXPECT_FALSE(reply->has_value());
    EXPECT_FALSE(stillQueuedAtTheEnd) << "withdrawn by the time the failure is seen";
    service.holdOutput(portId, false);
    drainEvents();
    EXPECT_TRUE(received.empty()) << "a request that failed never reaches the device later";
}

// Two transports on one port (a page closing while it still writes, a page just opened): one
// queue, and each reply ends the request it answers.
TEST_F(TransportTest, TransportsOnOnePortWaitInOneQueueAndEachTakesItsOwnReply)
{
    MidiTransport opened(service);
    await(opened.connect({portId, "DEV"}));
    auto closingWrite = transport->request(SysexCodec::save0Packet(5), Millis{generousWaitMs});
    auto identify = opened.request(SysexCodec::queryPacket(), Millis{generousWaitMs});
    drainEvents();
    ASSERT_EQ(received.size(), 1u) << "the new request waits behind the write";
    const Bytes written = SysexCodec::packet(0x00, {0x00});
    service.deliver(portId, SysexCodec::toMidi(written));
    EXPECT_EQ(await(std::move(closingWrite)), written);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], SysexCodec::toMidi(SysexCodec::queryPacket()));
    const Bytes identity = SysexCodec::packet(0x11, {'A', '_', '2'});
    service.deliver(portId, SysexCodec::toMidi(identity));
    EXPECT_EQ(await(std::move(identify)), identity);
}

// A transport that lets go while its request is on its way: its waiter sees null at once, and the
// reply still coming is taken by nobody, so the next transport's request goes out after it.
TEST_F(TransportTest, ARequestOnItsWayWhenItsTransportLetsGoHoldsTheQueueUntilItsReply)
{
    MidiTransport opened(service);
    await(opened.connect({portId, "DEV"}));
    auto read = transport->request(SysexCodec::packet(0x23, Bytes(8, 0)), Millis{generousWaitMs});
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    transport->disconnect();
    EXPECT_FALSE(await(std::move(read)).has_value());
    auto next = opened.request(SysexCodec::packet(0x23, Bytes(8, 1)), Millis{generousWaitMs});
    drainEvents();
    EXPECT_EQ(received.size(), 1u) << "the first read's reply is still to come";
    service.deliver(portId, SysexCodec::toMidi(SysexCodec::packet(0x23, Bytes(9, 0))));
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    const Bytes answer = SysexCodec::packet(0x23, Bytes(9, 1));
    service.deliver(portId, SysexCodec::toMidi(answer));
    EXPECT_EQ(await(std::move(next)), answer);
}

TEST_F(TransportTest, OnlyAReplyOfTheKindThatAnswersTheRequestEndsIt)
{
    struct Case {
        const char* what;
        Bytes request;
        Bytes otherKind; // a late reply to another request
        Bytes answer;
    };
    const Case cases[] = {
        {"identify", SysexCodec::queryPacket(), SysexCodec::packet(0x00, {0x00}), SysexCodec::packet(0x11, {'A'})},
        {"read", SysexCodec::packet(0x23, Bytes(8, 0)), SysexCodec::packet(0x11, {'A'}),
         SysexCodec::packet(0x23, Bytes(9, 0))},
        {"write", SysexCodec::save0Packet(5), SysexCodec::packet(0x23, Bytes(9, 0)), SysexCodec::packet(0x00, {0x00})},
        {"erase", SysexCodec::erasePacket(0), SysexCodec::packet(0x11, {'A'}), SysexCodec::packet(0x00, {0x00})},
    };
    for (const Case& c : cases) {
        auto pending = transport->request(c.request, Millis{generousWaitMs});
        service.deliver(portId, SysexCodec::toMidi(c.request)); // our own bytes coming back
        service.deliver(portId, SysexCodec::toMidi(c.otherKind));
        service.deliver(portId, SysexCodec::toMidi(c.answer));
        EXPECT_EQ(await(std::move(pending)), c.answer) << c.what;
    }
}

// Under JACK what comes in while another program's connection exists is dropped: a request that
// got no reply while one was found is asked again, up to its tries; one that failed otherwise is not,
// nor a read of a page that closed while it was on its way (a closed page sends no read).
TEST(TransportRetry, ARequestWhoseReplyMayHaveBeenDroppedIsAskedAgain)
{
    struct Case {
        const char* what;
        Bytes request;
        Bytes answer;
        int lost;    // the first tries get no reply
        int foreign; // the first tries of them with another program's connection found meanwhile
        bool answered;
        int asked;
        bool closesOnItsWay = false; // its page closes once the first try has gone
    };
    constexpr int always = 100;
    const Bytes identify = SysexCodec::packet(0x11, {'A', '_', '2'});
    const Bytes read = SysexCodec::packet(0x23, Bytes(9, 0));
    const Bytes written = SysexCodec::packet(0x00, {0x00});
    const Case cases[] = {
        {"identify answered at once", SysexCodec::queryPacket(), identify, 0, 0, true, 1},
        {"identify lost once", SysexCodec::queryPacket(), identify, 1, always, true, 2},
        {"read lost twice", SysexCodec::packet(0x23, Bytes(8, 0)), read, 2, always, true, 3},
        {"write lost at every try", SysexCodec::save0Packet(5), written, always, always, false,
         MidiTransport::requestTries},
        {"read lost, nobody else connected", SysexCodec::packet(0x23, Bytes(8, 0)), read, always, 0, false, 1},
        // Each try is judged by what happened while it waited, not since the first.
        {"read lost, another program connected during the first try only", SysexCodec::packet(0x23, Bytes(8, 0)),
         read, always, 1, false, 2},
        {"a closed page's read lost", SysexCodec::packet(0x23, Bytes(8, 0)), read, always, always, false, 1, true},
        {"a closed page's write lost once", SysexCodec::save0Packet(5), written, 1, always, true, 2, true},
    };
    for (const Case& c : cases) {
        ShortTimings timings;
        FakeMidiPortService service;
        QString id;
        int asked = 0;
        MidiTransport* closing = nullptr;
        id = service.addPort("DEV", [&](const Bytes&) {
            if (closing)
                std::exchange(closing, nullptr)->beginClosing();
            if (++asked > c.lost)
                service.deliver(id, SysexCodec::toMidi(c.answer));
            else if (asked <= c.foreign)
                service.addForeignConnection(id);
        });
        MidiTransport transport(service);
        await(transport.connect({id, "DEV"}));
        if (c.closesOnItsWay)
            closing = &transport;
        std::optional<std::optional<Bytes>> reply;
        requestInto(&transport, c.request, &reply);
        // Each try the device leaves unanswered runs out its time-out; an answered one never does.
        for (int timedOut = 0; !reply; ++timedOut) {
            ASSERT_TRUE(waitUntil([&] { return reply || (asked > timedOut && asked <= c.lost); })) << c.what;
            if (!reply)
                fire(requestTimeout(service, id));
        }
        EXPECT_EQ(reply->has_value(), c.answered) << c.what;
        EXPECT_EQ(asked, c.asked) << c.what;
    }
}

// A request that may have reached the device once stays one that may have: its retry cut off
// before it left ends it failed (sent), never as not sent.
TEST(TransportRetry, ARetryCutOffAfterATryThatWentEndsFailedNotUnsent)
{
    ShortTimings timings;
    FakeMidiPortService service;
    QString id;
    int asked = 0;
    id = service.addPort("DEV", [&](const Bytes&) {
        if (++asked > 1)
            return;
        service.addForeignConnection(id); // its reply is lost with it
        service.holdOutput(id, true);     // and the retry waits behind it
    });
    MidiTransport transport(service);
    await(transport.connect({id, "DEV"}));
    auto write = transport.ask(SysexCodec::save0Packet(5), Millis{50});
    ASSERT_TRUE(waitUntil([&] { return service.heldSends(id) == 1; })) << "the retry is held";
    service.dropHeldSends(id);
    const RequestResult result = await(std::move(write));
    EXPECT_FALSE(result.reply.has_value());
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(asked, 1);
}

// A write reply carries no address: the device's late reply to a request that timed out must not
// end the next request it could answer. That one waits until the late reply has come, or a quiet
// period has passed without it; a request whose reply is of another kind goes at once, and so does
// any when the bytes that timed out never left (withdrawn, no reply can come).
TEST(TransportLateReply, ALateReplyEndsNoRequestAskedAfterItsTimeOut)
{
    const Bytes written = SysexCodec::packet(0x00, {0x00});
    const Bytes refused = SysexCodec::packet(0x00, {0x01});
    const Bytes write = SysexCodec::save0Packet(5);
    const Bytes read = SysexCodec::packet(0x23, Bytes(8, 0));
    const struct {
        const char* what;
        Bytes next;
        Bytes nextAnswer;
        bool timedOutLeft; // the bytes that timed out had left for the device
        bool lateReplyComes;
        bool nextGoesAtOnce;
    } cases[] = {
        {"a write, the late reply coming", SysexCodec::save0Packet(4), refused, true, true, false},
        {"a write, no late reply coming", SysexCodec::save0Packet(4), refused, true, false, false},
        {"a write, the bytes that timed out never having left", SysexCodec::save0Packet(4), refused, false, false,
         true},
        {"a read", read, SysexCodec::packet(0x23, Bytes(9, 0)), true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShortTimings timings;
        FakeMidiPortService service;
        std::vector<Bytes> received;
        const QString id = service.addPort("DEV", [&received](const Bytes& b) { received.push_back(b); });
        MidiTransport transport(service);
        await(transport.connect({id, "DEV"}));
        service.holdOutput(id, !c.timedOutLeft);
        EXPECT_FALSE(await(transport.request(write, Millis{50})).has_value()) << "timed out";
        service.holdOutput(id, false);
        const std::size_t before = received.size();
        auto next = transport.request(c.next, Millis{generousWaitMs});
        drainEvents();
        EXPECT_EQ(received.size(), before + (c.nextGoesAtOnce ? 1 : 0));
        if (c.lateReplyComes)
            service.deliver(id, SysexCodec::toMidi(written));
        ASSERT_TRUE(waitUntil([&] { return received.size() == before + 1; }));
        EXPECT_EQ(received.back(), SysexCodec::toMidi(c.next));
        service.deliver(id, SysexCodec::toMidi(c.nextAnswer));
        EXPECT_EQ(await(std::move(next)), c.nextAnswer);
    }
}

// At a stop's bound the closed page's requests not yet sent end unsent, but a farewell (a write
// that undoes an earlier one at its address) goes on while that earlier write may have reached the
// device; when the earlier write never left, both end unsent.
TEST_F(TransportTest, AtAStopsBoundAFarewellGoesUnlessTheWriteItUndoesNeverLeft)
{
    const auto writeAt = [](std::uint8_t address, std::uint8_t value) {
        return SysexCodec::packet(0x22, {4, address, 0, 0, 0, 1, 0, 0, value});
    };
    const Bytes entered = writeAt(98, 1);
    const Bytes left = writeAt(98, 0);
    const Bytes other = writeAt(3, 7);
    const Bytes written = SysexCodec::packet(0x00, {0x00});
    const struct {
        const char* what;
        bool undoneAnsweredFirst;  // the write it undoes was answered before the rest was asked
        std::vector<Bytes> before;  // asked before the page closes; the first goes out at once
        std::vector<Bytes> reached; // what the device receives from then on
        StopEnd end;
    } cases[] = {
        {"the write it undoes on its way", false, {entered, other}, {entered, left}, {1, 0, 1}},
        {"the write it undoes answered before", true, {other}, {other, left}, {0, 0, 1}},
        {"the write it undoes queued", false, {other, entered}, {other}, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        received.clear();
        MidiTransport page(service);
        await(page.connect({portId, "DEV"}));
        if (c.undoneAnsweredFirst) {
            auto done = page.request(entered, Millis{generousWaitMs});
            ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
            service.deliver(portId, SysexCodec::toMidi(written));
            ASSERT_TRUE(await(std::move(done)).has_value());
            received.clear();
        }
        std::vector<QCoro::Task<RequestResult>> asked;
        for (const Bytes& packet : c.before)
            asked.push_back(page.ask(packet, Millis{generousWaitMs}));
        page.beginClosing();
        std::optional<QCoro::Task<RequestResult>> farewell;
        {
            const MidiTransport::Farewell saying(page);
            farewell = page.ask(left, Millis{generousWaitMs});
        }
        ASSERT_TRUE(waitUntil([&] { return received.size() == 1; }));
        const StopEnd end = page.endAtStop();
        EXPECT_EQ(end.unsent, c.end.unsent);
        EXPECT_EQ(end.farewellsUnsent, c.end.farewellsUnsent);
        EXPECT_EQ(end.farewellsGoing, c.end.farewellsGoing);
        for (std::size_t i = 1; i <= c.reached.size(); ++i) {
            ASSERT_TRUE(waitUntil([&] { return received.size() == i; }));
            service.deliver(portId, SysexCodec::toMidi(written));
        }
        const RequestResult last = await(std::move(*farewell));
        EXPECT_EQ(last.sent, c.reached.back() == left);
        std::vector<Bytes> reached;
        for (const Bytes& b : received)
            reached.push_back(SysexCodec::fromMidi(b));
        EXPECT_EQ(reached, c.reached);
        for (auto& task : asked)
            await(std::move(task));
    }
}

// A closed page's transport: its requests go before those other transports queued earlier (a
// page opened meanwhile), and only its writes go: its reads, queued or asked for, end unsent.
TEST_F(TransportTest, AClosedPagesWritesGoFirstAndItsReadsNotAtAll)
{
    MidiTransport opened(service);
    await(opened.connect({portId, "DEV"}));
    const Millis long_{generousWaitMs};
    auto onItsWay = opened.request(SysexCodec::packet(0x23, Bytes(8, 0)), long_);
    auto queuedRead = transport->ask(SysexCodec::packet(0x23, Bytes(8, 1)), long_);
    auto identify = opened.request(SysexCodec::queryPacket(), long_);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);

    transport->beginClosing();
    auto write = transport->request(SysexCodec::save0Packet(5), long_);
    EXPECT_FALSE(await(std::move(queuedRead)).sent) << "its queued read";
    EXPECT_FALSE(await(transport->ask(SysexCodec::packet(0x23, Bytes(8, 2)), long_)).sent) << "a read asked now";

    service.deliver(portId, SysexCodec::toMidi(SysexCodec::packet(0x23, Bytes(9, 0))));
    ASSERT_TRUE(await(std::move(onItsWay)).has_value());
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], SysexCodec::toMidi(SysexCodec::save0Packet(5))) << "before the identify queued earlier";
    const Bytes written = SysexCodec::packet(0x00, {0x00});
    service.deliver(portId, SysexCodec::toMidi(written));
    EXPECT_EQ(await(std::move(write)), written);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    const Bytes identity = SysexCodec::packet(0x11, {'A', '_', '2'});
    service.deliver(portId, SysexCodec::toMidi(identity));
    EXPECT_EQ(await(std::move(identify)), identity);
}

// The device leaves a closed page's write unanswered: what the closed pages queued on the port ends
// unsent, and what they ask for later at once, so a page opened meanwhile is asked next.
TEST_F(TransportTest, AClosedPagesUnansweredWriteEndsWhatTheClosedPagesQueued)
{
    MidiTransport alsoClosed(service);
    MidiTransport opened(service);
    await(alsoClosed.connect({portId, "DEV"}));
    await(opened.connect({portId, "DEV"}));
    transport->beginClosing();
    alsoClosed.beginClosing();
    const Millis long_{generousWaitMs};
    auto unanswered = transport->ask(SysexCodec::save0Packet(5), long_);
    auto queuedWrite = alsoClosed.ask(SysexCodec::save0Packet(4), long_);
    auto identify = opened.request(SysexCodec::queryPacket(), long_);
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    fire(requestTimeout(service, portId)); // the device leaves it unanswered

    const RequestResult first = await(std::move(unanswered));
    EXPECT_TRUE(first.sent);
    EXPECT_FALSE(first.reply.has_value());
    EXPECT_FALSE(await(std::move(queuedWrite)).sent);
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    EXPECT_EQ(received[1], SysexCodec::toMidi(SysexCodec::queryPacket()));
    EXPECT_FALSE(await(transport->ask(SysexCodec::save0Packet(5), long_)).sent) << "a later write";
    const Bytes identity = SysexCodec::packet(0x11, {'A', '_', '2'});
    service.deliver(portId, SysexCodec::toMidi(identity));
    EXPECT_EQ(await(std::move(identify)), identity);
    EXPECT_EQ(received.size(), 2u);
}

// What can never reach the device ends its request at once, however long its time-out.
TEST(TransportLoss, ARequestWhoseBytesCannotLeaveEndsAtOnce)
{
    enum class Fault { cutOffBeforeLeaving, deviceGoneOnItsWay, deviceGoneWhileQueued, askedAfterTheDeviceWent };
    const struct {
        const char* what;
        Fault fault;
        bool sent; // its bytes had been handed to the port
    } cases[] = {
        {"its bytes cut off before they left", Fault::cutOffBeforeLeaving, false},
        {"the device gone with the request on its way", Fault::deviceGoneOnItsWay, true},
        {"the device gone with the request queued", Fault::deviceGoneWhileQueued, false},
        {"asked after the device went", Fault::askedAfterTheDeviceWent, false},
    };
    const Bytes read = SysexCodec::packet(0x23, Bytes(8, 0));
    const Millis never{600000};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShortTimings timings;
        FakeMidiPortService service;
        int received = 0;
        const QString id = service.addPort("DEV", [&received](const Bytes&) { ++received; });
        MidiTransport transport(service);
        await(transport.connect({id, "DEV"}));
        std::optional<QCoro::Task<RequestResult>> ahead;
        std::optional<QCoro::Task<RequestResult>> request;
        switch (c.fault) {
        case Fault::cutOffBeforeLeaving:
            service.holdOutput(id, true);
            request = transport.ask(read, never);
            ASSERT_TRUE(waitUntil([&] { return service.heldSends(id) == 1; }));
            service.dropHeldSends(id);
            break;
        case Fault::deviceGoneOnItsWay:
            request = transport.ask(read, never);
            drainEvents();
            service.replugPort(id);
            break;
        case Fault::deviceGoneWhileQueued:
            ahead = transport.ask(read, never);
            request = transport.ask(read, never);
            drainEvents();
            service.replugPort(id);
            break;
        case Fault::askedAfterTheDeviceWent:
            service.replugPort(id);
            request = transport.ask(read, never);
            break;
        }
        const RequestResult result = await(std::move(*request));
        EXPECT_FALSE(result.reply.has_value());
        EXPECT_EQ(result.sent, c.sent);
        EXPECT_LE(received, 1);
        if (ahead) {
            EXPECT_TRUE(await(std::move(*ahead)).sent);
        }
    }
}

// A device plugged in again under the same port: a connect from then on talks to it at once, in a
// conversation of its own, while the request of the one that went waits for nothing.
TEST_F(TransportTest, AfterItsDeviceWentAConnectOfThePortTalksToTheDeviceFoundThen)
{
    transport->beginClosing();
    auto held = transport->request(SysexCodec::save0Packet(5), Millis{600000}); // never answered
    drainEvents();
    ASSERT_EQ(received.size(), 1u);
    service.replugPort(portId);
    EXPECT_FALSE(await(std::move(held)).has_value());

    MidiTransport reopened(service);
    await(reopened.connect({portId, "DEV"}));
    auto identify = reopened.request(SysexCodec::queryPacket(), Millis{generousWaitMs});
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    const Bytes identity = SysexCodec::packet(0x11, {'A', '_', '2'});
    service.deliver(portId, SysexCodec::toMidi(identity));
    EXPECT_EQ(await(std::move(identify)), identity);
    EXPECT_EQ(service.connectCount(portId), 1);
    transport->disconnect(); // lets go of the opening that went, not the new one
    EXPECT_EQ(service.connectCount(portId), 1);
    auto again = reopened.request(SysexCodec::queryPacket(), Millis{generousWaitMs});
    ASSERT_TRUE(waitUntil([&] { return received.size() == 3; }));
    service.deliver(portId, SysexCodec::toMidi(identity));
    EXPECT_EQ(await(std::move(again)), identity);
}

// Every connect of a lost opening ends with it: however its holders and those of the port opened
// after it come and go, the new opening is open while one of its own holds it and closed when the
// last of them leaves.
TEST(TransportLoss, TheHoldersOfALostOpeningLeaveTheOneOpenedAfterToItsOwnHolders)
{
    enum class Order { newHolderLeavesFirst, lostHoldersLeaveFirst, aLostHolderConnectsAgain };
    const struct {
        const char* what;
        Order order;
    } cases[] = {
        {"the new opening's holder leaves before the lost one's", Order::newHolderLeavesFirst},
        {"the lost opening's holders leave while the new one's holds it", Order::lostHoldersLeaveFirst},
        {"a holder of the lost opening connects again", Order::aLostHolderConnectsAgain},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShortTimings timings;
        FakeMidiPortService service;
        int received = 0;
        const QString id = service.addPort("DEV", [&received](const Bytes&) { ++received; });
        auto first = std::make_unique<MidiTransport>(service);
        auto second = std::make_unique<MidiTransport>(service);
        await(first->connect({id, "DEV"}));
        await(second->connect({id, "DEV"}));
        service.replugPort(id);
        ASSERT_TRUE(first->portLost());
        ASSERT_TRUE(second->portLost());
        MidiTransport opened(service);
        MidiTransport& holder = c.order == Order::aLostHolderConnectsAgain ? *first : opened;
        await(holder.connect({id, "DEV"}));
        ASSERT_EQ(service.connectCount(id), 1);
        switch (c.order) {
        case Order::newHolderLeavesFirst:
            holder.disconnect();
            EXPECT_EQ(service.connectCount(id), 0) << "closed with its last holder";
            first.reset();
            second.reset();
            break;
        case Order::lostHoldersLeaveFirst:
            first.reset();
            second.reset();
            break;
        case Order::aLostHolderConnectsAgain:
            second.reset();
            break;
        }
        if (holder.device()) {
            EXPECT_EQ(service.connectCount(id), 1) << "open while its holder holds it";
            holder.sendRaw({0xF8});
            EXPECT_EQ(received, 1) << "and it carries the holder's bytes";
            holder.disconnect();
        }
        EXPECT_EQ(service.connectCount(id), 0) << "closed when its last holder has left";
    }
}

// Transports connecting, letting go and losing one port in a random order: the port is open
// exactly while a transport holds an opening that was not lost, and a transport's bytes reach
// the device only while it holds one.
TEST(TransportLoss, InAnyOrderOfConnectsLeavesAndLossesThePortIsOpenExactlyWhileAnOpeningIsHeld)
{
    ShortTimings timings;
    FakeMidiPortService service;
    int received = 0;
    const QString id = service.addPort("DEV", [&received](const Bytes&) { ++received; });
    std::array<std::optional<MidiTransport>, 3> transports;
    const auto holds = [](const std::optional<MidiTransport>& t) { return t && t->device() && !t->portLost(); };
    std::mt19937 rng(7);
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        std::optional<MidiTransport>& t = transports[std::uniform_int_distribution<std::size_t>(0, 2)(rng)];
        switch (std::uniform_int_distribution<int>(0, 4)(rng)) {
        case 0:
        case 1:
            if (!t)
                t.emplace(service);
            await(t->connect({id, "DEV"}));
            break;
        case 2:
            if (t)
                t->disconnect();
            break;
        case 3:
            t.reset(); // a page gone
            break;
        case 4:
            service.replugPort(id);
            break;
        }
        const int holders = static_cast<int>(std::count_if(transports.begin(), transports.end(), holds));
        ASSERT_EQ(service.connectCount(id), holders);
        for (std::optional<MidiTransport>& each : transports) {
            if (!each)
                continue;
            const int before = received;
            each->sendRaw({0xF8});
            ASSERT_EQ(received - before, holds(each) ? 1 : 0);
        }
    }
}

// A page's transport sends only to the device it was opened on: once that device has gone, the
// port's id may name another device's opening, and nothing goes to it.
TEST(TransportLoss, NothingIsSentToTheDeviceOpenedAfterTheTransportsOwnWent)
{
    enum class Send { framed, raw, rawConfirmed };
    const struct {
        const char* what;
        Send send;
    } cases[] = {
        {"a framed packet", Send::framed},
        {"raw bytes", Send::raw},
        {"raw bytes that confirm their going", Send::rawConfirmed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShortTimings timings;
        FakeMidiPortService service;
        int received = 0;
        const QString id = service.addPort("DEV", [&received](const Bytes&) { ++received; });
        MidiTransport page(service);
        await(page.connect({id, "DEV"}));
        service.replugPort(id);
        MidiTransport openedAfter(service);
        await(openedAfter.connect({id, "DEV"}));
        const Bytes bytes{0xF0, 0x41, 0x10, 0xF7};
        switch (c.send) {
        case Send::framed:
            page.send(SysexCodec::queryPacket());
            break;
        case Send::raw:
            page.sendRaw(bytes);
            break;
        case Send::rawConfirmed: {
            std::optional<bool> sent;
            sendInto(&page, bytes, &sent);
            ASSERT_TRUE(waitUntil([&] { return sent.has_value(); }));
            EXPECT_FALSE(*sent);
            break;
        }
        }
        drainEvents();
        EXPECT_EQ(received, 0);
    }
}

TEST_F(TransportTest, ConnectFailuresReachTheCaller)
{
    MidiTransport t(service);
    service.setBusy(other, true);
    try {
        await(t.connect({other, "OTHER"}));
        FAIL() << "connect to a busy port must fail";
    } catch (const MidiPortError& e) {
        EXPECT_NE(std::string(e.what()).find("in use"), std::string::npos);
    }
    EXPECT_FALSE(t.device().has_value());
    EXPECT_THROW(await(t.connect({"gone", "GONE"})), MidiPortError);
}

} // namespace
