/*
 * Runs a mosquitto broker and a mosquitto_sub client as child processes and learns their state
 * from what they print. Login and TLS settings are only stored until start() writes the
 * configuration and subscribe() builds the client's arguments. subscribe() needs a started broker,
 * since it looks for the subscription in the broker's log; messages() then parses the client's
 * output.
 */
#include "mqttBroker.h"
#include "deviceServer.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace testsupport
{

namespace
{

const QString kSubscriberId = QStringLiteral("vk-test-subscriber");

bool listens(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

} // namespace

MqttBroker::MqttBroker(const QString &dir) : folder(dir), port_(freeLocalPort()) {}

void MqttBroker::requireLogin(const QString &name, const QString &secret)
{
    user = name;
    password = secret;
}

void MqttBroker::useTls(const QByteArray &listenerLines, const QString &authority)
{
    tls = listenerLines;
    caFile = authority;
}

void MqttBroker::start()
{
    QByteArray config = QStringLiteral("listener %1 127.0.0.1\n").arg(port_).toLatin1();
    // Started by root, mosquitto becomes the user "mosquitto" unless told
    // otherwise, and could not read the test's folder.
    config += QByteArray("user ") + ::getpwuid(::getuid())->pw_name + '\n';
    // The subscriptions too, so that subscribe() knows when one is taken.
    config += "log_dest stderr\nlog_type error\nlog_type warning\nlog_type notice\n"
              "log_type information\nlog_type subscribe\n";
    // -b takes the password from the arguments instead of prompting, and -c creates the file anew,
    // so a restart replaces the earlier one.
    if (!user.isEmpty()) {
        QProcess passwd;
        passwd.start(requiredTool("mosquitto_passwd"),
                     {QStringLiteral("-b"), QStringLiteral("-c"), path(QStringLiteral("passwd")),
                      user, password});
        ASSERT_TRUE(passwd.waitForFinished());
        ASSERT_EQ(passwd.exitCode(), 0);
        config += "allow_anonymous false\npassword_file " +
                  path(QStringLiteral("passwd")).toLocal8Bit() + '\n';
    } else {
        config += "allow_anonymous true\n";
    }
    // The subscriber misses nothing of a burst: no message of QoS 0 is
    // dropped for the queue the broker holds for it.
    config += "max_queued_messages 0\n";
    // Listener options apply to the listener line before them, so these must follow the one
    // written first.
    config += tls;
    QFile file(path(QStringLiteral("mosquitto.conf")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(config);
    // Closing flushes the buffered text before the broker reads the file.
    file.close();
    // Replacing the object kills a broker still running from an earlier start, which frees the
    // port, and begins with an empty log.
    broker = std::make_unique<ChildProcess>();
    broker->start(requiredTool("mosquitto"),
                  {QStringLiteral("-c"), path(QStringLiteral("mosquitto.conf"))});
    ASSERT_TRUE(waitUntil([this] { return listens(port_); })) << "mosquitto did not listen";
}

bool MqttBroker::stop(int signal)
{
    return !broker || broker->stop(signal);
}

// Needs a started broker. While frozen it does not act on SIGTERM, so stop(SIGTERM) without thaw()
// waits its full limit, kills it and returns false.
void MqttBroker::freeze()
{
    ::kill(static_cast<pid_t>(broker->process.processId()), SIGSTOP);
}

void MqttBroker::thaw()
{
    ::kill(static_cast<pid_t>(broker->process.processId()), SIGCONT);
}

QByteArray MqttBroker::log()
{
    broker->collect();
    return broker->err;
}

void MqttBroker::subscribe(const QString &filter)
{
    subscriber = std::make_unique<ChildProcess>();
    QStringList args{QStringLiteral("-h"),   QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                     QString::number(port_), QStringLiteral("-i"),        kSubscriberId,
                     QStringLiteral("-v"),   QStringLiteral("-t"),        filter};
    if (!user.isEmpty())
        args << QStringLiteral("-u") << user << QStringLiteral("-P") << password;
    if (!caFile.isEmpty())
        args << QStringLiteral("--cafile") << caFile;
    subscriber->start(requiredTool("mosquitto_sub"), args);
    // The log names client id, QoS and filter: for plant/# the text sought is "vk-test-subscriber
    // 0 plant/#".
    const QByteArray taken = (kSubscriberId + QStringLiteral(" 0 ") + filter).toUtf8();
    ASSERT_TRUE(waitUntil([&] {
        broker->collect();
        return broker->err.contains(taken);
    })) << "the broker did not take the subscription:\n"
        << broker->err.toStdString();
}

// Parses the whole output at each call, so earlier messages are returned again.
std::vector<MqttMessage> MqttBroker::messages()
{
    std::vector<MqttMessage> received;
    if (!subscriber)
        return received;
    subscriber->collect();
    // mosquitto_sub's output comes in pieces: a line without its line end is
    // a message still being written, whose topic or payload would be cut.
    QList<QByteArray> lines = subscriber->out.split('\n');
    // After "a 1\nb" this drops "b"; after "a 1\n" it drops only the empty piece behind the line
    // end.
    lines.removeLast();
    for (const QByteArray &line : lines) {
        // Only the first blank separates, so "t x y" gives topic "t" and payload "x y"; a line
        // without a topic before a blank is skipped.
        const qsizetype blank = line.indexOf(' ');
        if (blank > 0)
            received.push_back({QString::fromUtf8(line.left(blank)), line.mid(blank + 1)});
    }
    return received;
}

std::vector<QByteArray> MqttBroker::payloadsOf(const QString &topic)
{
    std::vector<QByteArray> payloads;
    for (const MqttMessage &m : messages())
        if (m.topic == topic)
            payloads.push_back(m.payload);
    return payloads;
}

QString MqttBroker::path(const QString &name) const
{
    return QDir(folder).filePath(name);
}

} // namespace testsupport
