#pragma once

#include "common/Prompter.h"

class QObject;

// The prompter the engine hands to everything it calls, windows included. A box runs
// a nested event loop until the operator closes it, and the handling of a datagram
// must not run inside itself: while a datagram is handled, a message box is queued to
// the event loop and shows once the handling is over. A question cannot wait for its
// answer; asked while a datagram is handled it is a programming error: it is reported
// and answered No (or cancelled) without a box.
class DeferredBoxPrompter final : public Prompter {
public:
    DeferredBoxPrompter(Prompter &shown, QObject &context);

    // Marks the handling of one datagram for as long as it lives.
    class Handling {
    public:
        explicit Handling(DeferredBoxPrompter &prompter) : m_prompter(prompter) { ++m_prompter.m_handling; }
        ~Handling() { --m_prompter.m_handling; }
        Handling(const Handling &) = delete;
        Handling &operator=(const Handling &) = delete;

    private:
        DeferredBoxPrompter &m_prompter;
    };

    bool handling() const { return m_handling > 0; }

    void message(Box box, const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title = {}) override;
    std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial = {}) override;
    std::optional<QString> openFileName(const QString &title, const QString &folder, const QString &filter) override;
    std::optional<QString> saveFileName(const QString &title, const QString &suggestedPath, const QString &filter) override;
    std::optional<FontChoice> chooseFont(const FontChoice &initial) override;
    std::optional<quint32> chooseColour(quint32 initial) override;

private:
    // True (and a warning) when a question is asked while a datagram is handled.
    bool refused(const QString &question) const;

    Prompter &m_shown;
    QObject &m_context;
    int m_handling = 0;
};
