/*
 * Implements Prompter with dialogs that take one stored parent widget, given at construction or
 * replaced later through setParent, so a prompter made before its window can be attached to it
 * once the window exists.
 */
#pragma once

#include "common/Prompter.h"

class QWidget;

// Real dialogs: message boxes, input query, file, font and colour dialogs.
class QtPrompter final : public Prompter {
public:
    explicit QtPrompter(QWidget *parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget *parent) { m_parent = parent; }

    void message(Box box, const QString &text, const QString &title = {}) override;
    bool confirm(const QString &text, const QString &title = {}) override;
    std::optional<QString> inputText(const QString &title, const QString &label, const QString &initial = {}) override;
    std::optional<QString> openFileName(const QString &title, const QString &folder, const QString &filter) override;
    std::optional<QString> saveFileName(const QString &title, const QString &suggestedPath, const QString &filter) override;
    std::optional<FontChoice> chooseFont(const FontChoice &initial) override;
    std::optional<quint32> chooseColour(quint32 initial) override;

private:
    // Only a pointer is kept; the class declares no destructor, so it never deletes the widget,
    // and a null parent is the default.
    QWidget *m_parent;
};
