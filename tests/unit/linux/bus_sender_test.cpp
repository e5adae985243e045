// Calls sent without waiting over D-Bus, to a service that answers late,
// not at all, or with an error, over a private peer-to-peer connection (no
// bus needed): no more than the bound are ever unanswered, the rest wait
// without holding up the caller, they arrive in the order sent, and a
// service that refuses or stops answering is still reported.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/remote_desktop/session_bus.h"

namespace {

QCoreApplication& App()
{
    static int argc = 1;
    static char name[] = "unit_tests";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr)
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

// Holds every call of `Event` and answers the held ones every `answerMs`
// (never, when negative), on a thread of its own as a separate program would;
// any other call is answered at once.
class SlowService final : public QDBusVirtualObject {
public:
    explicit SlowService(int answerMs) : answerMs_(answerMs) {}

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() == QLatin1String("Refused"))
            return QDBusConnection(connection).send(message.createErrorReply(QStringLiteral("test.Error.Refused"), QStringLiteral("no such stream")));
        // As a desktop service ends a session: it says so, then refuses the
        // call that came too late.
        if (message.member() == QLatin1String("Late")) {
            QDBusConnection(connection).send(QDBusMessage::createSignal(QStringLiteral("/slow"), QStringLiteral("test.Slow"), QStringLiteral("Closed")));
            return QDBusConnection(connection).send(message.createErrorReply(QStringLiteral("test.Error.Gone"), QStringLiteral("no such session")));
        }
        if (message.member() != QLatin1String("Event"))
            return QDBusConnection(connection).send(message.createReply());
        std::lock_guard lock(mutex_);
        held_.push_back(message);
        connection_ = connection;
        arrived_.push_back(message.arguments().value(0).toInt());
        mostHeld_ = std::max(mostHeld_, held_.size());
        return true;
    }
    void AnswerHeld()
    {
        std::lock_guard lock(mutex_);
        for (const QDBusMessage& call : held_)
            connection_.send(call.createReply());
        held_.clear();
    }
    std::vector<int> Arrived()
    {
        std::lock_guard lock(mutex_);
        return arrived_;
    }
    std::size_t MostHeld()
    {
        std::lock_guard lock(mutex_);
        return mostHeld_;
    }
    int answerMs_;

private:
    std::mutex mutex_;
    std::vector<QDBusMessage> held_;
    QDBusConnection connection_{QString()};
    std::vector<int> arrived_;
    std::size_t mostHeld_ = 0;
};

// The service's end of a private connection, served on its own thread.
struct PeerService {
    explicit PeerService(int answerMs) : service(answerMs)
    {
        App();
        thread.start();
        service.moveToThread(&thread);
        QMetaObject::invokeMethod(
            &service,
            [this] {
                server = new QDBusServer(QStringLiteral("unix:tmpdir=/tmp"));
                QObject::connect(server, &QDBusServer::newConnection, &service, [this](const QDBusConnection& connection) {
                    QDBusConnection(connection).registerVirtualObject(QStringLiteral("/slow"), &service);
                });
                if (service.answerMs_ >= 0) {
                    auto* answer = new QTimer(server);
                    QObject::connect(answer, &QTimer::timeout, &service, [this] { service.AnswerHeld(); });
                    answer->start(service.answerMs_);
                }
                address = server->address();
            },
            Qt::BlockingQueuedConnection);
        client = SessionBus::Connect(error, address.toStdString());
        // Qt holds a new peer's first calls until the server has taken the
        // connection, and calls arriving while it hands the held ones on can
        // overtake them. One answered call first leaves nothing held, so the
        // order the test sees is the order the sender keeps.
        if (client != nullptr) {
            bool answered = false;
            const BusSlot ping = client->Call(client->NewCall(nullptr, "/slow", "test.Slow", "Ping"), BusReplyMilliseconds,
                                              [&answered](sd_bus_message*, const BusError&) { answered = true; });
            client->RunUntil([&answered] { return answered; }, BusReplyMilliseconds);
        }
    }
    ~PeerService()
    {
        client.reset();
        QThread* here = QThread::currentThread();
        QMetaObject::invokeMethod(
            &service,
            [this, here] {
                delete server;
                service.moveToThread(here);
            },
            Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    SlowService service;
    QThread thread;
    QDBusServer* server = nullptr;
    QString address;
    std::string error;
    std::unique_ptr<SessionBus> client;
};

void SendEvent(SessionBus& bus, BusSender& sender, const char* method, int n, std::vector<std::string>& errors)
{
    BusMessage call = bus.NewCall(nullptr, "/slow", "test.Slow", method);
    sd_bus_message_append(call.get(), "i", std::int32_t{n});
    sender.Send(std::move(call), [&errors](const BusError& error) { errors.push_back(error.name + ": " + error.text); });
}

void WaitUntilAnswered(const BusSender& sender, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while ((sender.Unanswered() > 0 || sender.Waiting() > 0) && waited.elapsed() < ms)
        App().processEvents(QEventLoop::AllEvents, 10);
}

TEST(BusSender, ServiceAnsweringLateGetsEveryCallInOrderWithBoundedUnanswered)
{
    PeerService peer(20);
    ASSERT_NE(peer.client, nullptr) << peer.error;
    std::vector<std::string> errors;
    {
        BusSender sender(*peer.client);
        constexpr int Calls = 200;
        std::size_t mostUnanswered = 0;
        for (int n = 0; n < Calls; ++n) {
            SendEvent(*peer.client, sender, "Event", n, errors);
            mostUnanswered = std::max(mostUnanswered, sender.Unanswered());
        }
        EXPECT_EQ(mostUnanswered, MaxUnansweredBusCalls);
        EXPECT_EQ(sender.Waiting(), Calls - MaxUnansweredBusCalls);
        WaitUntilAnswered(sender, 5000);
        EXPECT_EQ(sender.Unanswered(), 0U);
        std::vector<int> sent(Calls);
        for (int n = 0; n < Calls; ++n)
            sent[n] = n;
        EXPECT_EQ(peer.service.Arrived(), sent);
    }
    EXPECT_LE(peer.service.MostHeld(), MaxUnansweredBusCalls);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A service that never answers is reported after the reply time, each call
// once, whether some calls waited for the bound (they go out as the first
// ones time out) or none did; the sends never hold up their caller.
TEST(BusSender, ServiceThatNeverAnswersIsReportedAfterTheReplyTime)
{
    for (const std::size_t calls : {MaxUnansweredBusCalls + 1, std::size_t{1}}) {
        SCOPED_TRACE(calls);
        PeerService peer(-1);
        ASSERT_NE(peer.client, nullptr) << peer.error;
        std::vector<std::string> errors;
        BusSender sender(*peer.client);
        QElapsedTimer waited;
        waited.start();
        for (std::size_t n = 0; n < calls; ++n)
            SendEvent(*peer.client, sender, "Event", static_cast<int>(n), errors);
        EXPECT_LT(waited.elapsed(), BusReplyMilliseconds / 2);
        EXPECT_LE(sender.Unanswered(), MaxUnansweredBusCalls);
        EXPECT_TRUE(errors.empty());
        WaitUntilAnswered(sender, BusReplyMilliseconds * 3);
        EXPECT_EQ(sender.Unanswered(), 0U);
        EXPECT_GE(waited.elapsed(), BusReplyMilliseconds);
        ASSERT_EQ(errors.size(), calls);
        EXPECT_EQ(errors.front(), std::string(SD_BUS_ERROR_NO_REPLY) + ": no answer in 3000 ms");
    }
}

// An error reply goes to its own call's handler with the error's name, and
// the calls around it are not reported.
TEST(BusSender, ErrorReplyIsReportedWithItsNameAndText)
{
    PeerService peer(5);
    ASSERT_NE(peer.client, nullptr) << peer.error;
    std::vector<std::string> errors;
    BusSender sender(*peer.client);
    SendEvent(*peer.client, sender, "Event", 1, errors);
    SendEvent(*peer.client, sender, "Refused", 2, errors);
    SendEvent(*peer.client, sender, "Event", 3, errors);
    WaitUntilAnswered(sender, 2000);
    App().processEvents();
    EXPECT_EQ(errors, std::vector<std::string>{"test.Error.Refused: no such stream"});
}

// A signal and then an error reply, read from the socket together, reach
// the program in that order: the session's end is told, not the refusal.
TEST(BusSender, ErrorReplyComesAfterTheSignalsReadBeforeIt)
{
    PeerService peer(5);
    ASSERT_NE(peer.client, nullptr) << peer.error;
    std::vector<std::string> heard;
    const BusSlot closed =
        peer.client->Listen(nullptr, "/slow", "test.Slow", "Closed", [&heard](sd_bus_message*) { heard.push_back("signal Closed"); });
    BusSender sender(*peer.client);
    SendEvent(*peer.client, sender, "Late", 1, heard);
    // Both are in the socket before the program reads either.
    QThread::msleep(200);
    QElapsedTimer waited;
    waited.start();
    while (heard.size() < 2 && waited.elapsed() < 2000)
        App().processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(heard, (std::vector<std::string>{"signal Closed", "test.Error.Gone: no such session"}));
}

} // namespace
