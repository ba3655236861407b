#include "Style.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>
#include <QWidget>

namespace Vantrim::style {

// The named system colours of the design, taken from the user's palette.
QColor appWorkspace() { return QApplication::palette().color(QPalette::Dark); }
QColor control() { return QApplication::palette().color(QPalette::Window); }
QColor controlDarkDark() { return QApplication::palette().color(QPalette::Shadow); }
QColor controlText() { return QApplication::palette().color(QPalette::WindowText); }
QColor highlightText() { return QApplication::palette().color(QPalette::HighlightedText); }

namespace {

// A font asked for by its design name, then, where the system lacks the
// Windows fonts, by its metric-compatible faces. Windows has them all.
QFont font(QStringList families, qreal points, QFont::StyleHint hint)
{
#ifdef Q_OS_WIN
    families = families.mid(0, 1);
#endif
    QFont f;
    f.setFamilies(families);
    f.setPointSizeF(points);
    f.setStyleHint(hint);
    return f;
}

} // namespace

QFont courierNew(qreal points)
{
    return font({QStringLiteral("Courier New"), QStringLiteral("Liberation Mono")}, points, QFont::Monospace);
}
QFont timesNewRoman(qreal points)
{
    return font({QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif")}, points, QFont::Serif);
}
QFont msSansSerif(qreal points)
{
    return font({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")},
                points, QFont::SansSerif);
}

void setColours(QWidget* widget, const QColor& back, const QColor& fore)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, back);
    palette.setColor(QPalette::WindowText, fore);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

} // namespace Vantrim::style
