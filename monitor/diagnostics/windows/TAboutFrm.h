#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The about box: product name, the running monitor's version and the maker.
// The version is compiled in; an empty one shows "Version " alone.
class TAboutFrm final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutFrm(QWidget *parent = nullptr, const QString &versionText = QStringLiteral(CORVANEL_VERSION_TEXT));

    QLabel *lblVersion = nullptr;
    QPushButton *FlatSpeedButton2 = nullptr; // Close

public slots:
    void FlatSpeedButton2Click();

protected:
    void paintEvent(QPaintEvent *event) override;
};
