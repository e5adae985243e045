// Calls sent without waiting over D-Bus, to a service that answers late or
// not at all, over a private peer-to-peer connection (no bus needed): no
// more than the bound are ever unanswered, they arrive in the order sent,
// and a service that stops answering is still reported.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusServer>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/linux/remote_desktop/dbus_calls.h"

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
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToPeer(address, QStringLiteral("slow-peer")));
        // Qt holds a new peer's first calls until the server has taken the
        // connection, and calls arriving while it hands the held ones on can
        // overtake them. One answered call first leaves nothing held, so the
        // order the test sees is the order the sender keeps.
        if (client->isConnected())
            client->call(QDBusMessage::createMethodCall(QString(), QStringLiteral("/slow"), QStringLiteral("test.Slow"), QStringLiteral("Ping")));
    }
    ~PeerService()
    {
        QDBusConnection::disconnectFromPeer(QStringLiteral("slow-peer"));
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
    std::unique_ptr<QDBusConnection> client;
};

const DBusTarget Slow{QString(), QStringLiteral("/slow"), QStringLiteral("test.Slow")};

TEST(DBusSender, ServiceAnsweringLateGetsEveryCallInOrderWithBoundedUnanswered)
{
    PeerService peer(20);
    ASSERT_TRUE(peer.client->isConnected()) << peer.client->lastError().message().toStdString();
    std::vector<QString> errors;
    {
        DBusSender sender(*peer.client);
        constexpr int Calls = 200;
        std::size_t mostUnanswered = 0;
        for (int n = 0; n < Calls; ++n) {
            sender.Send(Slow, QStringLiteral("Event"), {n}, [&errors](const QDBusError& error) { errors.push_back(DBusErrorText(error)); });
            mostUnanswered = std::max(mostUnanswered, sender.Unanswered());
        }
        EXPECT_LE(mostUnanswered, MaxUnansweredDBusCalls);
        QElapsedTimer waited;
        waited.start();
        while (sender.Unanswered() > 0 && waited.elapsed() < 5000)
            App().processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(sender.Unanswered(), 0U);
        std::vector<int> sent(Calls);
        for (int n = 0; n < Calls; ++n)
            sent[n] = n;
        EXPECT_EQ(peer.service.Arrived(), sent);
    }
    EXPECT_LE(peer.service.MostHeld(), MaxUnansweredDBusCalls);
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
}

TEST(DBusSender, ServiceThatNeverAnswersIsReportedAfterTheReplyTime)
{
    PeerService peer(-1);
    ASSERT_TRUE(peer.client->isConnected());
    std::vector<QString> errors;
    DBusSender sender(*peer.client);
    QElapsedTimer waited;
    waited.start();
    for (std::size_t n = 0; n <= MaxUnansweredDBusCalls; ++n)
        sender.Send(Slow, QStringLiteral("Event"), {static_cast<int>(n)}, [&errors](const QDBusError& error) { errors.push_back(DBusErrorText(error)); });
    // The last send waited for the oldest reply, which never came (the bus
    // library's timers are coarse), and that is reported.
    EXPECT_GE(waited.elapsed(), DBusReplyMilliseconds * 3 / 4);
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(errors.front().contains(QStringLiteral("reply"))) << errors.front().toStdString();
    EXPECT_LE(peer.service.MostHeld(), MaxUnansweredDBusCalls);
}

} // namespace
