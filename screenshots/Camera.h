#pragma once
// Saves pictures of widgets as PNG files in one folder: one pixel per
// logical pixel, marked as 96 dots per inch, without an alpha channel. Each
// file is written under a temporary name and renamed, so a run that fails
// leaves no half-written picture.

#include <QString>
#include <QStringList>

class QWidget;

namespace Vantrim::screenshots {

class Camera {
public:
    // The folder is created when missing.
    explicit Camera(const QString& folder);

    // Saves `widget` as it is drawn once pending events are handled, as
    // <name>.png. Throws when it cannot.
    void take(QWidget* widget, const QString& name);

    // The files written, in order.
    const QStringList& written() const { return written_; }

private:
    QString folder_;
    QStringList written_;
};

} // namespace Vantrim::screenshots
