#pragma once
// Names a control for the code and for assistive technology.
#include <QString>

class QWidget;

namespace tandrel {

// Sets the object name and the name a screen reader reads. A button whose
// caption already says it is left to read its caption, so a caption that
// changes later ("Collect files", then "Start") is read as shown.
QWidget* NameControl(QWidget* widget, const char* objectName, const QString& accessible);

}  // namespace tandrel
