#pragma once

#include <QStringList>

class QWidget;

namespace orvane::screens {

// What is wrong with the layout of a window as it is shown: controls that overlap one another,
// labels, buttons and boxes whose text is wider (or taller) than the control holding it, and
// visible controls that share an accelerator key.
QStringList LayoutProblems(QWidget* window);

}  // namespace orvane::screens
