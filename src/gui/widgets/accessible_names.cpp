/*
 * Sets a widget's object name and the name a screen reader reads, leaving that name empty when the
 * widget is a button whose caption, with its '&' mnemonic marks removed, already says the same.
 */
#include "gui/widgets/accessible_names.h"

#include <QAbstractButton>

namespace tandrel {

QWidget* NameControl(QWidget* widget, const char* objectName, const QString& accessible) {
    widget->setObjectName(objectName);
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button && button->text().remove('&') == accessible) {
        widget->setAccessibleName(QString());
    } else {
        widget->setAccessibleName(accessible);
    }
    return widget;
}

}  // namespace tandrel
