/*
 * Creates the folder up front and throws std::runtime_error on any failure. For each picture it
 * first flushes pending events, grabs the widget and rejects a grab not at one device pixel per
 * pixel. It then converts to RGB32, saves <name>.png through QSaveFile, and records the path only
 * after commit succeeds.
 */
#include "Camera.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QSaveFile>
#include <QWidget>

#include <stdexcept>

namespace Vantrim::screenshots {

namespace {

// 96 dots per inch over 0.0254 metres per inch is about 3779.5, rounded to 3780.
constexpr int dotsPerMeterAt96Dpi = 3780;

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

} // namespace

Camera::Camera(const QString& folder) : folder_(folder)
{
    if (!QDir().mkpath(folder_))
        fail(QStringLiteral("cannot create the folder ") + folder_);
}

void Camera::take(QWidget* widget, const QString& name)
{
    // Layout and repaints asked for by the last action come first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const QPixmap pixmap = widget->grab();
    // A grab at ratio 2 holds twice the pixels each way, so the same widget would give different
    // pictures on different screens.
    if (pixmap.devicePixelRatio() != 1.0)
        fail(QStringLiteral("%1 was drawn at %2 device pixels per pixel instead of 1")
                 .arg(name)
                 .arg(pixmap.devicePixelRatio()));
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    image.setDotsPerMeterX(dotsPerMeterAt96Dpi);
    image.setDotsPerMeterY(dotsPerMeterAt96Dpi);

    const QString path = QDir(folder_).filePath(name + QStringLiteral(".png"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    QImageWriter writer(&file, "png");
    if (!writer.write(image))
        fail(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
    if (!file.commit())
        fail(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    written_ << path;
}

} // namespace Vantrim::screenshots
