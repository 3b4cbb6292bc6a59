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
    return "plain";
}
} // namespace

void ScriptedPrompter::showModal(const QString &kind, const QString &text)
{
    shown.append(Shown{kind, text});
    if (!closeBoxWhen)
        return;
    ++openBoxes;
    const QDeadlineTimer deadline(maxOpenMs);
    QEventLoop loop;
    QTimer check;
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
    showModal(boxName(box), text);
}

bool ScriptedPrompter::confirm(const QString &text, const QString &)
{
    showModal("confirm", text);
    return take(confirmAnswers, "confirm", text);
}

std::optional<QString> ScriptedPrompter::inputText(const QString &title, const QString &label, const QString &)
{
    showModal("input", label.isEmpty() ? title : label);
    return take(inputAnswers, "input", label);
}

std::optional<QString> ScriptedPrompter::openFileName(const QString &title, const QString &, const QString &)
{
    showModal("open", title);
    return take(fileAnswers, "open file", title);
}

std::optional<QString> ScriptedPrompter::saveFileName(const QString &title, const QString &, const QString &)
{
    showModal("save", title);
    return take(fileAnswers, "save file", title);
}

std::optional<FontChoice> ScriptedPrompter::chooseFont(const FontChoice &)
{
    showModal("font", QString());
    return take(fontAnswers, "font", {});
}

std::optional<quint32> ScriptedPrompter::chooseColour(quint32)
{
    showModal("colour", QString());
    return take(colourAnswers, "colour", {});
}

QStringList ScriptedPrompter::messages() const
{
    QStringList out;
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
