/*
 * Raises the window, then requests activation, which the platform may refuse.
 */
#include "T3SetupCtrl/control/KeyboardFocus.h"

#include <QWidget>

void takeKeyboard(QWidget& window)
{
    window.raise();
    window.activateWindow();
}
