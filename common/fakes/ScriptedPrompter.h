#pragma once

#include "common/Prompter.h"

#include <QList>
#include <QQueue>

#include <functional>
#include <stdexcept>

// A Prompter for tests: answers from a script and records every text shown.
// A question that the script did not foresee throws, so a test fails loudly.
class ScriptedPrompter final : public Prompter {
public:
    struct Shown {
        QString kind; // "plain", "warning", "information", "error", "confirm", "input", "open", "save", "font", "colour"
        QString text;
    };

    QQueue<bool> confirmAnswers;
    QQueue<std::optional<QString>> inputAnswers;
    QQueue<std::optional<QString>> fileAnswers;
    QQueue<std::optional<FontChoice>> fontAnswers;
    QQueue<std::optional<quint32>> colourAnswers;

    QList<Shown> shown;

    // Runs while a box is open: after the box was recorded, before it is answered.
    // A test does here what a timer or a datagram may do while a real box waits for
    // the operator (a refresh that removes a list entry, a window that closes). It may
    // clear itself so that it runs once.
    std::function<void(const Shown &)> whileShown;

    // A real box runs the event loop until the operator closes it: timers fire and
    // datagrams are read inside the call that opened it. With closeBoxWhen set, every
    // box and question does the same: it runs the event loop until closeBoxWhen()
    // returns true (asked about once a millisecond) or maxOpenMs have passed.
    std::function<bool()> closeBoxWhen;
    int maxOpenMs = 5000;
    // Boxes open right now (a box opened from inside another counts twice).
    int openBoxes = 0;

    void message(Box box, const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title = {}) override;
    std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial = {}) override;
    std::optional<QString> openFileName(const QString &title, const QString &folder, const QString &filter) override;
    std::optional<QString> saveFileName(const QString &title, const QString &suggestedPath, const QString &filter) override;
    std::optional<FontChoice> chooseFont(const FontChoice &initial) override;
    std::optional<quint32> chooseColour(quint32 initial) override;

    // Texts of the message boxes only, in order.
    QStringList messages() const;
    QStringList texts(const QString &kind) const;
    void clear() { shown.clear(); }

private:
    void open(Shown box);
    template <typename T>
    T take(QQueue<T> &queue, const char *what, const QString &text)
    {
        if (queue.isEmpty())
            throw std::logic_error(std::string("unscripted ") + what + ": " + text.toStdString());
        return queue.dequeue();
    }
};
