#pragma once
// The design's named system colours and fonts, as the window draws them.

#include <QColor>
#include <QFont>

class QWidget;

namespace Vantrim::style {

QColor appWorkspace();
QColor control();
QColor controlDarkDark();
QColor controlText();
QColor highlightText();

QFont courierNew(qreal points);
QFont timesNewRoman(qreal points);
QFont msSansSerif(qreal points);

// Back and fore colour of a widget that paints its own background.
void setColours(QWidget* widget, const QColor& back, const QColor& fore);

} // namespace Vantrim::style
