/*
 * Each Prompter call first records a Shown entry through open(), then runs the whileShown hook,
 * then optionally spins the event loop, and only then takes the next scripted answer from its
 * queue. Message boxes need no answer. A hook or a timer firing inside the loop therefore sees the
 * box before its answer is dequeued. messages() and texts() read the record back in order.
 */
#include "common/fakes/ScriptedPrompter.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace {
QString boxName(Prompter::Box box)
{
    switch (box) {
    case Prompter::Box::Plain: return "plain";
    case Prompter::Box::Warning: return "warning";
    case Prompter::Box::Information: return "information";
    case Prompter::Box::Error: return "error";
    }
    // A value outside the four cases is recorded as plain.
    return "plain";
}
} // namespace

void ScriptedPrompter::open(Shown box)
{
    shown.append(box);
    // A copy runs: the hook may clear (or replace) itself, which would free it mid-call.
    if (const std::function<void(const Shown &)> hook = whileShown)
        hook(box);
    // Without closeBoxWhen the box closes at once and no event runs.
    if (!closeBoxWhen)
        return;
    // Counted while the loop runs, because a timer firing inside it may open a further box.
    ++openBoxes;
    const QDeadlineTimer deadline(maxOpenMs);
    QEventLoop loop;
    QTimer check;
    // closeBoxWhen is polled every millisecond, and the deadline ends the loop after maxOpenMs
    // even when it never returns true.
    check.setInterval(1);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (closeBoxWhen() || deadline.hasExpired())
            loop.quit();
    });
    check.start();
    loop.exec();
    --openBoxes;
}

void ScriptedPrompter::message(Box box, const QString &text, const QString &)
{
    open(Shown{boxName(box), text});
}

bool ScriptedPrompter::confirm(const QString &text, const QString &)
{
    open(Shown{"confirm", text});
    return take(confirmAnswers, "confirm", text);
}

std::optional<QString> ScriptedPrompter::inputText(const QString &title, const QString &label, const QString &)
{
    open(Shown{"input", label.isEmpty() ? title : label});
    return take(inputAnswers, "input", label);
}

std::optional<QString> ScriptedPrompter::openFileName(const QString &title, const QString &, const QString &)
{
    open(Shown{"open", title});
    // Open and save dialogs share fileAnswers, so answers are used in call order across both.
    return take(fileAnswers, "open file", title);
}

std::optional<QString> ScriptedPrompter::saveFileName(const QString &title, const QString &, const QString &)
{
    open(Shown{"save", title});
    return take(fileAnswers, "save file", title);
}

std::optional<FontChoice> ScriptedPrompter::chooseFont(const FontChoice &)
{
    open(Shown{"font", QString()});
    return take(fontAnswers, "font", {});
}

std::optional<quint32> ScriptedPrompter::chooseColour(quint32)
{
    open(Shown{"colour", QString()});
    return take(colourAnswers, "colour", {});
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
    // Only the four message-box kinds; questions and dialogs are left out.
    for (const Shown &s : shown)
        if (s.kind == "plain" || s.kind == "warning" || s.kind == "information" || s.kind == "error")
            out << s.text;
    return out;
}

QStringList ScriptedPrompter::texts(const QString &kind) const
{
    QStringList out;
    for (const Shown &s : shown)
        if (s.kind == kind)
            out << s.text;
    return out;
}
