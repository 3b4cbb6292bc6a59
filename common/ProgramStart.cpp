/*
 * Start-up helpers: which display the environment names, a guard that turns Qt's fatal message
 * into one line on standard error and an exit status, and a shorter usage line in help text. The
 * guard keeps program, advice and status in file-scope globals that its message handler reads, and
 * puts the previous handler back when it is destroyed.
 */
#include "common/ProgramStart.h"

#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace ProgramStart {

bool displayNamed()
{
    return qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
        || qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

QString displayName()
{
    // The order differs from displayNamed(): WAYLAND_DISPLAY wins over DISPLAY when both are set.
    for (const char *name : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

namespace {
QtMessageHandler g_previous = nullptr;
QByteArray g_program;
QByteArray g_advice;
int g_status = 2;

void onMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Every message that is not fatal goes on to the handler installed before, when there was one.
    if (type != QtFatalMsg) {
        if (g_previous)
            g_previous(type, context, message);
        return;
    }
    const QByteArray display = displayName().toLocal8Bit();
    std::fprintf(stderr, "%s: no display could be opened%s%s%s; %s\n", g_program.constData(),
                 display.isEmpty() ? "" : " (", display.constData(), display.isEmpty() ? "" : ")",
                 g_advice.constData());
    std::fflush(stderr);
    ::_exit(g_status);
}
} // namespace

DisplayFailureGuard::DisplayFailureGuard(const QString &program, const QString &advice, int status)
{
    g_program = program.toLocal8Bit();
    g_advice = advice.toLocal8Bit();
    g_status = status;
    g_previous = qInstallMessageHandler(onMessage);
}

DisplayFailureGuard::~DisplayFailureGuard() { qInstallMessageHandler(g_previous); }

QString withPlainProgramName(QString helpText, const QString &startedAs)
{
    const QString plain = QFileInfo(startedAs).fileName();
    const QString usage = QStringLiteral("Usage: ");
    // Example: started as "./tool", the 6 characters after "Usage: " become "tool". Help text that
    // starts any other way is returned unchanged.
    if (!startedAs.isEmpty() && helpText.startsWith(usage + startedAs))
        helpText.replace(usage.size(), startedAs.size(), plain);
    return helpText;
}

} // namespace ProgramStart
