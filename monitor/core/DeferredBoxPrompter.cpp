/*
 * Wraps a Prompter so that no box opens a nested event loop while a datagram is handled. Messages
 * pass straight through when no Handling guard is alive, and are queued on the context object's
 * event loop otherwise. Every question (confirm, text input, file names, font, colour) first goes
 * through refused(). During handling it answers No or empty; otherwise it forwards to the shown
 * prompter.
 */
#include "monitor/core/DeferredBoxPrompter.h"

#include <QMetaObject>
#include <QObject>
#include <QtGlobal>

DeferredBoxPrompter::DeferredBoxPrompter(Prompter &shown, QObject &context) : m_shown(shown), m_context(context) {}

// The queued lambda holds its own copies of box, text and title, so the caller's strings may be
// gone by the time it runs.
void DeferredBoxPrompter::message(Box box, const QString &text, const QString &title)
{
    // Outside handling the box shows at once and runs its own event loop before this returns.
    if (!handling()) {
        m_shown.message(box, text, title);
        return;
    }
    // The context is the box's owner: a box still queued when it goes is not shown.
    QMetaObject::invokeMethod(
        &m_context, [this, box, text, title] { m_shown.message(box, text, title); }, Qt::QueuedConnection);
}

bool DeferredBoxPrompter::refused(const QString &question) const
{
    // Handling guards are counted, so refusal holds until the outermost guard is destroyed.
    if (!handling())
        return false;
    qWarning("A question was asked while a datagram was handled; it is answered No without a box: %s",
             qPrintable(question));
    return true;
}

bool DeferredBoxPrompter::confirm(const QString &text, const QString &title)
{
    // A refused question returns false without the shown prompter ever being asked.
    return !refused(text) && m_shown.confirm(text, title);
}

std::optional<QString> DeferredBoxPrompter::inputText(const QString &title, const QString &label, const QString &initial)
{
    // The warning quotes the label, which carries the text being asked.
    if (refused(label))
        return std::nullopt;
    return m_shown.inputText(title, label, initial);
}

std::optional<QString> DeferredBoxPrompter::openFileName(const QString &title, const QString &folder, const QString &filter)
{
    if (refused(title))
        return std::nullopt;
    return m_shown.openFileName(title, folder, filter);
}

std::optional<QString> DeferredBoxPrompter::saveFileName(const QString &title, const QString &suggestedPath,
                                                         const QString &filter)
{
    if (refused(title))
        return std::nullopt;
    return m_shown.saveFileName(title, suggestedPath, filter);
}

std::optional<FontChoice> DeferredBoxPrompter::chooseFont(const FontChoice &initial)
{
    // Font and colour dialogs get no caller text, so the warning names them by a fixed word.
    if (refused(QStringLiteral("font")))
        return std::nullopt;
    return m_shown.chooseFont(initial);
}

std::optional<quint32> DeferredBoxPrompter::chooseColour(quint32 initial)
{
    if (refused(QStringLiteral("colour")))
        return std::nullopt;
    return m_shown.chooseColour(initial);
}
