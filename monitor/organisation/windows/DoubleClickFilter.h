#pragma once

#include <QObject>

// Watches every mouse event of the application: the flag is set while the latest
// one is a left-button double click and cleared by any other. The tree reads it to
// tell a double click from a single one.
class DoubleClickFilter final : public QObject {
    Q_OBJECT
public:
    explicit DoubleClickFilter(QObject *parent = nullptr);
    ~DoubleClickFilter() override;

    // Starts and stops watching the application's events.
    void install();
    void remove();

    bool flag() const { return m_flag; }
    void setFlag(bool on) { m_flag = on; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_flag = false;
    bool m_installed = false;
};
