/*
 * Makes the configuration window a separate top-level window, hidden until opened.
 */
#include "monitor/app/windows/TfrmConfiguration.h"

TfrmConfiguration::TfrmConfiguration(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName("frmConfiguration");
    setWindowTitle("Configuration");
    hide();
}
