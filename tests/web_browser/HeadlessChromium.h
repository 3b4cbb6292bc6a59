#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <functional>
#include <optional>
#include <unistd.h>

// A real headless Chromium driven through its DevTools protocol, for tests of the
// web pages: it opens one page, evaluates expressions in it, reads its DOM, and
// records what the page reported (console errors, refused resources, dialogs).
//
// It may reach loopback only: host names resolve to nothing but 127.0.0.1, any
// other address goes to a proxy on a loopback port where nothing listens, and the
// browser's own background traffic (updates, sync, reports) is switched off.
class HeadlessChromium {
public:
    // The browser's program, or empty when it is not installed.
    static QString program()
    {
        for (const char *name : {"chromium", "chromium-browser"})
            if (const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name)); !path.isEmpty())
                return path;
        return {};
    }

    // The arguments every run takes; `profile` is a folder of its own.
    static QStringList arguments(const QString &profile)
    {
        QStringList args = {"--headless",
                            "--disable-gpu",
                            "--user-data-dir=" + profile,
                            "--no-first-run",
                            "--no-default-browser-check",
                            "--disable-background-networking",
                            "--disable-component-update",
                            "--disable-sync",
                            "--disable-default-apps",
                            "--disable-domain-reliability",
                            "--disable-client-side-phishing-detection",
                            "--metrics-recording-only",
                            "--no-pings",
                            "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1",
                            "--proxy-server=127.0.0.1:9",
                            "--hide-scrollbars"};
        if (::geteuid() == 0)
            args << "--no-sandbox"; // its sandbox refuses to run as root
        return args;
    }

    ~HeadlessChromium()
    {
        m_socket.close();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Starts the browser with an empty page and connects to that page. False, with
    // the reason in error(), when that fails.
    bool start()
    {
        m_process.setProgram(program());
        m_process.setArguments(arguments(m_profile.path()) << "--window-size=1280,900" << "--remote-debugging-port=0"
                                                           << "about:blank");
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start();
        if (!m_process.waitForStarted(20000))
            return fail("the browser did not start: " + m_process.errorString().toUtf8());
        // It says where it listens on its standard error.
        static const QRegularExpression listening(QStringLiteral("DevTools listening on ws://127\\.0\\.0\\.1:(\\d+)/"));
        QByteArray said;
        quint16 port = 0;
        const bool listens = QTest::qWaitFor(
            [&] {
                said += m_process.readAllStandardError();
                if (const QRegularExpressionMatch m = listening.match(QString::fromUtf8(said)); m.hasMatch())
                    port = quint16(m.captured(1).toUInt());
                return port != 0 || m_process.state() == QProcess::NotRunning;
            },
            60000);
        if (!listens || port == 0)
            return fail("the browser did not open its DevTools port:\n" + said);
        // It goes on writing there; a full pipe would stop it.
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] { m_process.readAllStandardError(); });
        std::optional<QByteArray> list;
        if (!QTest::qWaitFor([&] { return (list = get(port, "/json/list")).has_value(); }, 20000))
            return fail("no list of targets");
        QString url;
        for (const QJsonValue &target : QJsonDocument::fromJson(*list).array())
            if (target["type"].toString() == "page")
                url = target["webSocketDebuggerUrl"].toString();
        if (url.isEmpty())
            return fail("no page among the targets: " + *list);
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) { received(text); });
        m_socket.open(QUrl(url));
        if (!QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 20000))
            return fail("cannot connect to the page " + url.toUtf8() + ": " + m_socket.errorString().toUtf8());
        for (const char *domain : {"Page.enable", "Runtime.enable", "Log.enable"})
            if (!call(domain))
                return false;
        return true;
    }

    QString error() const { return m_error; }

    // Sends a command and waits for its answer; nothing when it failed.
    std::optional<QJsonObject> call(const QString &method, const QJsonObject &params = {}, int timeoutMs = 30000)
    {
        const int id = ++m_lastId;
        m_socket.sendTextMessage(
            QString::fromUtf8(QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson()));
        if (!QTest::qWaitFor([&] { return m_answers.contains(id); }, timeoutMs)) {
            fail(method.toUtf8() + ": no answer");
            return std::nullopt;
        }
        const QJsonObject answer = m_answers.take(id);
        if (answer.contains("error")) {
            fail(method.toUtf8() + ": " + QJsonDocument(answer["error"].toObject()).toJson(QJsonDocument::Compact));
            return std::nullopt;
        }
        return answer["result"].toObject();
    }

    // Opens a URL and waits until the page has loaded.
    bool navigate(const QString &url)
    {
        m_loaded = false;
        if (!call("Page.navigate", {{"url", url}}))
            return false;
        return QTest::qWaitFor([&] { return m_loaded; }, 30000) || fail("the page did not load: " + url.toUtf8());
    }

    // The value of a JavaScript expression in the page (JSON-like values only).
    QJsonValue evaluate(const QString &expression)
    {
        const std::optional<QJsonObject> result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}});
        return result ? (*result)["result"].toObject()["value"] : QJsonValue();
    }

    // Waits until `expression` gives a value `accepted` takes; that value, or the last one.
    QJsonValue waitFor(const QString &expression, const std::function<bool(const QJsonValue &)> &accepted, int timeoutMs)
    {
        QJsonValue value;
        const bool satisfied = QTest::qWaitFor(
            [&] {
                value = evaluate(expression);
                if (accepted(value))
                    return true;
                QTest::qWait(200); // between two looks; the condition is what ends the wait
                return false;
            },
            timeoutMs);
        Q_UNUSED(satisfied); // the caller judges the value it gets
        return value;
    }

    // The document as the browser holds it now, read through the protocol (works
    // with scripts off too).
    QString outerHtml()
    {
        const std::optional<QJsonObject> document = call("DOM.getDocument", {{"depth", 0}});
        if (!document)
            return {};
        const std::optional<QJsonObject> html =
            call("DOM.getOuterHTML", {{"nodeId", (*document)["root"].toObject()["nodeId"]}});
        return html ? (*html)["outerHTML"].toString() : QString();
    }

    // What the page reported as errors (refused scripts or styles, failed loads,
    // exceptions), and the dialogs it tried to open.
    const QStringList &problems() const { return m_problems; }
    const QStringList &dialogs() const { return m_dialogs; }

private:
    bool fail(const QByteArray &why)
    {
        m_error = QString::fromUtf8(why);
        return false;
    }

    static std::optional<QByteArray> get(quint16 port, const QByteArray &path)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return std::nullopt;
        // The page addresses it gives are made from this Host.
        socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nConnection: close\r\n\r\n");
        QByteArray raw;
        while (socket.waitForReadyRead(5000))
            raw += socket.readAll();
        const qsizetype end = raw.indexOf("\r\n\r\n");
        if (!raw.startsWith("HTTP/1.1 200") || end < 0)
            return std::nullopt;
        return raw.mid(end + 4);
    }

    void received(const QString &text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains("id")) {
            m_answers.insert(message["id"].toInt(), message);
            return;
        }
        const QString method = message["method"].toString();
        const QJsonObject params = message["params"].toObject();
        if (method == "Page.loadEventFired") {
            m_loaded = true;
        } else if (method == "Page.javascriptDialogOpening") {
            m_dialogs << params["message"].toString();
            // Dismissed, so a test that finds one is not left hanging.
            const int id = ++m_lastId;
            m_socket.sendTextMessage(QString::fromUtf8(
                QJsonDocument(QJsonObject{{"id", id}, {"method", "Page.handleJavaScriptDialog"}, {"params", QJsonObject{{"accept", false}}}})
                    .toJson()));
        } else if (method == "Log.entryAdded") {
            const QJsonObject entry = params["entry"].toObject();
            if (entry["level"].toString() == "error")
                m_problems << entry["text"].toString() + " " + entry["url"].toString();
        } else if (method == "Runtime.exceptionThrown") {
            m_problems << QJsonDocument(params["exceptionDetails"].toObject()).toJson(QJsonDocument::Compact);
        } else if (method == "Runtime.consoleAPICalled" && params["type"].toString() == "error") {
            m_problems << QJsonDocument(params["args"].toArray()).toJson(QJsonDocument::Compact);
        }
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    int m_lastId = 0;
    QHash<int, QJsonObject> m_answers;
    bool m_loaded = false;
    QStringList m_problems;
    QStringList m_dialogs;
    QString m_error;
};
